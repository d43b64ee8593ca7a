#!/usr/bin/env bash
# expect_fatal.sh EXPECTED_STDERR COMMAND...: the command must end abnormally (by a signal)
# and write exactly EXPECTED_STDERR as its standard error's only line.
set -uo pipefail
expected=$1
shift
err=$(mktemp)
"$@" 2>"$err" >/dev/null
status=$?
actual=$(grep -v -e '^dbus-daemon' -e 'Gtk-WARNING' "$err")
rm -f "$err"
if ((status < 128)); then
  echo "expected an abnormal end, got exit status $status"
  exit 1
fi
if [[ "$actual" != "$expected" ]]; then
  printf 'expected standard error:\n%s\ngot:\n%s\n' "$expected" "$actual"
  exit 1
fi
echo "ended by signal $((status - 128)) with: $actual"
