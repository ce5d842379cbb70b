#!/usr/bin/env python3
"""Builds the demo calculator folder (data/demo/MCALC): the colour file
DEMO.KSF and Price.dat in COLORFILE, GRUPPI.LST and GRUPPI.DEF in DATI, and
config.dat, from the demo colorants' K and S table (data/tools/colorants_ks.csv). See
make_mcalc_demo.txt for the choices made.

    make_mcalc_demo.py [colorants_ks.csv] [output folder]
"""
import csv
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
WL = list(range(400, 701, 10))
NWL = len(WL)  # 31 values at 10 nm; records hold 39

SLOT = 12512
PIGBASE = 6924
LST_REC = 693
DEF_REC = 3586


class Rec:
    """Byte image of one record, fields put at their offsets."""

    def __init__(self, size):
        self.b = bytearray(size)

    def i16(self, off, v):
        struct.pack_into("<h", self.b, off, v)

    def i32(self, off, v):
        struct.pack_into("<i", self.b, off, v)

    def f64(self, off, v):
        struct.pack_into("<d", self.b, off, v)

    def f32(self, off, v):
        struct.pack_into("<f", self.b, off, v)

    def text(self, off, size, s):
        data = s.encode("cp1252")[: size - 1]
        self.b[off:off + size] = data + bytes(size - len(data))

    def spectrum(self, off, values):
        for i, v in enumerate(values):
            self.f64(off + 8 * i, v)


def r_inf(k, s):
    """Kubelka-Munk reflectance of an opaque layer, percent."""
    if s <= 0:
        return 0.0
    a = k / s
    return 100.0 * (1.0 + a - math.sqrt(a * a + 2.0 * a))


def mix(parts):
    """K and S of a mixture: sum of concentration times unit K and S."""
    k = [sum(c * p[0][i] for c, p in parts) for i in range(NWL)]
    s = [sum(c * p[1][i] for c, p in parts) for i in range(NWL)]
    return k, s


def read_table(path):
    rows = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            k = [float(row["K%d" % w]) for w in WL]
            s = [float(row["S%d" % w]) for w in WL]
            rows.append((row["code"], row["name"], float(row["density"]), k, s))
    return rows


# Levels of a tinting colorant: concentration (volume fraction of the
# colorant in the film) let down in the pastel white base, then masstone.
TINT_LEVELS = [0.01, 0.05, 0.20]


def colorant_slot(number, name, kind, density, k, s, white, price, code_text):
    r = Rec(SLOT)
    r.i16(0, number)
    r.text(4, 40, name)
    levels = [] if kind == 1 else TINT_LEVELS
    r.i16(46, len(levels))
    r.i16(48, kind)
    # Row 0 is the colorant at full strength; rows 1.. the tints in the base.
    concs = [1.0] + levels
    for row, c in enumerate(concs):
        r.f64(72 + 8 * row, c)
        r.spectrum(2624 + 312 * row, k)
        r.spectrum(5120 + 312 * row, s)
        if row == 0:
            km, sm = k, s
        else:
            km, sm = mix([(c, (k, s)), (1.0 - c, white)])
        r.spectrum(128 + 312 * row, [r_inf(km[i], sm[i]) for i in range(NWL)])
    # The row after the last level repeats the full strength reflectance.
    r.spectrum(128 + 312 * len(concs), [r_inf(k[i], s[i]) for i in range(NWL)])
    r.f64(7616, 0.0)   # MinConc: no limit
    r.f64(7624, 0.0)   # MaxConc: no limit
    r.f64(7632, price)
    r.f64(7640, 1.0 / density)  # PasteFactor: K and S are per unit volume
    r.f64(7648, density)
    r.f64(7656, 1.0)   # StrengthFactor
    r.text(7668, 9608 - 7668, code_text)
    r.spectrum(9608, k)    # FilmK
    r.spectrum(9920, s)    # FilmS
    return bytes(r.b)


def base_record(clear_name, clear_price):
    r = Rec(PIGBASE)
    r.i16(6, 400)
    r.i16(8, 700)
    r.i16(10, 10)
    r.f64(12, 0.04)    # Saunderson k1
    r.f64(20, 0.60)    # Saunderson k2
    r.i16(2244, 0)
    r.f64(2320, clear_price)  # transparent base price a litre
    # The main program keeps what follows "BASE " as the base's code.
    r.text(2328, 40, "BASE " + clear_name)
    r.spectrum(2372, [85.0] * NWL)  # white background of the hiding model
    r.spectrum(2684, [4.0] * NWL)   # black background
    r.spectrum(4268, [0.02] * NWL)
    r.spectrum(4580, [0.05] * NWL)
    r.f64(6908, 1.05)
    return bytes(r.b) + bytes(SLOT - PIGBASE)


# A clear binder with a little absorption and scattering of its own; a white
# base is the binder with its share of titanium white, the clear base a binder
# that barely scatters (the same model as the demo colour cards:
# data/tools/make_demo_data.py, whose tables this reads).
sys.path.insert(0, os.path.join(ROOT, "data", "tools"))
import make_demo_data as demo  # noqa: E402

BINDER_K = demo.BINDER_K[0]
BINDER_S = demo.BINDER_S[0]

