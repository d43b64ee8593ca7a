#!/usr/bin/env python3
"""Sets the CheckSum field of a PE file's optional header to 0, in place."""
import struct
import sys

PE_OFFSET_FIELD = 0x3C
CHECKSUM_IN_OPTIONAL_HEADER = 64
OPTIONAL_HEADER_AFTER_SIGNATURE = 4 + 20


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: pe_zero_checksum.py FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "r+b") as pe:
        head = pe.read(PE_OFFSET_FIELD + 4)
        if head[:2] != b"MZ":
            print(f"{sys.argv[1]}: not a PE file", file=sys.stderr)
            return 1
        (pe_offset,) = struct.unpack_from("<I", head, PE_OFFSET_FIELD)
        pe.seek(pe_offset)
        if pe.read(4) != b"PE\0\0":
            print(f"{sys.argv[1]}: no PE signature", file=sys.stderr)
            return 1
        pe.seek(pe_offset + OPTIONAL_HEADER_AFTER_SIGNATURE + CHECKSUM_IN_OPTIONAL_HEADER)
        pe.write(b"\0\0\0\0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
