#!/usr/bin/env bash
# Regenerates every icon file in resources/icons/ from icon.svg. Running it twice gives the
# same bytes: PNGs are re-encoded without time or text chunks before anything is packed.
set -euo pipefail
cd "$(dirname "$0")/../.."

PYTHON=/usr/bin/python3   # Debian's interpreter; another python3 earlier on PATH may differ
SRC=resources/icons/icon.svg
OUT=resources/icons
TOOLS=tools/icons

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {  # render SIZE: writes $work/SIZE.png, normalised
  rsvg-convert --width "$1" --height "$1" --format png "$SRC" --output "$work/raw-$1.png"
  "$PYTHON" "$TOOLS/png_normalize.py" "$work/raw-$1.png" "$work/$1.png"
}

for size in 16 24 32 48 64 128 256 512; do
  render "$size"
done

for size in 16 24 32 48 64; do
  cp "$work/$size.png" "$OUT/${size}x${size}.png"
done
cp "$work/128.png" "$OUT/128x128.png"
cp "$work/256.png" "$OUT/128x128@2x.png"

# 32 px first: the program embeds the first image as its window icon.
"$PYTHON" "$TOOLS/pack_ico.py" "$OUT/icon.ico" \
  "$work/32.png" "$work/16.png" "$work/24.png" "$work/48.png" "$work/64.png" "$work/256.png"

png2icns "$OUT/icon.icns" "$work/16.png" "$work/32.png" "$work/128.png" "$work/256.png" \
  "$work/512.png" >/dev/null

echo "icons written to $OUT/"
