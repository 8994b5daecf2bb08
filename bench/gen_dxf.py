#!/usr/bin/env python3
"""Writes a large, realistic ASCII DXF file for benchmarks.

    bench/gen_dxf.py SEED SIZE_MB OUT [text]

The same SEED and SIZE_MB always give the same bytes. With "text" the
entities are mostly text: TEXT and MTEXT with formatting codes, at sizes
that show, among the same line-work. The file looks like an
R12 export: a HEADER with $EXTMIN/$EXTMAX among other variables, a TABLES
section, then ENTITIES: LINE entities, POLYLINE/VERTEX/SEQEND chains, and
entities the viewer passes over (CIRCLE, TEXT, POINT, INSERT) or reads without
drawing (ARC). Group codes are right-aligned in three columns and every line
ends in CR LF.
"""
import random
import sys

EXTENT = 5000.0


def header(rng):
    rows = [
        ("0", "SECTION"), ("2", "HEADER"),
        ("9", "$ACADVER"), ("1", "AC1009"),
        ("9", "$INSBASE"), ("10", "0.0"), ("20", "0.0"), ("30", "0.0"),
        ("9", "$EXTMIN"), ("10", "0.0"), ("20", "0.0"), ("30", "0.0"),
        ("9", "$EXTMAX"), ("10", f"{EXTENT:.6f}"), ("20", f"{EXTENT * 0.7:.6f}"), ("30", "0.0"),
        ("9", "$LIMMIN"), ("10", "0.0"), ("20", "0.0"),
        ("9", "$LIMMAX"), ("10", "420.0"), ("20", "297.0"),
        ("9", "$LTSCALE"), ("40", "1.0"),
        ("0", "ENDSEC"),
        ("0", "SECTION"), ("2", "TABLES"),
        ("0", "TABLE"), ("2", "LAYER"), ("70", "4"),
    ]
    for name in ("0", "WALLS", "DOORS", "TEXT"):
        rows += [("0", "LAYER"), ("2", name), ("70", "0"), ("62", str(rng.randint(1, 7))), ("6", "CONTINUOUS")]
    rows += [("0", "ENDTAB"), ("0", "ENDSEC"), ("0", "SECTION"), ("2", "ENTITIES")]
    return rows


def coordinate(rng, limit):
    return f"{rng.uniform(0.0, limit):.6f}"


def entity(rng, out):
    """Appends one entity's pairs to out."""
    kind = rng.random()
    layer = rng.choice(("0", "WALLS", "DOORS", "TEXT"))
    w, h = EXTENT, EXTENT * 0.7
    if kind < 0.40:
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        out += [("0", "LINE"), ("8", layer), ("10", f"{x:.6f}"), ("20", f"{y:.6f}"), ("30", "0.0"),
                ("11", f"{min(w, x + rng.uniform(-80, 80)):.6f}"), ("21", f"{min(h, y + rng.uniform(-80, 80)):.6f}"),
                ("31", "0.0")]
    elif kind < 0.75:
        out += [("0", "POLYLINE"), ("8", layer), ("66", "1"), ("10", "0.0"), ("20", "0.0"), ("30", "0.0"),
                ("70", str(rng.choice((0, 1))))]
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        for _ in range(rng.randint(2, 40)):
            out += [("0", "VERTEX"), ("8", layer), ("10", f"{x:.6f}"), ("20", f"{y:.6f}"), ("30", "0.0")]
            x = min(w, max(0.0, x + rng.uniform(-40, 40)))
            y = min(h, max(0.0, y + rng.uniform(-40, 40)))
        out += [("0", "SEQEND"), ("8", layer)]
    elif kind < 0.83:
        out += [("0", "CIRCLE"), ("8", layer), ("10", coordinate(rng, w)), ("20", coordinate(rng, h)), ("30", "0.0"),
                ("40", f"{rng.uniform(1, 50):.6f}")]
    elif kind < 0.90:
        out += [("0", "ARC"), ("8", layer), ("10", coordinate(rng, w)), ("20", coordinate(rng, h)), ("30", "0.0"),
                ("40", f"{rng.uniform(1, 50):.6f}"), ("50", f"{rng.uniform(0, 360):.6f}"),
                ("51", f"{rng.uniform(0, 360):.6f}")]
    elif kind < 0.95:
        out += [("0", "TEXT"), ("8", "TEXT"), ("10", coordinate(rng, w)), ("20", coordinate(rng, h)), ("30", "0.0"),
                ("40", "2.5"), ("1", f"ROOM {rng.randint(1, 999)}"), ("50", "0.0")]
    elif kind < 0.98:
        out += [("0", "POINT"), ("8", layer), ("10", coordinate(rng, w)), ("20", coordinate(rng, h)), ("30", "0.0")]
    else:
        out += [("0", "INSERT"), ("8", layer), ("2", "DOOR"), ("10", coordinate(rng, w)), ("20", coordinate(rng, h)),
                ("30", "0.0"), ("41", "1.0"), ("42", "1.0"), ("50", "90.0")]


def text_entity(rng, out):
    """Appends a TEXT or an MTEXT entity, at a size that shows at the drawing's scale."""
    w, h = EXTENT, EXTENT * 0.7
    if rng.random() < 0.5:
        out += [("0", "TEXT"), ("8", "TEXT"), ("10", coordinate(rng, w)), ("20", coordinate(rng, h)), ("30", "0.0"),
                ("40", f"{rng.uniform(10, 40):.3f}"), ("1", f"ROOM {rng.randint(1, 999)} %%d{rng.randint(0, 90)}"),
                ("50", f"{rng.choice((0, 0, 90, 45)):.1f}"), ("72", str(rng.randint(0, 2))),
                ("11", coordinate(rng, w)), ("21", coordinate(rng, h))]
    else:
        words = " ".join(rng.choice(("wall", "door", "beam", "steel", "finish", "level", "section")) for _ in range(12))
        out += [("0", "MTEXT"), ("8", "TEXT"), ("10", coordinate(rng, w)), ("20", coordinate(rng, h)), ("30", "0.0"),
                ("40", f"{rng.uniform(10, 30):.3f}"), ("41", f"{rng.uniform(200, 600):.3f}"),
                ("71", str(rng.randint(1, 9))),
                ("1", "{\\fArial|b0|i0|c0|p34;\\H1.2x;" + words + "}\\P\\C1;second line \\S1/2;")]


def encode(rows):
    return "".join(f"{code:>3}\r\n{value}\r\n" for code, value in rows).encode("ascii")


def main():
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] != "text"):
        sys.exit("usage: gen_dxf.py SEED SIZE_MB OUT [text]")
    texts = len(sys.argv) == 5
    rng = random.Random(int(sys.argv[1]))
    target = int(float(sys.argv[2]) * 1_000_000)
    with open(sys.argv[3], "wb") as out:
        written = out.write(encode(header(rng)))
        tail = encode([("0", "ENDSEC"), ("0", "EOF")])
        while written + len(tail) < target:
            rows = []
            for _ in range(2000):
                if texts and rng.random() < 0.6:
                    text_entity(rng, rows)
                else:
                    entity(rng, rows)
            written += out.write(encode(rows))
        out.write(tail)


if __name__ == "__main__":
    main()
