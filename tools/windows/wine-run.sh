#!/usr/bin/env bash
# Runs a Windows test program under Wine, in a prefix of the build's own (never the user's),
# quietly, and without Wine's Mono and Gecko installers. Wine's background services are started
# first with their output closed: a service that inherits ctest's pipe keeps ctest waiting.
set -euo pipefail
: "${VESKARO_WINEPREFIX:=${TMPDIR:-/tmp}/veskaro-wine-$(id -u)}"
export WINEPREFIX="$VESKARO_WINEPREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    wine wineboot -i </dev/null >/dev/null 2>&1 || true
  fi
  wine wineboot </dev/null >/dev/null 2>&1 || true
) 9>"$WINEPREFIX.lock"
exec wine "$@"
