#!/usr/bin/env python3
"""Writes a C++ source defining veskaro::WINDOW_ICON from the first image of an .ico file.

Usage: ico_to_rgba_source.py ICON.ico OUT.cpp

The build runs this so the window icon can never drift from the shipped icon file.
Standard library only: it runs on the build host, also in cross builds.
"""

import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class IconError(Exception):
    pass


def first_ico_image(data):
    """Returns (width, height, payload) of the first directory entry of an .ico file."""
    if len(data) < 6:
        raise IconError("file too short for an ICO header")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise IconError("not an ICO file (reserved=%d, type=%d)" % (reserved, kind))
    if count < 1:
        raise IconError("ICO file holds no image")
    if len(data) < 6 + 16 * count:
        raise IconError("ICO directory is truncated")
    width, height, _colours, _reserved, _planes, _bits, size, offset = struct.unpack_from(
        "<BBBBHHII", data, 6)
    if offset + size > len(data):
        raise IconError("first ICO image runs past the end of the file")
    return width or 256, height or 256, data[offset:offset + size]


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png_rgba(png):
    """Decodes an 8-bit RGBA, non-interlaced PNG into (width, height, rows of raw bytes).

    Anything else fails loudly: the window icon must be exactly what the file holds.
    """
    if not png.startswith(PNG_SIGNATURE):
        raise IconError("image is not PNG-compressed")
    pos = len(PNG_SIGNATURE)
    header = None
    idat = []
    while True:
        if pos + 8 > len(png):
            raise IconError("PNG ends before IEND")
        length, kind = struct.unpack_from(">I4s", png, pos)
        body = png[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(png):
            raise IconError("PNG chunk %r is truncated" % kind)
        (crc,) = struct.unpack_from(">I", png, pos + 8 + length)
        if zlib.crc32(kind + body) != crc:
            raise IconError("PNG chunk %r has a bad CRC" % kind)
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise IconError("PNG has no IHDR")
    width, height, depth, colour_type, compression, filter_method, interlace = header
    if depth != 8 or colour_type != 6:
        raise IconError("PNG must be 8-bit RGBA (colour type 6), got depth %d colour type %d"
                        % (depth, colour_type))
    if interlace != 0:
        raise IconError("PNG must not be interlaced")
    if compression != 0 or filter_method != 0:
        raise IconError("PNG uses an unknown compression or filter method")

    raw = zlib.decompress(b"".join(idat))
    bpp = 4
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise IconError("PNG image data has the wrong length")
    rows = []
    prior = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 0:
            pass
        elif kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prior[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prior[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up_left = prior[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, prior[i], up_left)) & 0xFF
        else:
            raise IconError("PNG row %d has unknown filter type %d" % (y, kind))
        rows.append(bytes(line))
        prior = line
    return width, height, rows


def render_source(ico_name, width, pixels):
    lines = [
        "// Generated at build time from %s by tools/icons/ico_to_rgba_source.py." % ico_name,
        "// Do not edit: change the icon file and rebuild.",
        '#include "config/window_icon.hpp"',
        "",
        "namespace veskaro {",
        "",
        "static_assert(WINDOW_ICON_SIZE == %du, \"the first icon image is %d px square\");"
        % (width, width),
        "",
        "const std::array<std::uint8_t, WINDOW_ICON_BYTES> WINDOW_ICON = {",
    ]
    for start in range(0, len(pixels), 16):
        chunk = pixels[start:start + 16]
        lines.append("    " + ", ".join("0x%02x" % b for b in chunk) + ",")
    lines += ["};", "", "}  // namespace veskaro", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: ico_to_rgba_source.py ICON.ico OUT.cpp\n")
        return 2
    ico_path, out_path = argv[1], argv[2]
    try:
        with open(ico_path, "rb") as f:
            data = f.read()
        dir_w, dir_h, payload = first_ico_image(data)
        width, height, rows = decode_png_rgba(payload)
        if (width, height) != (dir_w, dir_h):
            raise IconError("ICO directory says %dx%d but the PNG is %dx%d"
                            % (dir_w, dir_h, width, height))
        if width != height:
            raise IconError("the first icon image is not square")
    except (IconError, OSError, zlib.error) as e:
        sys.stderr.write("ico_to_rgba_source.py: %s: %s\n" % (ico_path, e))
        return 1
    source = render_source(ico_path.replace("\\", "/").rsplit("/", 1)[-1], width, b"".join(rows))
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write(source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
