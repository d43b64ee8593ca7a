#!/usr/bin/env python3
"""Reads the Windows program's resources back with pefile and checks each against what the
product defines: icon group 32512 with the .ico's images as PNG icons 1..n, the version block
1.0.3.0 with its six strings, the one-line common-controls manifest, language 1033 throughout,
and the PE header fields of a GUI x86-64 program for Windows 6.0 with no checksum or signature.

usage: check_resources.py EXE ICON.ICO IDENTITY.HPP WINDOW_ICON_SOURCE.CPP
"""
import re
import struct
import sys
import zlib

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP_ID = 32512
LANGUAGE = 1033
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
MANIFEST = (
    '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><dependency>'
    '<dependentAssembly><assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" '
    'version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>'
    "</dependentAssembly></dependency></assembly>"
)
STRING_KEYS = ["CompanyName", "FileDescription", "FileVersion", "LegalCopyright", "ProductName",
               "ProductVersion"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def identity(path):
    text = open(path, encoding="utf-8").read()
    values = {}
    for name in ("PRODUCT_NAME", "APP_VERSION"):
        match = re.search(name + r' = "([^"]+)";', text)
        if not match:
            sys.exit(f"{name} not in {path}")
        values[name] = match.group(1)
    return values


def ico_images(path):
    data = open(path, "rb").read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        entry = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        size, offset = entry[6], entry[7]
        images.append((entry, data[offset:offset + size]))
    return kind, images


def decode_png_rgba(png):
    """Pixels of an 8-bit RGBA, non-interlaced PNG, rows top to bottom."""
    pos, idat, header = len(PNG_SIGNATURE), b"", None
    while pos < len(png):
        length, kind = struct.unpack_from(">I4s", png, pos)
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"not 8-bit RGBA without interlacing: {header}")
    raw, stride, out, prev = zlib.decompress(idat), width * 4, bytearray(), bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out += line
        prev = line
    return width, height, bytes(out)


def window_icon_bytes(path):
    text = open(path, encoding="utf-8").read()
    body = text[text.index("WINDOW_ICON = {"):]
    return bytes(int(h, 16) for h in re.findall(r"0x([0-9a-fA-F]{2})", body))


def resources(pe):
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for lang in name.directory.entries:
                rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                found.setdefault(kind.id, {})[name.id] = (lang.id, pe.get_data(rva, size))
    return found


def main():
    exe, ico, identity_path, icon_source = sys.argv[1:5]
    ids = identity(identity_path)
    pe = pefile.PE(exe)
    version_parts = [int(p) for p in ids["APP_VERSION"].split(".")] + [0]

    header = pe.OPTIONAL_HEADER
    check(pe.FILE_HEADER.Machine == 0x8664, "x86-64 machine")
    check(header.Subsystem == 2, "GUI subsystem")
    check((header.MajorSubsystemVersion, header.MinorSubsystemVersion) == (6, 0),
          "subsystem version 6.0")
    check(header.CheckSum == 0, f"header checksum 0, not {header.CheckSum:#x}")
    check(header.DATA_DIRECTORY[4].Size == 0, "no signature")

    # System DLLs only (the C++ runtime is linked in), and the import the manifest is there for.
    imports = {e.dll.decode().lower(): [i.name for i in e.imports]
               for e in pe.DIRECTORY_ENTRY_IMPORT}
    check(not any(d.startswith(("libstdc++", "libgcc", "libwinpthread")) for d in imports),
          f"imports only system DLLs: {sorted(imports)}")
    check(b"TaskDialogIndirect" in imports.get("comctl32.dll", []),
          "TaskDialogIndirect comes from the common controls")

    found = resources(pe)
    check(sorted(found) == [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST],
          f"resource types {sorted(found)}")
    check(all(lang == LANGUAGE for names in found.values() for lang, _ in names.values()),
          "language 1033 throughout")

    # Icons: the .ico's images in its order, as PNG, ids from 1; the group lists them.
    kind, images = ico_images(ico)
    check(kind == 1 and len(images) == 6, "the .ico holds six icons")
    check(list(found[RT_GROUP_ICON]) == [ICON_GROUP_ID], "one icon group, 32512")
    check(sorted(found[RT_ICON]) == list(range(1, len(images) + 1)), "icons 1..n")
    group = found[RT_GROUP_ICON][ICON_GROUP_ID][1]
    check(struct.unpack_from("<HHH", group, 0) == (0, 1, len(images)), "group header")
    sizes = []
    for i, (ico_entry, image) in enumerate(images):
        entry = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        width, height, colours, reserved, planes, bits, byte_count, icon_id = entry
        sizes.append(width or 256)
        check(icon_id == i + 1, f"entry {i + 1} names icon {i + 1}")
        check((width, height) == ico_entry[0:2], f"entry {i + 1} size fields")
        check((colours, reserved, planes, bits) == (0, 0, 1, 32), f"entry {i + 1} fields")
        icon = found[RT_ICON][icon_id][1]
        check(byte_count == len(icon), f"entry {i + 1} byte count")
        check(icon == image and icon.startswith(PNG_SIGNATURE), f"icon {i + 1} is the PNG")
    check(sizes == [32, 16, 24, 48, 64, 256], f"icon sizes {sizes}")
    check(struct.unpack_from("<BB", group, 6 + 14 * 5) == (0, 0), "256 entry has 0, 0")
    width, height, pixels = decode_png_rgba(found[RT_ICON][1][1])
    check((width, height) == (32, 32) and pixels == window_icon_bytes(icon_source),
          "icon 1 decoded is WINDOW_ICON")

    # Version block.
    check(list(found[RT_VERSION]) == [1], "version id 1")
    fixed = pe.VS_FIXEDFILEINFO[0]
    high = (version_parts[0] << 16) | version_parts[1]
    low = (version_parts[2] << 16) | version_parts[3]
    check((fixed.Signature, fixed.StrucVersion) == (0xFEEF04BD, 0x00010000), "fixed header")
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (high, low), "file version")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (high, low), "product version")
    check((fixed.FileFlagsMask, fixed.FileFlags, fixed.FileOS, fixed.FileType,
           fixed.FileSubtype, fixed.FileDateMS, fixed.FileDateLS) ==
          (0x3F, 0, 0x00040004, 1, 0, 0, 0), "fixed flags, OS, type, date")
    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables.append((table.LangID, [(k.decode(), v.decode())
                                              for k, v in table.entries.items()]))
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry)
    name, version = ids["PRODUCT_NAME"], ids["APP_VERSION"]
    expected = [("CompanyName", name), ("FileDescription", name), ("FileVersion", version),
                ("LegalCopyright", name), ("ProductName", name), ("ProductVersion", version)]
    check(tables == [(b"000004b0", expected)], f"string table {tables}")
    check(translations == [{b"Translation": "0x0000 0x04b0"}], f"translation {translations}")

    # Manifest.
    check(list(found[RT_MANIFEST]) == [1], "manifest id 1")
    check(found[RT_MANIFEST][1][1] == MANIFEST.encode(), "manifest text")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{1 if not failures else 0} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
