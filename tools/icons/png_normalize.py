#!/usr/bin/env python3
"""Re-encodes 8-bit RGBA PNGs with only IHDR, IDAT and IEND, byte-identical on every run.

Usage: png_normalize.py IN.png OUT.png

Renderers add background, time and text chunks; dropping them keeps regenerated icons
identical, so a re-run shows no diff. Standard library only.
"""

import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # leave no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ico_to_rgba_source import PNG_SIGNATURE, IconError, decode_png_rgba  # noqa: E402


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def encode_png_rgba(width, height, rows):
    # Filter "up" on every row: simple, deterministic and compact for flat artwork.
    stride = width * 4
    prior = bytes(stride)
    raw = bytearray()
    for row in rows:
        raw.append(2)
        raw += bytes((row[i] - prior[i]) & 0xFF for i in range(stride))
        prior = row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (PNG_SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: png_normalize.py IN.png OUT.png\n")
        return 2
    with open(argv[1], "rb") as f:
        try:
            width, height, rows = decode_png_rgba(f.read())
        except IconError as e:
            sys.stderr.write("png_normalize.py: %s: %s\n" % (argv[1], e))
            return 1
    with open(argv[2], "wb") as f:
        f.write(encode_png_rgba(width, height, rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
