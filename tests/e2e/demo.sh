#!/usr/bin/env bash
# `make demo`: the program on your own screen, showing the bundled copy of https://veskaro.ru/,
# with no internet. Links to other sites, mail and downloads are reported in this terminal.
#
#   tests/e2e/demo.sh PATH-TO-veskaro-desktop
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: demo.sh PATH-TO-veskaro-desktop}
[[ -x "$exe" ]] || { echo "demo: $exe is not built (make build)" >&2; exit 1; }
if [[ -z "${DISPLAY:-}" ]]; then
  echo "demo: DISPLAY is not set. Run it from a graphical session (X11 or XWayland)." >&2
  echo "      The automated tests bring their own virtual screen: ctest --preset linux -R e2e" >&2
  exit 1
fi
# The sandbox gives the program a fresh home, so say where the X cookie is.
if [[ -z "${XAUTHORITY:-}" && -f "$HOME/.Xauthority" ]]; then
  export XAUTHORITY=$HOME/.Xauthority
fi
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
"$here/sandbox.sh" -- /usr/bin/python3 "$here/demo.py" "$exe" || {
  code=$?
  ((code == 77)) && echo "demo: needs root or user namespaces (see above)" >&2
  exit "$code"
}
