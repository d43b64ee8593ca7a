#!/usr/bin/env python3
"""Writes a C++ header with a stand-in class for each named COM interface of an SDK header: every
method the interface declares or inherits (all but IUnknown's) is overridden to return E_NOTIMPL,
so a test derives from the stand-in and overrides only what it exercises. The declarations come
from the SDK's header itself, so their order and types are the SDK's.

With --record, each stand-in method first calls VESKARO_STUB_CALLED("Interface", "Method")
(Interface is the one that declares the method), a macro the including file may define to learn
which methods it left unimplemented were called; it does nothing by default.

usage: com_stub.py [--record] SDK_HEADER OUTPUT INTERFACE...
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
        if params == "void":
            params = ""
        found.append((result, name, params))
    return start.group(1), found


def inherited_methods(text, interface):
    """The interface's methods after those of its bases, up to IUnknown, each with the name of
    the interface that declares it."""
    base, methods = methods_of(text, interface)
    declared = [(interface, *method) for method in methods]
    if base == "IUnknown":
        return declared
    return inherited_methods(text, base) + declared


def main():
    arguments = sys.argv[1:]
    record = "--record" in arguments
    if record:
        arguments.remove("--record")
    header, output, *interfaces = arguments
    text = open(header, encoding="utf-8", errors="replace").read()
    out = ["// Generated from the SDK's header by tools/windows/com_stub.py. Do not edit.",
           "#pragma once", "", "#include <windows.h>", "", "#include <WebView2.h>", "",
           "#pragma GCC diagnostic push",
           '#pragma GCC diagnostic ignored "-Wunused-parameter"',
           '#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"', ""]
    if record:
        out += ["#ifndef VESKARO_STUB_CALLED", "#define VESKARO_STUB_CALLED(owner, method) ((void)0)",
                "#endif", ""]
    for interface in interfaces:
        methods = inherited_methods(text, interface)
        out.append(f"class Stub{interface} : public {interface} {{")
        out.append(" public:")
        for declaring, result, name, params in methods:
            called = f'VESKARO_STUB_CALLED("{declaring}", "{name}"); ' if record else ""
            out.append(f"  {result} STDMETHODCALLTYPE {name}({params}) override {{ {called}return E_NOTIMPL; }}")
        out.append("};")
        out.append("")
    out.append("#pragma GCC diagnostic pop")
    open(output, "w", encoding="utf-8").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
