#!/usr/bin/env bash
# The start-up benchmark in the e2e sandbox; arguments go to startup_bench.py (see README.md here).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/e2e/sandbox.sh" -- /usr/bin/python3 "$here/startup_bench.py" "$@"
