#!/usr/bin/env bash
# Runs a Windows test under Wine on a display of its own, with Wine's web browser pointed at a
# script that records the addresses it is given (the opener's capturing handler), and Wine's
# exceptions inside window procedures made visible.
# usage: run_under_display.sh WINE-RUNNER COMMAND [ARGS...]
#   COMMAND is run as given: the runner with a test program, or a driver that starts the runner.
set -euo pipefail
runner=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/record-address.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.log"
SCRIPT
chmod +x "$work/record-address.sh"
: >"$work/opened.log"
"$runner" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ \
  /d "$work/record-address.sh" /f </dev/null >/dev/null 2>&1
export VESKARO_OPENER_LOG="$work/opened.log"
# An exception inside a window procedure during a sent message does not end the process under
# Wine; it only logs it. Such a line fails the run.
export WINEDEBUG=-all,err+seh
status=0
# Large enough for the window at a scale of 1.5 (the system keeps a window within the screen).
# Standard error goes to a file, not a pipe: a window the test leaves open (a folder a reveal
# showed) keeps its copy until Wine ends, and a pipe would hold the run open until then.
xvfb-run -a -s "-screen 0 2560x1600x24" "$@" 2>"$work/stderr.log" || status=$?
cat "$work/stderr.log" >&2
if grep -q 'err:seh' "$work/stderr.log"; then
  echo "an exception was raised and ignored inside a window procedure" >&2
  status=1
fi
exit "$status"
