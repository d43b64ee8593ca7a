#!/usr/bin/env bash
# Runs a command inside a private sandbox in which https://veskaro.ru/ and the other test hosts are
# served from loopback by the fixture site, with a private session bus. Nothing inside can reach the
# outside network, and every process started inside dies with the sandbox (own PID namespace).
#
#   tests/e2e/sandbox.sh [--cache DIR] -- COMMAND [ARGS...]
#
# Exit code 77 means "cannot build a sandbox here" (CTest reports that as skipped).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

cache=""
while (($#)); do
  case "$1" in
    --cache) cache=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "sandbox.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
(($#)) || { echo "usage: sandbox.sh [--cache DIR] -- COMMAND [ARGS...]" >&2; exit 2; }

for tool in unshare ip mount openssl dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/install-deps.sh installs it)" >&2; exit 77; }
done

# Root gets plain namespaces; anyone else tries a user namespace in which they are root.
ns=(--mount --net --pid --fork --kill-child --mount-proc)
if ((EUID != 0)); then
  ns=(--user --map-root-user "${ns[@]}")
fi
if ! unshare "${ns[@]}" true 2>/dev/null; then
  echo "SKIP: cannot create namespaces here (unshare ${ns[*]} is not permitted; run as root or allow user namespaces)" >&2
  exit 77
fi

export E2E_CACHE_DIR=${cache:-${XDG_CACHE_HOME:-$HOME/.cache}/veskaro-e2e}
mkdir -p "$E2E_CACHE_DIR"
# --kill-child: if this script is killed (for example by a CTest timeout), the sandbox's first
# process gets SIGKILL and the kernel ends every process in its PID namespace with it.
exec unshare "${ns[@]}" -- /usr/bin/python3 "$here/sandbox.py" "$@"