# The demo products as the main program knows them (code first in the name):
# their white bases, lightest first, and the clear base, which the
# calculator uses as its transparent base. Each product line has its own
# colour file: the alkyd line's colorants carry that line's codes.
PRODUCTS = [
    dict(code="INTMATT", name="INTMATT Interior matt emulsion", by_weight=False,
         sizes=["1 L", "2.5 L", "5 L", "10 L", "14 L"], bases=["P", "M", "D"], clear="C", file="DEMO"),
    dict(code="EXTACRYL", name="EXTACRYL Exterior masonry paint", by_weight=False,
         sizes=["1 L", "4 L", "10 L", "15 L"], bases=["P", "D"], clear="C", file="DEMO"),
    dict(code="ENAMEL", name="ENAMEL Alkyd gloss enamel", by_weight=True,
         sizes=["0.75 KG", "2.5 KG", "5 KG"], bases=["W"], clear="T", file="DEMOSB"),
]
# Colour files: name, prefix of the colorant codes, clear base.
COLOR_FILES = [("DEMO", "", "C"), ("DEMOSB", demo.SOLVENT_PREFIX, "T")]
BASES = {code: white for code, white in demo.BASE_WHITE.items()}
# Part of the can the base fills, the rest is left for the colorants: the
# deeper the base, the more room.
FILL = demo.BASE_FILL


def size_quantity(name):
    number, unit = name.split()
    return int(round(float(number) * 1000))  # cc of a litre, g of a kilogram


def build(table, out):
    rows = read_table(table)
    codes = [r[0] for r in rows]
    white = next(r for r in rows if r[0] == "TW")
    tw = (white[3], white[4])

    def base_ks(code):
        bk, bs = demo.base_binder(code)
        content = BASES[code]
        return ([bk + content * v for v in tw[0]], [bs + content * v for v in tw[1]])

    pastel = base_ks("P")
    prices = []
    numbers = {}
    for fname, prefix, clear in COLOR_FILES:
        slots = [base_record(clear, demo.BASE_PRICE["INTMATT"] * demo.BASE_FACTOR[clear])]
        for n, (code, name, dens, k, s) in enumerate(rows, start=1):
            full = "%s%s %s" % (prefix, code, name)
            kind = 1 if code == "TW" else 0
            price = demo.COLORANT_PRICE[code] * (demo.SOLVENT_PRICE_FACTOR if prefix else 1.0)
            slots.append(colorant_slot(n, full, kind, dens, k, s, pastel, price, str(100 + n)))
            numbers[fname, code] = n
            prices.append((full, price))
        # Base pastes, named "BASE <code>": the main program keeps what
        # follows "BASE " as the base's code.
        for code in BASES:
            n = len(slots)
            k, s = base_ks(code)
            slots.append(colorant_slot(n, "BASE " + code, 1, demo.base_density(code), k, s, pastel,
                                       demo.BASE_PRICE["INTMATT"] * demo.BASE_FACTOR[code], str(100 + n)))
            numbers[fname, "BASE " + code] = n
        with open(os.path.join(out, "COLORFILE", fname + ".KSF"), "wb") as f:
            for s in slots:
                assert len(s) == SLOT
                f.write(s)

    # Price.dat overrides the colour files' prices by exact name.
    with open(os.path.join(out, "COLORFILE", "Price.dat"), "wb") as f:
        for name, price in prices:
            r = Rec(48)
            r.text(0, 40, name)
            r.f64(40, price)
            f.write(r.b)

    tinting = [c for c in codes if c != "TW"]

    def product(p):
        number = lambda code: numbers[p["file"], code]
        r = Rec(DEF_REC)
        r.text(0, 10, p["code"])
        r.i16(10, 0 if p["by_weight"] else 1)
        r.i16(12, number("TW"))
        # The white bases, then in the entry after them the clear base's
        # paste (the transparent base's optics, for an outside check).
        for b, code in enumerate(p["bases"] + [p["clear"]]):
            r.i16(14 + 2 * b, number("BASE " + code))
        r.i16(34, len(p["bases"]))
        for i, code in enumerate(tinting):
            r.i16(36 + 2 * i, number(code))
        r.i16(216, len(tinting))
        for i, sname in enumerate(p["sizes"]):
            r.text(218 + 11 * i, 11, sname)
        # Cans of the white bases and of the transparent base after them.
        for b, code in enumerate(p["bases"] + [p["clear"]]):
            for c, sname in enumerate(p["sizes"]):
                qty = size_quantity(sname)
                off = 284 + 96 * b + 16 * c
                nominal = int(round(qty * FILL[code]))
                r.i32(off, nominal)
                r.i32(off + 4, nominal)
                r.i32(off + 8, qty)
                r.i32(off + 12, qty)
                # The can's base price a litre (kilogram), as PRICES.DAT has it.
                r.f32(2790 + 24 * b + 4 * c, demo.base_litre_price(p["code"], code, c))
        r.f64(1484, 1.05)
        r.f64(2602, 1.0)
        r.text(2610, 40, p["file"])
        return bytes(r.b)

    blank = Rec(DEF_REC)
    blank.f64(2602, 1.0)
    blank = bytes(blank.b)
    defs = {(0, i): product(p) for i, p in enumerate(PRODUCTS)}
    with open(os.path.join(out, "DATI", "GRUPPI.DEF"), "wb") as f:
        for g in range(20):
            for p in range(20):
                f.write(defs.get((g, p), blank))

    with open(os.path.join(out, "DATI", "GRUPPI.LST"), "wb") as f:
        for g in range(20):
            r = Rec(LST_REC)
            if g == 0:
                r.text(0, 33, "DEMO")
                for i, p in enumerate(PRODUCTS):
                    r.text(33 + 33 * i, 33, p["name"])
            f.write(r.b)

    with open(os.path.join(out, "config.dat"), "wb") as f:
        f.write(b"[MATCHCALC]\r\nFILEDIR=DATI\r\nKSDIR=COLORFILE\r\nQUALITA_TEORICA=NO\r\n")


if __name__ == "__main__":
    table = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "tools", "colorants_ks.csv")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "data", "demo", "MCALC")
    for sub in ("DATI", "COLORFILE"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    build(table, out)
