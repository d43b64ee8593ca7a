#!/usr/bin/env python3
"""Packs PNG files, in the order given, into one .ico whose images all stay PNG-compressed.

Usage: pack_ico.py OUT.ico IMAGE.png...

ImageMagick 6 stores images under 256 px as BMP; packing by hand keeps every entry PNG.
Standard library only.
"""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(png):
    if not png.startswith(PNG_SIGNATURE) or png[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    width, height, depth, colour_type = struct.unpack_from(">IIBB", png, 16)
    if depth != 8 or colour_type != 6:
        raise ValueError("icon images must be 8-bit RGBA")
    if width != height or not 1 <= width <= 256:
        raise ValueError("icon images must be square, 1 to 256 px")
    return width


def pack(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    directory = b""
    offset = 6 + 16 * len(images)
    for png in images:
        side = png_size(png)
        field = 0 if side == 256 else side  # one byte: 0 means 256
        directory += struct.pack("<BBBBHHII", field, field, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + directory + b"".join(images)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: pack_ico.py OUT.ico IMAGE.png...\n")
        return 2
    images = []
    for path in argv[2:]:
        with open(path, "rb") as f:
            images.append(f.read())
    try:
        data = pack(images)
    except ValueError as e:
        sys.stderr.write("pack_ico.py: %s\n" % e)
        return 1
    with open(argv[1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
