#!/usr/bin/env python3
"""Writes small hostile DXF drawings: files whose few bytes ask the complete
reading for a great deal of work, memory or output. Each kind takes a scale
(1 is the size that once made the reading abort, hang or swell); the suite
in tests/cad/bounded_test.cpp builds the same kinds at small scales.

    bench/hostile_dxf.py DIR [SCALE]    writes DIR/<kind>.dxf for every kind
"""
import os
import sys


def pairs(*items):
    return "".join(f"{code}\n{value}\n" for code, value in items)


def drawing(entities, tables="", blocks=""):
    out = pairs((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1015"), (0, "ENDSEC"))
    if tables:
        out += pairs((0, "SECTION"), (2, "TABLES")) + tables + pairs((0, "ENDSEC"))
    if blocks:
        out += pairs((0, "SECTION"), (2, "BLOCKS")) + blocks + pairs((0, "ENDSEC"))
    out += pairs((0, "SECTION"), (2, "ENTITIES")) + entities + pairs((0, "ENDSEC"), (0, "EOF"))
    return out


def hatch_bulges(n):
    head = pairs((0, "HATCH"), (8, "0"), (2, "SOLID"), (70, 1), (91, 1), (92, 2), (72, 1), (73, 1), (93, n))
    body = "".join(pairs((10, i % 997), (20, i // 997), (42, 1e6)) for i in range(n))
    return drawing(head + body + pairs((97, 0), (75, 0), (76, 1), (98, 0)))


def hatch_arcs(n):
    head = pairs((0, "HATCH"), (8, "0"), (2, "SOLID"), (70, 1), (91, 1), (92, 1), (93, n))
    body = "".join(pairs((72, 2), (10, i), (20, 0), (40, 1e9), (50, 0), (51, 359.9), (73, 1)) for i in range(n))
    return drawing(head + body + pairs((97, 0), (75, 0), (76, 1), (98, 0)))


def wide_bulges(n):
    head = pairs((0, "LWPOLYLINE"), (8, "0"), (90, n), (70, 0), (43, 0.5))
    body = "".join(pairs((10, i % 997), (20, i // 997), (42, 1e6)) for i in range(n))
    return drawing(head + body)


def thin_bulges(n):
    head = pairs((0, "LWPOLYLINE"), (8, "0"), (90, n), (70, 0))
    body = "".join(pairs((10, i % 997), (20, i // 997), (42, 1e6)) for i in range(n))
    return drawing(head + body)


def narrow_mtext(n):
    words = " ".join("word%d" % (i % 1000) for i in range(n))
    chunks = [words[i:i + 250] for i in range(0, len(words), 250)]
    body = "".join(pairs((3, c)) for c in chunks[:-1]) + pairs((1, chunks[-1]))
    return drawing(pairs((0, "MTEXT"), (8, "0"), (10, 0), (20, 0), (40, 1), (41, 1e-9), (71, 1)) + body)


def gap_line_type(n, lines=100):
    ltype = pairs((0, "TABLE"), (2, "LTYPE"), (0, "LTYPE"), (2, "GAPS"), (70, 0), (73, n), (40, n * 1e-3))
    ltype += "".join(pairs((49, -1e-3)) for _ in range(n)) + pairs((0, "ENDTAB"))
    body = "".join(pairs((0, "LINE"), (8, "0"), (6, "GAPS"), (10, 0), (20, i), (11, 1000), (21, i)) for i in range(lines))
    return drawing(body, tables=ltype)


def pattern_families(families, vertices):
    head = pairs((0, "HATCH"), (8, "0"), (2, "MANY"), (70, 0), (91, 1), (92, 2), (72, 0), (73, 1), (93, vertices))
    import math
    ring = "".join(pairs((10, 100 * math.cos(2 * math.pi * i / vertices)), (20, 100 * math.sin(2 * math.pi * i / vertices)))
                   for i in range(vertices))
    pattern = pairs((97, 0), (75, 0), (76, 1), (52, 0), (41, 1), (77, 0), (78, families))
    pattern += "".join(pairs((53, i % 180), (43, 0), (44, 0), (45, 0), (46, 1), (79, 0)) for i in range(families))
    return drawing(head + ring + pattern + pairs((98, 0)))


def huge_spline(n, degree=25):
    head = pairs((0, "SPLINE"), (8, "0"), (70, 8), (71, degree), (72, 0), (73, n))
    body = "".join(pairs((10, (i * 7919) % 1000), (20, (i * 104729) % 1000)) for i in range(n))
    return drawing(head + body)


def nested_blocks(levels=10, copies=10):
    blocks = pairs((0, "BLOCK"), (8, "0"), (2, "B0"), (70, 0), (10, 0), (20, 0),
                   (0, "LINE"), (8, "0"), (10, 0), (20, 0), (11, 1), (21, 1), (0, "ENDBLK"))
    for level in range(1, levels + 1):
        blocks += pairs((0, "BLOCK"), (8, "0"), (2, f"B{level}"), (70, 0), (10, 0), (20, 0))
        blocks += "".join(pairs((0, "INSERT"), (8, "0"), (2, f"B{level - 1}"), (10, i * 2 ** level), (20, 0))
                          for i in range(copies))
        blocks += pairs((0, "ENDBLK"))
    return drawing(pairs((0, "INSERT"), (8, "0"), (2, f"B{levels}"), (10, 0), (20, 0)), blocks=blocks)


def huge_minsert(n):
    blocks = pairs((0, "BLOCK"), (8, "0"), (2, "B"), (70, 0), (10, 0), (20, 0),
                   (0, "LINE"), (8, "0"), (10, 0), (20, 0), (11, 1), (21, 1), (0, "ENDBLK"))
    return drawing(pairs((0, "INSERT"), (8, "0"), (2, "B"), (10, 0), (20, 0), (70, n), (71, n), (44, 2), (45, 2)),
                   blocks=blocks)


KINDS = {
    "hatch-bulges": lambda s: hatch_bulges(int(100000 * s)),
    "hatch-arcs": lambda s: hatch_arcs(int(40000 * s)),
    "wide-bulges": lambda s: wide_bulges(int(100000 * s)),
    "thin-bulges": lambda s: thin_bulges(int(100000 * s)),
    "narrow-mtext": lambda s: narrow_mtext(int(150000 * s)),
    "gap-line-type": lambda s: gap_line_type(int(1000000 * s)),
    "pattern-families": lambda s: pattern_families(int(20000 * s), 5000),
    "huge-spline": lambda s: huge_spline(int(1000000 * s)),
    "nested-blocks": lambda s: nested_blocks(),
    "huge-minsert": lambda s: huge_minsert(100000),
}

if __name__ == "__main__":
    directory = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    os.makedirs(directory, exist_ok=True)
    for kind, make in KINDS.items():
        with open(os.path.join(directory, kind + ".dxf"), "w", newline="\n") as f:
            f.write(make(scale))
