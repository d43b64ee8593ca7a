#!/usr/bin/env python3
"""Writes a C++ header with a stand-in class for each named COM interface of an SDK header: every
method the interface declares or inherits (all but IUnknown's) is overridden to return E_NOTIMPL,
so a test derives from the stand-in and overrides only what it exercises. The declarations come
from the SDK's header itself, so their order and types are the SDK's.

usage: com_stub.py SDK_HEADER OUTPUT INTERFACE...
"""
import re
import sys


def methods_of(text, interface):
    start = re.search(r"MIDL_INTERFACE\(\"[0-9A-Fa-f-]+\"\)\s*" + interface +
                      r"\s*:\s*public\s+(\w+)\s*\{\s*public:", text)
    if not start:
        sys.exit(f"{interface} not found")
    body = text[start.end():text.index("};", start.end())]
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    found = []
    for match in re.finditer(r"virtual\s+(\w+)\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0;",
                             body, flags=re.S):
        result, name, params = match.groups()
        params = " ".join(params.split())
        found.append((result, name, params))
    return start.group(1), found


def inherited_methods(text, interface):
    """The interface's methods after those of its bases, up to IUnknown."""
    base, methods = methods_of(text, interface)
    if base == "IUnknown":
        return methods
    return inherited_methods(text, base) + methods


def main():
    header, output, *interfaces = sys.argv[1:]
    text = open(header, encoding="utf-8", errors="replace").read()
    out = ["// Generated from the SDK's header by tools/windows/com_stub.py. Do not edit.",
           "#pragma once", "", "#include <windows.h>", "", "#include <WebView2.h>", "",
           "#pragma GCC diagnostic push",
           '#pragma GCC diagnostic ignored "-Wunused-parameter"',
           '#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"', ""]
    for interface in interfaces:
        methods = inherited_methods(text, interface)
        out.append(f"class Stub{interface} : public {interface} {{")
        out.append(" public:")
        for result, name, params in methods:
            out.append(f"  {result} STDMETHODCALLTYPE {name}({params}) override {{ return E_NOTIMPL; }}")
        out.append("};")
        out.append("")
    out.append("#pragma GCC diagnostic pop")
    open(output, "w", encoding="utf-8").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
