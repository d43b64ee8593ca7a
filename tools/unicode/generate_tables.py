#!/usr/bin/python3
"""Generates url/src/generated/unicode_tables.inc, the Unicode data that our IDNA code needs.

Run from the repository root after `npm ci`, with Debian's unicode-data installed:

    /usr/bin/python3 tools/unicode/generate_tables.py

Where each table comes from:
  * IDNA status and mapping (Unicode 17.0): npm tr46@6.0.0, node_modules/tr46/lib/mappingTable.json.
  * General_Category=Mark (leading combining mark check), Canonical_Combining_Class=Virama and
    Joining_Type (ContextJ), Bidi_Class (RFC 5893 rule), all Unicode 17.0: the character-class
    regular expressions in node_modules/tr46/lib/regexes.js.
  * NFC: canonical decompositions and combining classes from /usr/share/unicode/UnicodeData.txt,
    composition exclusions from DerivedNormalizationProps.txt (Debian unicode-data, Unicode 15.0).
    Viramas added after 15.0 get class 9 from tr46's regexes; other marks added after 15.0 are
    treated as starters without decompositions (the script prints how many there are).

Every table is a list of runs: a sorted array of first code points plus a parallel value array,
looked up with a binary search. That keeps the whole file small and free of any start-up work.
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TR46 = os.path.join(ROOT, "node_modules", "tr46")
UCD = "/usr/share/unicode"
OUT = os.path.join(ROOT, "url", "src", "generated", "unicode_tables.inc")
MAX_CP = 0x10FFFF


def die(msg):
    sys.exit("generate_tables.py: " + msg)


# ---------------------------------------------------------------- JS regex character classes

def parse_class(body, pos):
    """Parses a JS /u character class starting at body[pos] == '['. Returns (set, next pos)."""
    assert body[pos] == "["
    pos += 1
    if body[pos] == "^":
        die("negated classes are not expected")
    items = []  # code points, with "-" markers for ranges

    def read_atom(p):
        ch = body[p]
        if ch != "\\":
            return ord(ch), p + 1
        nxt = body[p + 1]
        if nxt == "u":
            if body[p + 2] == "{":
                end = body.index("}", p)
                return int(body[p + 3:end], 16), end + 1
            return int(body[p + 2:p + 6], 16), p + 6
        if nxt == "x":
            return int(body[p + 2:p + 4], 16), p + 4
        if nxt == "0":
            return 0, p + 2
        if nxt in "\\[]-^/.$|?*+(){}":
            return ord(nxt), p + 2
        die("unexpected escape \\" + nxt)

    cps = set()
    while body[pos] != "]":
        lo, pos = read_atom(pos)
        if body[pos] == "-" and body[pos + 1] != "]":
            hi, pos = read_atom(pos + 1)
            if hi < lo:
                die("bad range")
            cps.update(range(lo, hi + 1))
        else:
            cps.add(lo)
    return cps, pos + 1


def parse_regex(src):
    """Returns (skeleton, classes): classes replaced by 'X' in the skeleton."""
    skeleton, classes, pos = "", [], 0
    while pos < len(src):
        if src[pos] == "[":
            cls, pos = parse_class(src, pos)
            classes.append(cls)
            skeleton += "X"
        elif src.startswith("\\u200C", pos):
            skeleton += "<ZWNJ>"
            pos += 6
        else:
            skeleton += src[pos]
            pos += 1
    return skeleton, classes


def load_regexes():
    text = open(os.path.join(TR46, "lib", "regexes.js"), encoding="utf-8").read()
    out = {}
    for m in re.finditer(r"const (\w+) = /(.*)/u;", text):
        out[m.group(1)] = parse_regex(m.group(2))
    return out


def expect(regexes, name, skeleton):
    got = regexes[name][0]
    if got != skeleton:
        die(f"{name}: shape {got!r}, expected {skeleton!r}")
    return regexes[name][1]


# ---------------------------------------------------------------- sources

def load_mapping_table():
    table = json.load(open(os.path.join(TR46, "lib", "mappingTable.json"), encoding="utf-8"))
    entries, expected = [], 0
    for row in table:
        lo, hi = (row[0], row[0]) if isinstance(row[0], int) else row[0]
        if lo != expected:
            die("mapping table has a gap at %X" % expected)
        expected = hi + 1
        entries.append((lo, hi, row[1], row[2] if len(row) > 2 else None))
    if expected != MAX_CP + 1:
        die("mapping table does not reach U+10FFFF")
    return entries


def load_unicode_data():
    ccc, decomp, assigned = {}, {}, set()
    first = None
    for line in open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8"):
        f = line.split(";")
        cp = int(f[0], 16)
        if f[1].endswith(", First>"):
            first = cp
            continue
        if f[1].endswith(", Last>"):
            assigned.update(range(first, cp + 1))
            continue
        assigned.add(cp)
        if int(f[3]):
            ccc[cp] = int(f[3])
        if f[5] and not f[5].startswith("<"):
            decomp[cp] = [int(x, 16) for x in f[5].split()]
    exclusions = set()
    for line in open(os.path.join(UCD, "DerivedNormalizationProps.txt"), encoding="utf-8"):
        line = line.split("#")[0].strip()
        if not line:
            continue
        fields = [x.strip() for x in line.split(";")]
        if fields[1] != "Full_Composition_Exclusion":
            continue
        r = fields[0].split("..")
        exclusions.update(range(int(r[0], 16), int(r[-1], 16) + 1))
    return ccc, decomp, exclusions, assigned


# ---------------------------------------------------------------- table building

def runs_from_function(value_of):
    """Run-length encodes value_of over all code points: [(first, value)]."""
    runs, prev = [], object()
    for cp in range(MAX_CP + 1):
        v = value_of(cp)
        if v != prev:
            runs.append((cp, v))
            prev = v
    return runs


def runs_from_set(cps):
    points = sorted(cps)
    runs, i = [(0, 0)], 0
    while i < len(points):
        j = i
        while j + 1 < len(points) and points[j + 1] == points[j] + 1:
            j += 1
        if runs[-1][0] == points[i]:
            runs[-1] = (points[i], 1)
        else:
            runs.append((points[i], 1))
        if points[j] < MAX_CP:
            runs.append((points[j] + 1, 0))
        i = j + 1
    return runs


def c_array(ctype, name, values, per_line=12, fmt=str):
    lines = [f"constexpr {ctype} {name}[] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def hexfmt(v):
    return "0x%X" % v


def emit_runs(out, name, runs, value_type):
    out.append(c_array("char32_t", f"{name.upper()}_STARTS", [r[0] for r in runs], fmt=hexfmt))
    out.append(c_array(value_type, f"{name.upper()}_VALUES", [r[1] for r in runs], per_line=16))


def main():
    regexes = load_regexes()
    marks = expect(regexes, "combiningMarks", "X")[0]
    virama = expect(regexes, "combiningClassVirama", "X")[0]
    zwnj = expect(regexes, "validZWNJ", "XX*<ZWNJ>X*X")
    if zwnj[1] != zwnj[2]:
        die("validZWNJ: the two transparent classes differ")
    jt_left, jt_transparent, jt_right = zwnj[0], zwnj[1], zwnj[3]
    bidi_domain = expect(regexes, "bidiDomain", "X")[0]
    b_l = expect(regexes, "bidiS1LTR", "X")[0]
    b_ral = expect(regexes, "bidiS1RTL", "X")[0]
    rtl_allowed = expect(regexes, "bidiS2", "^X*$")[0]
    s3 = expect(regexes, "bidiS3", "XX*$")
    b_en = expect(regexes, "bidiS4EN", "X")[0]
    b_an = expect(regexes, "bidiS4AN", "X")[0]
    ltr_allowed = expect(regexes, "bidiS5", "^X*$")[0]
    s6 = expect(regexes, "bidiS6", "XX*$")
    b_nsm = s3[1]
    if s6[1] != b_nsm:
        die("bidi: NSM classes differ")
    neutral = (rtl_allowed & ltr_allowed) - b_en - b_nsm
    # The derived classes must reproduce every regex exactly, or the rule would drift.
    checks = [
        (rtl_allowed, b_ral | b_an | b_en | neutral | b_nsm, "bidiS2"),
        (ltr_allowed, b_l | b_en | neutral | b_nsm, "bidiS5"),
        (s3[0], b_ral | b_en | b_an, "bidiS3"),
        (s6[0], b_l | b_en, "bidiS6"),
        (bidi_domain, b_ral | b_an, "bidiDomain"),
    ]
    for got, derived, name in checks:
        if got != derived:
            die(f"{name} does not match the derived bidi classes")
    for a, b in [(b_l, b_ral), (b_l, b_an), (b_ral, b_an), (b_en, b_an), (b_nsm, b_l)]:
        if a & b:
            die("bidi classes overlap")

    # Bidi classes: 0 other, 1 L, 2 R or AL, 3 AN, 4 EN, 5 NSM, 6 ES/CS/ET/ON/BN.
    bidi = {}
    for cls, cps in [(1, b_l), (2, b_ral), (3, b_an), (4, b_en), (5, b_nsm), (6, neutral)]:
        for cp in cps:
            bidi[cp] = cls
    # Joining: bit 0 joins on the left (L or D), bit 1 on the right (R or D), bit 2 transparent.
    joining = {}
    for bit, cps in [(1, jt_left), (2, jt_right), (4, jt_transparent)]:
        for cp in cps:
            joining[cp] = joining.get(cp, 0) | bit

    # IDNA mapping: status 0 valid, 1 mapped, 2 disallowed, 3 ignored, 4 deviation.
    status_code = {2: 0, 1: 1, 3: 2, 7: 3, 6: 4}
    pool, pool_index, idna_runs = [], {}, []
    for lo, hi, status, mapping in load_mapping_table():
        code = status_code[status]
        if code == 1:
            cps = [ord(ch) for ch in mapping]
            key = tuple(cps)
            if key not in pool_index:
                pool_index[key] = len(pool)
                pool.extend(cps)
            if len(cps) >= 32 or pool_index[key] >= (1 << 23):
                die("mapping does not fit the packed format")
            value = code | (len(cps) << 3) | (pool_index[key] << 8)
        else:
            value = code
        if idna_runs and idna_runs[-1][1] == value and code != 1:
            continue
        idna_runs.append((lo, value))

    ccc, decomp, exclusions, assigned = load_unicode_data()
    late_viramas = sorted(cp for cp in virama if cp not in assigned)
    for cp in late_viramas:
        ccc[cp] = 9
    late_marks = sorted(cp for cp in marks if cp not in assigned and cp not in virama)

    def full_decomposition(cp):
        if cp not in decomp:
            return [cp]
        out = []
        for part in decomp[cp]:
            out.extend(full_decomposition(part))
        return out

    decomp_keys, decomp_values, decomp_pool = [], [], []
    for cp in sorted(decomp):
        d = full_decomposition(cp)
        decomp_keys.append(cp)
        decomp_values.append(len(decomp_pool) << 4 | len(d))
        if len(d) >= 16:
            die("decomposition too long")
        decomp_pool.extend(d)
    compositions = []
    for cp, d in decomp.items():
        if len(d) == 2 and cp not in exclusions:
            compositions.append((d[0], d[1], cp))
    compositions.sort()

    out = [
        "// Generated by tools/unicode/generate_tables.py. Do not edit; rerun the script instead.",
        "// IDNA mapping, marks, viramas, joining types and bidi classes: Unicode 17.0 (npm tr46 6.0.0).",
        "// Decompositions, combining classes and composition exclusions: Unicode 15.0 (Debian",
        "// unicode-data), plus viramas assigned after 15.0 with combining class 9.",
        "// Every *_STARTS array lists the first code point of each run; *_VALUES holds the run's value.",
        "",
        "// IDNA status: bits 0-2 status (0 valid, 1 mapped, 2 disallowed, 3 ignored, 4 deviation),",
        "// bits 3-7 mapping length, bits 8-31 offset into IDNA_MAPPING_POOL.",
    ]
    emit_runs(out, "Idna", idna_runs, "std::uint32_t")
    out.append(c_array("char32_t", "IDNA_MAPPING_POOL", pool, fmt=hexfmt))
    out.append("// General_Category=Mark.")
    emit_runs(out, "Mark", runs_from_set(marks), "std::uint8_t")
    out.append("// Canonical_Combining_Class=Virama.")
    emit_runs(out, "Virama", runs_from_set(virama), "std::uint8_t")
    out.append("// Joining: bit 0 Joining_Type L or D, bit 1 R or D, bit 2 T.")
    emit_runs(out, "Joining", runs_from_function(lambda cp: joining.get(cp, 0)), "std::uint8_t")
    out.append("// Bidi: 0 other, 1 L, 2 R or AL, 3 AN, 4 EN, 5 NSM, 6 ES, CS, ET, ON or BN.")
    emit_runs(out, "Bidi", runs_from_function(lambda cp: bidi.get(cp, 0)), "std::uint8_t")
    out.append("// Canonical_Combining_Class.")
    emit_runs(out, "Ccc", runs_from_function(lambda cp: ccc.get(cp, 0)), "std::uint8_t")
    out.append("// Full canonical decompositions (Hangul syllables are algorithmic):")
    out.append("// value = offset into DECOMPOSITION_POOL << 4 | length.")
    out.append(c_array("char32_t", "DECOMPOSITION_KEYS", decomp_keys, fmt=hexfmt))
    out.append(c_array("std::uint32_t", "DECOMPOSITION_VALUES", decomp_values, fmt=hexfmt))
    out.append(c_array("char32_t", "DECOMPOSITION_POOL", decomp_pool, fmt=hexfmt))
    out.append("// Primary composites, sorted by (first, second).")
    out.append("struct Composition {\n  char32_t first, second, composite;\n};")
    out.append(c_array("Composition", "COMPOSITIONS",
                       [f"{{0x{a:X}, 0x{b:X}, 0x{c:X}}}" for a, b, c in compositions], per_line=4))
    text = "\n".join(out) + "\n"
    with open(OUT, "w", encoding="utf-8") as fh:
        fh.write(text)
    print(f"wrote {os.path.relpath(OUT, ROOT)}: {len(idna_runs)} IDNA runs, {len(pool)} mapping "
          f"code points, {len(decomp_keys)} decompositions, {len(compositions)} compositions")
    print(f"marks assigned after Unicode 15.0 (class taken as 0): {len(late_marks)}; "
          f"viramas after 15.0 given class 9: {len(late_viramas)}")


if __name__ == "__main__":
    main()
