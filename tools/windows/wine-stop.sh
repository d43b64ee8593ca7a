#!/usr/bin/env bash
# Stops the Wine server of the build's test prefix (see wine-run.sh), and with it any Windows
# program a test left behind.
set -uo pipefail
: "${VESKARO_WINEPREFIX:=${TMPDIR:-/tmp}/veskaro-wine-$(id -u)}"
WINEPREFIX="$VESKARO_WINEPREFIX" wineserver -k 2>/dev/null
exit 0
