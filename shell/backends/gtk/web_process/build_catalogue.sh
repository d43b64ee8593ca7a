#!/bin/sh
# build_catalogue.sh OURS.po SYSTEM.mo OUT.mo
# WebKit's Russian catalogue for the web process: our entries first, then every other entry of
# the system's catalogue (when the build machine has one), since the web process reads this one
# in its place.
set -eu
ours=$1
system=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -f "$system" ]; then
  msgunfmt "$system" -o "$work/system.po"
  msgcat --use-first "$ours" "$work/system.po" -o "$work/all.po"
else
  cp "$ours" "$work/all.po"
fi
msgfmt --check-format -o "$out" "$work/all.po"
