#!/usr/bin/env python3
"""Builds the demo installation's colour data from colorants_ks.csv:

  DATABASE/PROD.DAT                 products with bases and can sizes
  DATABASE/<lang>/COLBASE.DAT       the colorants of both colour groups (CIELAB of a
                                    drawdown, density)
  DATABASE/<lang>/COLGROUP.INI      colour group names
  DATABASE/MARCHI.INI               trademark names
  DATABASE/PRICES.DAT               prices per litre (kilogram) of each base and can size
                                    and of each colorant, in twelve price lists
  UPDATE/COLORS/<card>.TXT          the colour cards' sources (code, name, 31 reflectances)
  UPDATE/FORMULAS/<product>.TXT     each product's formulas (a tab table)
  UPDATE/IMPORT/SAMPLES.TXT         the shop samples' source
  BIN/COLORS/<card>.BIN + .idx      colour cards: reference spectra
  BIN/<product>.BIN + .idx          each product's formulas with the card colour's spectrum
  BIN/BASES.DAT                     product and base pairs found in the archives
  BIN/SIMCARD.DAT                   a few card colours the instrument simulators read
  BIN/IMPORT/SAMPLES.BIN + .idx     the shop's measured samples: a card whose colours carry
                                    spectra (the colour search's references)
  ColorCards.cfg                    the colour cards' priorities
  BACKS/BMP130.BMP, BMP131.BMP      the arrows of the hue buttons
  TINTAVO/CARDS.DAT                 the card colours of the first product with their
                                    formulas, for the outside matching program's stand-in

The archives in BIN are what the program's data update builds from the
sources in UPDATE (so a rebuild from the configuration page gives them back):
a card record holds the colour alone, a product record the card colour with
that product's formula.

Every spectrum is computed from its formula with the two-constant
Kubelka-Munk model: the mixture's K and S are the concentration-weighted sums
over the base's white, its binder and the colorants (concentration = volume
of colorant per volume of base), R-infinity follows from K/S, and the
Saunderson correction (k1 0.04, k2 0.6) gives the measured reflectance.
CIELAB is D65 / 10 degrees from the same weighting table the colour library
uses, so that a spectrum read back gives the stored L*, a*, b*.

A card's colour is its formula in the first product. The other products
make the same colour in their own bases: each of their formulas is within
DE_MAX (CIELAB) of its card by this model (see matched_formula). A weight
product's grams turn into volumes by the colorant's density and the base's
(base_density, which the matching calculator's base pastes carry too).

Usage: make_demo_data.py [demo folder]   (default: ../demo beside this script)
The output is the same on every run.
"""
import csv
import math
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WL = list(range(400, 701, 10))
K1, K2 = 0.04, 0.6

# D65 / 10-degree weighting factors, 400 to 700 nm in 10 nm steps.
WEIGHTS = [
    (0.13605, 0.01425, 0.61259), (0.66706, 0.0693, 3.06673), (1.6447, 0.17211, 7.82136),
    (2.34813, 0.28876, 11.59142), (3.46344, 0.56054, 17.7577), (3.73381, 0.90147, 20.09225),
    (3.06568, 1.3001, 17.70042), (1.93394, 1.83112, 13.02743), (0.80327, 2.53054, 7.70439),
    (0.15174, 3.17616, 3.88989), (0.03577, 4.33748, 2.05673), (0.34798, 5.62988, 1.03931),
    (1.0617, 6.87175, 0.54754), (2.19236, 8.11314, 0.28274), (3.38656, 8.64616, 0.12313),
    (4.74526, 8.88326, 0.03583), (6.07042, 8.58484, 0), (7.28632, 7.92399, 0),
    (8.36277, 7.16467, 0), (8.5392, 5.93507, 0), (8.7089, 5.1006, 0), (7.94808, 4.07238, 0),
    (6.46445, 3.00537, 0), (4.64236, 2.0326, 0), (3.10966, 1.29545, 0), (1.84833, 0.74126, 0),
    (1.05363, 0.41634, 0), (0.57583, 0.22523, 0), (0.2756, 0.10714, 0), (0.11943, 0.04621, 0),
    (0.05918, 0.02281, 0),
]
XN, YN, ZN = 94.80362537764351, 100.0, 107.3111782477341

# A clear binder: a little absorption and scattering of its own. The clear
# (transparent) bases have a binder that barely scatters, so that a strong
# colour made in them keeps its chroma.
BINDER_K = [0.004] * 31
BINDER_S = [0.08] * 31
CLEAR_K, CLEAR_S = 0.0005, 0.002

# Bases by tint strength: titanium white content (volume fraction of the
# white's full strength) and the part of the can the base fills, leaving the
# rest for the colorants: pastel, medium and deep white bases, and the clear
# bases C and T.
BASE_WHITE = {"P": 1.0, "M": 0.65, "D": 0.3, "C": 0.0, "W": 0.8, "T": 0.0}
BASE_FILL = {"P": 0.95, "M": 0.93, "D": 0.90, "C": 0.85, "W": 0.94, "T": 0.85}
CLEAR_BASES = ("C", "T")


def base_binder(code):
    """K and S of a base's binder, per unit volume."""
    return (CLEAR_K, CLEAR_S) if code in CLEAR_BASES else (BINDER_K[0], BINDER_S[0])


def base_density(code):
    """A base's density (kg/L): the binder's 1.25 and its share of titanium
    white. The one figure for the base wherever a weight turns into a volume:
    a weight product's formulas here, the calculator's base pastes."""
    return 1.25 + 0.3 * BASE_WHITE[code]

ITALIAN = {
    "TW": "Bianco titanio", "BK": "Nero carbonio", "YO": "Ossido giallo", "RO": "Ossido rosso",
    "BO": "Ossido marrone", "HY": "Giallo hansa", "YB": "Giallo bismuto", "OR": "Arancio perinone",
    "RN": "Rosso naftolo", "MG": "Magenta chinacridone", "VI": "Violetto diossazina",
    "BU": "Blu oltremare", "BL": "Blu ftalo", "GR": "Verde ftalo", "GO": "Verde ossido di cromo",
    "UM": "Terra d'ombra naturale",
}

# Products: code, description, flags, sizes, group, unit text, trademark,
# bases (BASE_WHITE).
PRODUCTS = [
    dict(code="INTMATT", vc="IM100", descr="Interior matt emulsion", flags="", sizes=["1", "2.5", "5", "10", "14"],
         group=1, um="L", trademark="TSR", category="Interior", bases=["P", "M", "D", "C"]),
    dict(code="EXTACRYL", vc="EA200", descr="Exterior acrylic masonry paint", flags="R", sizes=["1", "4", "10", "15", ""],
         group=1, um="L", trademark="TSR", category="Exterior", bases=["P", "D", "C"]),
    dict(code="ENAMEL", vc="EN300", descr="Alkyd gloss enamel", flags="W", sizes=["0.75", "2.5", "5", "", ""],
         group=2, um="KG", trademark="NRD", category="Wood and metal", bases=["W", "T"]),
]
UNIT, FRACTION = 1.0, 100.0  # quantities in hundredths of a cc (or gram)

# Prices. The engine reads a price per 1,000 size units: per litre of a base
# (per kilogram of a weight product) and per litre of a colorant. Larger cans
# cost a little less a litre; the twelve price lists are shares of the first.
BASE_PRICE = {"INTMATT": 6.50, "EXTACRYL": 8.90, "ENAMEL": 14.00}
BASE_FACTOR = {"P": 1.0, "M": 1.0, "D": 1.04, "C": 1.08, "W": 1.0, "T": 1.06}
SIZE_FACTOR = [1.0, 0.96, 0.92, 0.88, 0.85]
PRICE_LISTS = [("Retail", 1.0), ("Trade", 0.85), ("Contract", 0.80), ("Painters", 0.88), ("Wholesale", 0.75),
               ("Promotion", 0.90), ("Export", 0.82), ("Staff", 0.70), ("Public sector", 0.78),
               ("Key accounts", 0.77), ("Spring offer", 0.92), ("Clearance", 0.65)]
# Colorants a litre, by pigment: organic pigments cost the most. The solvent
# line (colour group 2) costs 15 % more. The matching calculator's colour file
# takes the same prices.
COLORANT_PRICE = {"TW": 18.0, "BK": 22.0, "YO": 20.0, "RO": 20.0, "BO": 21.0, "HY": 58.0, "YB": 74.0,
                  "OR": 66.0, "RN": 60.0, "MG": 78.0, "VI": 84.0, "BU": 32.0, "BL": 48.0, "GR": 50.0,
                  "GO": 36.0, "UM": 24.0}
SOLVENT_PRICE_FACTOR = 1.15


def base_litre_price(product, base, size_index):
    return round(BASE_PRICE[product] * BASE_FACTOR[base] * SIZE_FACTOR[size_index], 2)

# Colour group 2 (wood and metal, solvent-borne) has its own colorant line:
# the same pigments in an alkyd vehicle, coded with this prefix, with the
# same K and S and density.
SOLVENT_PREFIX = "S"
SOLVENT_NAME = {"En": "%s (alkyd)", "I": "%s (alchidico)"}


def group_code(code, group):
    return SOLVENT_PREFIX + code if group == 2 else code

# Colorant groups of COLGROUP.INI: the colorants the formula list preselects.
# The list opens on the first: every colorant of both colorant lines, so a
# sample of any colour, on any product, can be matched as the page opens.
ALL_COLORANTS = ["TW", "BK", "YO", "RO", "BO", "UM", "HY", "YB", "OR", "RN", "MG", "VI", "BU", "BL", "GR", "GO"]
ALL_COLORANTS += [SOLVENT_PREFIX + c for c in ALL_COLORANTS]
COLORANT_GROUPS = {
    "En": [("All colorants", ALL_COLORANTS),
           ("Earth tones", ["TW", "BK", "YO", "RO", "BO", "UM"]),
           ("Bright colours", ["TW", "HY", "YB", "OR", "RN", "MG", "VI", "BU", "BL", "GR"])],
    "I": [("Tutti i coloranti", ALL_COLORANTS),
          ("Terre", ["TW", "BK", "YO", "RO", "BO", "UM"]),
          ("Colori vivaci", ["TW", "HY", "YB", "OR", "RN", "MG", "VI", "BU", "BL", "GR"])],
}

CARDS = [("CLASSIC", "Classic Collection"), ("TRENDS", "Trends 2027"), ("HERITAGE", "Heritage Earth Tones")]

ADJ = ["Morning", "Quiet", "Soft", "Warm", "Cool", "Deep", "Misty", "Bright", "Old", "Silent", "Golden", "Dusty",
       "Velvet", "Summer", "Winter", "Autumn", "Spring", "Royal", "Wild", "Pale", "Rustic", "Coastal", "Urban",
       "Alpine", "Desert", "Forest", "Harbour", "Lunar", "Amber", "Stone"]
NOUN = ["Mist", "Meadow", "Clay", "Sky", "Harbour", "Linen", "Sand", "Fern", "Slate", "Rose", "Lagoon", "Ember",
        "Cedar", "Pebble", "Orchid", "Willow", "Ochre", "Canyon", "Lake", "Dune", "Moss", "Plum", "Coral", "Flint",
        "Heather", "Saffron", "Birch", "Copper", "Indigo", "Pearl"]


def load_colorants(path):
    out = []
    with open(path, newline="") as f:
        r = csv.reader(f)
        head = next(r)
        assert head[:3] == ["code", "name", "density"] and len(head) == 3 + 62
        for row in r:
            out.append(dict(code=row[0], name=row[1], density=float(row[2]),
                            K=[float(v) for v in row[3:34]], S=[float(v) for v in row[34:65]]))
    return out


def reflectance(base, parts, col):
    """base: the base's code; parts: [(colorant code, concentration)].
    Returns 31 reflectances in percent."""
    tw = col["TW"]
    white = BASE_WHITE[base]
    bk, bs = base_binder(base)
    out = []
    for i in range(31):
        k = bk + white * tw["K"][i]
        s = bs + white * tw["S"][i]
        for code, c in parts:
            k += c * col[code]["K"][i]
            s += c * col[code]["S"][i]
        ks = k / s
        rinf = 1.0 + ks - math.sqrt(ks * ks + 2.0 * ks)
        r = K1 + (1.0 - K1) * (1.0 - K2) * rinf / (1.0 - K2 * rinf)
        out.append(round(100.0 * r, 4))
    return out


def lab_of(refl):
    x = sum(v * w[0] * 0.01 for v, w in zip(refl, WEIGHTS))
    y = sum(v * w[1] * 0.01 for v, w in zip(refl, WEIGHTS))
    z = sum(v * w[2] * 0.01 for v, w in zip(refl, WEIGHTS))

    def f(t):
        return t ** (1.0 / 3.0) if t > 216.0 / 24389.0 else (24389.0 / 27.0 * t + 16.0) / 116.0

    fx, fy, fz = f(x / XN), f(y / YN), f(z / ZN)
    L = 116.0 * fy - 16.0 if y / YN > 216.0 / 24389.0 else 24389.0 / 27.0 * y / YN
    return L, 500.0 * (fx - fy), 200.0 * (fy - fz)


def lch_of(lab):
    L, a, b = lab
    h = math.degrees(math.atan2(b, a))
    if h < 0:
        h += 360.0
    return L, math.hypot(a, b), h


# ----- binary archive -------------------------------------------------------

def text_field(s, size):
    b = s.encode("cp1252")[: size - 1]
    return b + b"\0" * (size - len(b))


def spectre_block(refl):
    n = len(refl) - 1
    size = 8 * n + 32
    data = struct.pack("<iiii", size, 400, 400 + 10 * n, 10) + struct.pack("<%dd" % len(refl), *refl)
    return data + b"\0" * (size - len(data))


def color_record(rec):
    extra = spectre_block(rec["refl"]) if rec.get("refl") else b""
    dyes = rec["dyes"] + [("", 0)] * (5 - len(rec["dyes"]))
    out = struct.pack("<II", 384, 1)
    out += struct.pack("<3d", *rec["lab"]) + struct.pack("<3d", *rec["lch"])
    out += text_field(rec["code"], 32) + text_field(rec["name"], 64) + text_field(rec["base"], 32)
    out += b"".join(text_field(d, 32) for d, _ in dyes)
    out += struct.pack("<5I", *[q for _, q in dyes])
    out += text_field(rec["unit"], 8)
    out += struct.pack("<III", rec.get("qty", 1000), 1 if extra else 0, len(extra))
    assert len(out) == 384
    return out + extra


def write_archive(path, name, records):
    head = struct.pack("<IIQ", 80, len(records), 0) + text_field(name, 64)
    body = bytearray(head)
    entries = []
    for rec in records:
        entries.append((len(body), rec["code"]))
        body += color_record(rec)
    with open(path, "wb") as f:
        f.write(body)
    # Index: sorted by code without regard to case, the first of a code kept.
    seen = set()
    idx = []
    for off, code in sorted(entries, key=lambda e: text_field(e[1], 32).rstrip(b"\0").lower()):
        key = code.encode("cp1252").lower()
        if key in seen:
            continue
        seen.add(key)
        idx.append(struct.pack("<I", off) + text_field(code, 32))
    with open(os.path.splitext(path)[0] + ".idx", "wb") as f:
        f.write(struct.pack("<IIIQ", 20, len(idx), 32, 0) + b"".join(idx))


# ----- colours --------------------------------------------------------------

def pick_base(product, total):
    """Base by the colorant load: more colorant, less white."""
    order = sorted(product["bases"], key=lambda b: -BASE_WHITE[b])
    steps = [0.015, 0.05, 0.10]
    for i, code in enumerate(order):
        if i == len(order) - 1 or total < steps[min(i, len(steps) - 1)]:
            return code
    return order[-1]


def card_recipes(rng, card, col):
    chromatic = [c for c in col if c not in ("TW", "BK")]
    recipes = []
    if card == "CLASSIC":
        levels = [0.0005, 0.001, 0.002, 0.004, 0.008, 0.016, 0.03, 0.06]
        for code in chromatic:
            for lv in levels:
                for shade in (0.0, 0.0004, 0.002):
                    parts = [(code, lv)] + ([("BK", shade)] if shade else [])
                    recipes.append(parts)
    elif card == "TRENDS":
        while len(recipes) < 200:
            a, b = rng.sample(chromatic, 2)
            parts = [(a, rng.choice([0.001, 0.003, 0.008, 0.02, 0.05])), (b, rng.choice([0.0005, 0.002, 0.006]))]
            if rng.random() < 0.4:
                parts.append(("BK", rng.choice([0.0002, 0.0008, 0.003])))
            recipes.append(parts)
    else:
        earth = ["YO", "RO", "BO", "UM", "GO"]
        while len(recipes) < 150:
            a, b = rng.sample(earth, 2)
            parts = [(a, rng.choice([0.004, 0.01, 0.025, 0.06, 0.1])), (b, rng.choice([0.002, 0.006, 0.015]))]
            if rng.random() < 0.5:
                parts.append(("BK", rng.choice([0.0005, 0.002, 0.006])))
            recipes.append(parts)
    return recipes


def units_per_conc(product, base, code, col):
    """Formula units (per litre or kilogram of base) of one unit of
    concentration of a colorant: a weight product weighs the colorant and
    its base, by their densities."""
    if "W" in product["flags"]:
        return 1000.0 / base_density(base) * col[code]["density"] * FRACTION / UNIT
    return 1000.0 * FRACTION / UNIT


def product_formula(product, parts, col):
    """Quantities for one litre (or kilogram) of the product, and the
    concentrations that those rounded quantities stand for."""
    total = sum(c for _, c in parts)
    base = pick_base(product, total)
    dyes, conc = [], []
    for code, c in parts:
        per = units_per_conc(product, base, code, col)
        q = max(1, int(round(c * per)))
        dyes.append((code, q))
        conc.append((code, q / per))
    return base, dyes, conc


def make_records(product, card_code, recipes, col, names):
    recs = []
    for n, parts in enumerate(recipes):
        base, dyes, conc = product_formula(product, parts, col)
        refl = reflectance(base, conc, col)
        lab = lab_of(refl)
        recs.append(dict(code=card_code(n), name=names[n], base=base, dyes=dyes, refl=refl, lab=lab,
                         lch=lch_of(lab), unit=product["um"]))
    return recs


# ----- the cards' formulas in the other products -----------------------------
#
# A card's colour is the first product's formula. Another product ships the
# card recipe as it stands when, in the base its load picks, it gives the
# card's colour; otherwise (a base with another share of white, a clear base
# with another binder, a weight product) a formula matched to the card's
# spectrum: the recipe's colorants with the white and the black beside them,
# fitted in each of the product's bases, the one with the least colorant that
# comes within FIT_DE of the card taken. No shipped formula is further than
# DE_MAX from its card.

KEEP_DE = 0.3
FIT_DE = 0.3
DE_MAX = 1.0


def delta_e(r1, r2):
    return math.dist(lab_of(r1), lab_of(r2))


def ks_of(refl):
    """K/S at each wavelength of a reflectance (percent), through the
    Saunderson correction and Kubelka-Munk."""
    out = []
    for v in refl:
        r = min(max(v / 100.0, K1 + 1e-6), 0.999)
        rinf = (r - K1) / ((1.0 - K1) * (1.0 - K2) + K2 * (r - K1))
        rinf = min(max(rinf, 1e-6), 0.999999)
        out.append((1.0 - rinf) ** 2 / (2.0 * rinf))
    return out


def solve(a, b):
    """Least squares a x = b by the normal equations (a: rows of n)."""
    n = len(a[0])
    m = [[sum(r[i] * r[j] for r in a) for j in range(n)] + [sum(r[i] * y for r, y in zip(a, b))] for i in range(n)]
    for i in range(n):
        piv = max(range(i, n), key=lambda k: abs(m[k][i]))
        if abs(m[piv][i]) < 1e-30:
            return None
        m[i], m[piv] = m[piv], m[i]
        for k in range(n):
            if k != i:
                f = m[k][i] / m[i][i]
                m[k] = [x - f * y for x, y in zip(m[k], m[i])]
    return [m[i][n] / m[i][i] for i in range(n)]


def ks_start(base, codes, target, col):
    """Concentrations whose mixture has the target's K/S, by least squares
    over the spectrum, none negative (the best subset of the colorants)."""
    t = ks_of(target)
    bk, bs = base_binder(base)
    white = BASE_WHITE[base]
    kb = [bk + white * col["TW"]["K"][i] for i in range(31)]
    sb = [bs + white * col["TW"]["S"][i] for i in range(31)]
    # Each wavelength weighs by its share of the colour-matching functions.
    g = [sum(w) / (sb[i] + 1.0) for i, w in enumerate(WEIGHTS)]
    best, best_res = None, None
    for mask in range(1, 1 << len(codes)):
        sub = [c for j, c in enumerate(codes) if mask >> j & 1]
        a = [[(col[c]["K"][i] - t[i] * col[c]["S"][i]) * g[i] for c in sub] for i in range(31)]
        b = [(t[i] * sb[i] - kb[i]) * g[i] for i in range(31)]
        x = solve(a, b)
        if x is None or min(x) < 0:
            continue
        res = sum((sum(r[j] * x[j] for j in range(len(sub))) - y) ** 2 for r, y in zip(a, b))
        if best_res is None or res < best_res:
            best, best_res = dict(zip(sub, x)), res
    return {c: (best or {}).get(c, 0.0) for c in codes}


def refine(base, conc, target, col):
    """Damped Gauss-Newton on CIELAB from a start, none negative."""
    goal = lab_of(target)
    codes = list(conc)
    x = dict(conc)
    lam = 1e-3

    def err(v):
        lab = lab_of(reflectance(base, list(v.items()), col))
        return [p - q for p, q in zip(lab, goal)]

    e = err(x)
    for _ in range(40):
        cost = sum(v * v for v in e)
        if cost < 1e-6:
            break
        jac = []
        for c in codes:
            h = max(abs(x[c]) * 1e-4, 1e-8)
            y = dict(x)
            y[c] += h
            jac.append([(p - q) / h for p, q in zip(err(y), e)])
        # Step d minimising |J d + e|^2 + lam |d / s|^2, s the colorant's size.
        s = [max(x[c], 1e-5) for c in codes]
        n = len(codes)
        a = [[jac[j][k] for j in range(n)] for k in range(3)] + \
            [[(lam ** 0.5 / s[j]) if j == i else 0.0 for j in range(n)] for i in range(n)]
        b = [-v for v in e] + [0.0] * n
        d = solve(a, b)
        if d is None:
            break
        y = {c: max(0.0, x[c] + d[j]) for j, c in enumerate(codes)}
        ey = err(y)
        if sum(v * v for v in ey) < cost:
            x, e, lam = y, ey, lam * 0.3
        else:
            lam *= 10.0
            if lam > 1e6:
                break
    return x


def rounded(product, base, conc, target, col):
    """The formula of concentrations in whole units, each unit moved up or
    down while that brings the colour nearer the card."""
    per = {c: units_per_conc(product, base, c, col) for c in conc}
    q = {c: int(round(v * per[c])) for c, v in conc.items()}

    def de_of(qq):
        return delta_e(reflectance(base, [(c, n / per[c]) for c, n in qq.items() if n > 0], col), target)

    de = de_of(q)
    moved = True
    while moved and de > 0.01:
        moved = False
        for c in q:
            for step in (1, -1):
                if q[c] + step < 0:
                    continue
                trial = dict(q)
                trial[c] += step
                d = de_of(trial)
                if d < de - 1e-9:
                    q, de, moved = trial, d, True
    dyes = [(c, n) for c, n in q.items() if n > 0]
    return dyes, de, sum(n / per[c] for c, n in dyes)


def matched_formula(product, parts, target, col):
    """Base and colorants of a product that make a card colour."""
    base, dyes, conc = product_formula(product, parts, col)
    if delta_e(reflectance(base, conc, col), target) <= KEEP_DE:
        return base, dyes
    white, black = group_code("TW", product["group"]), group_code("BK", product["group"])
    codes = [c for c, _ in parts]
    codes += [c for c in [black] if c not in codes]
    fits = []
    # White is added only where the product's bases cannot make the colour
    # without it: a shop tints a lighter base before it whitens a deeper one.
    for extra in ([], [white]):
        for b in product["bases"]:
            start = ks_start(b, codes + extra, target, col)
            fit = refine(b, start, target, col)
            dyes, de, load = rounded(product, b, fit, target, col)
            fits.append((de > FIT_DE, bool(extra), load if de <= FIT_DE else de, b, dyes, de))
        if min(fits)[0] is False:
            break
    base, dyes, de = min(fits)[3:]
    assert de <= DE_MAX, (product["code"], parts, de)
    return base, dyes


def card_colour(rec):
    """A colour table's record: the colour and its spectrum, no formula."""
    return dict(rec, base="", dyes=[], unit="", qty=0)


def write_colour_table(path, title, recs):
    """The source of a colour archive: code, name and 31 reflectances."""
    # The name first: the heading is read only up to its version and kind.
    lines = ["NAME=" + title, "VERSION=1", "DATA=SPECTRE31", "START"]
    lines += ["\t".join([r["code"], r["name"]] + ["%.4f" % v for v in r["refl"]]) for r in recs]
    write_lines(path, lines + ["END"])


def write_formula_table(path, product, recs):
    """The source of a product archive: a tab table of formulas for one
    litre (kilogram), whose codes take their colour from the cards."""
    weight = "W" in product["flags"]
    lines = ["FORMAT=TAB", "R=1 " + product["um"]]
    for r in recs:
        row = [r["code"], r["base"]]
        for code, q in r["dyes"] + [("", 0)] * (5 - len(r["dyes"])):
            # A weight product's table gives grams; a volume product's the
            # units of its records.
            row += [code, ("%.2f" % (q * UNIT / FRACTION) if weight else "%d" % q) if code else ""]
        row += ["", "", r["name"]]
        lines.append("\t".join(row))
    write_lines(path, lines)


def write_lines(path, lines):
    with open(path, "wb") as f:
        for line in lines:
            f.write(line.encode("cp1252") + b"\r\n")


def main(demo):
    col_list = load_colorants(os.path.join(HERE, "colorants_ks.csv"))
    col = {c["code"]: c for c in col_list}
    # Every colorant of both groups, for the formulas' look-ups.
    col_all = dict(col)
    col_all.update({group_code(c["code"], 2): c for c in col_list})
    db = os.path.join(demo, "DATABASE")
    bin_dir = os.path.join(demo, "BIN")
    os.makedirs(os.path.join(bin_dir, "COLORS"), exist_ok=True)
    os.makedirs(db, exist_ok=True)

    # Products.
    head = ("COD\tCOD_VC\tDESCR\tFLAGS\tCONFEZIONI\t\t\t\t\tfiller\t\t\t\t\tFORMULAZIONE\t\t\t\t\tGRUPPO\tUM_DESCR"
            "\tUM\tFRAZIONE\tFILE\tPOSIZ_COLORANTI\tCOL_PERC\tCATEGORIA\tMARCHIO")
    lines = [head]
    for n, p in enumerate(PRODUCTS):
        # FORMULAZIONE 1 and 2: the demo calculator's group (0) and product.
        row = [p["code"], p["vc"], p["descr"], p["flags"]] + p["sizes"] + [""] * 5 + ["0", str(n)] + [""] * 3
        row += [str(p["group"]), p["um"], "%g" % UNIT, "%g" % FRACTION, "", "", "0", p["category"], p["trademark"]]
        assert len(row) == 28
        lines.append("\t".join(row))
    write_lines(os.path.join(db, "PROD.DAT"), lines)
    write_lines(os.path.join(db, "MARCHI.INI"), ["[Descr]", "TSR=Tessora Coatings", "NRD=Nordlys Finishes"])

    # Prices: every base and can size of each product, then the colorants.
    def price_row(first, price):
        return first + ["%.2f" % (price * f) for _, f in PRICE_LISTS]

    lines = ["\t".join(n for n, _ in PRICE_LISTS)]
    for group in (1, 2):
        for p in (q for q in PRODUCTS if q["group"] == group):
            for base in p["bases"]:
                for i, size in enumerate(s for s in p["sizes"] if s):
                    litre = base_litre_price(p["code"], base, i)
                    lines.append("\t".join(price_row([p["code"], base, "%d" % round(float(size) * 1000), str(group)],
                                                     litre)))
        for c in col_list:
            litre = COLORANT_PRICE[c["code"]] * (SOLVENT_PRICE_FACTOR if group == 2 else 1.0)
            lines.append("\t".join(price_row(["", group_code(c["code"], group), "0", str(group)], litre)))
    write_lines(os.path.join(db, "PRICES.DAT"), lines)

    # Colorants: CIELAB of a drawdown of the colorant with a little white.
    for lang, groups in (("En", ["Decorative paints", "Wood and metal"]),
                         ("I", ["Pitture decorative", "Legno e metallo"])):
        rows = ["COD\tDESCR\tL\tA\tB\tFLAGS\tDENS\tGRUPPO\tTESTO"]
        for group in (1, 2):
            for c in col_list:
                # The white alone (the pastel base), a colorant in the deep base.
                parts = [] if c["code"] == "TW" else [(c["code"], 1.0)]
                L, a, b = lab_of(reflectance("P" if c["code"] == "TW" else "D", parts, col))
                name = c["name"] if lang == "En" else ITALIAN.get(c["code"], c["name"])
                if group == 2:
                    name = SOLVENT_NAME[lang] % name
                flags = "W" if c["code"] == "TW" else ""
                rows.append("\t".join([group_code(c["code"], group), name, "%d" % round(L * 100),
                                       "%d" % round(a * 100), "%d" % round(b * 100), flags,
                                       "%d" % round(c["density"] * 1000), str(group), ""]))
        os.makedirs(os.path.join(db, lang), exist_ok=True)
        write_lines(os.path.join(db, lang, "COLBASE.DAT"), rows)
        # The colour groups, then colorant groups: the colorants a formula
        # of that kind is matched with.
        lines = ["[COLGROUP]"] + ["%d=%s" % (i + 1, g) for i, g in enumerate(groups)]
        for title, codes in COLORANT_GROUPS[lang]:
            lines += ["", "[%s]" % title] + ["%d=%s" % (i + 1, c) for i, c in enumerate(codes)]
        write_lines(os.path.join(db, lang, "COLGROUP.INI"), lines)

    # Colour cards and product archives.
    rng = random.Random(20261217)
    product_recs = {p["code"]: [] for p in PRODUCTS}
    first_recs = []
    update = os.path.join(demo, "UPDATE")
    for sub in ("COLORS", "IMPORT", "FORMULAS"):
        os.makedirs(os.path.join(update, sub), exist_ok=True)
    for card, title in CARDS:
        recipes = card_recipes(rng, card, col)
        names, used = [], set()
        for _ in recipes:
            while True:
                nm = "%s %s" % (rng.choice(ADJ), rng.choice(NOUN))
                if nm not in used:
                    break
                nm = None
            used.add(nm)
            names.append(nm)
        prefix = {"CLASSIC": "", "TRENDS": "T", "HERITAGE": "H-"}[card]
        start = {"CLASSIC": 1001, "TRENDS": 1, "HERITAGE": 101}[card]
        width = {"CLASSIC": 4, "TRENDS": 3, "HERITAGE": 3}[card]

        def code(n, prefix=prefix, start=start, width=width):
            return "%s%0*d" % (prefix, width, start + n)

        # The card holds the reference: the colour of the formula in the
        # first product, kept with that formula for the simulators and the
        # outside matcher's stand-in.
        made = make_records(PRODUCTS[0], code, recipes, col, names)
        first_recs += made
        card_recs = [card_colour(r) for r in made]
        write_archive(os.path.join(bin_dir, "COLORS", card + ".BIN"), title, card_recs)
        write_colour_table(os.path.join(update, "COLORS", card + ".TXT"), title, card_recs)
        if card == "CLASSIC":
            sim_rows = ["%s\t%s\t%s" % (r["code"], r["name"], ";".join("%.2f" % v for v in r["refl"]))
                        for r in card_recs[:8]]
        for p in PRODUCTS:
            for ref, parts in zip(card_recs, recipes):
                own = [(group_code(c, p["group"]), q) for c, q in parts]
                base, dyes = matched_formula(p, own, ref["refl"], col_all)
                # A product record is the card's colour with this product's formula.
                product_recs[p["code"]].append(dict(ref, base=base, dyes=dyes, unit=p["um"], qty=1000))

    bases = []
    for p in PRODUCTS:
        write_archive(os.path.join(bin_dir, p["code"] + ".BIN"), p["code"], product_recs[p["code"]])
        write_formula_table(os.path.join(update, "FORMULAS", p["code"] + ".TXT"), p, product_recs[p["code"]])
        for r in product_recs[p["code"]]:
            e = "%s\t%s" % (p["code"], r["base"])
            if e.lower() not in [b.lower() for b in bases]:
                bases.append(e)
    write_lines(os.path.join(bin_dir, "BASES.DAT"), bases)
    # Code, name and 31 reflectances (400 to 700 nm) a line.
    write_lines(os.path.join(bin_dir, "SIMCARD.DAT"), sim_rows)
    # Code, base, the colorants as code:cc per litre, 31 reflectances.
    tintavo = os.path.join(demo, "TINTAVO")
    os.makedirs(tintavo, exist_ok=True)
    rows = []
    for r in first_recs:
        dyes = " ".join("%s:%g" % (c, q * UNIT / FRACTION) for c, q in r["dyes"])
        rows.append("%s\t%s\t%s\t%s" % (r["code"], r["base"], dyes, ";".join("%.2f" % v for v in r["refl"])))
    write_lines(os.path.join(tintavo, "CARDS.DAT"), rows)

    # The shop's measured samples: colours near the cards', with their
    # spectra, and two entered by hand without one.
    srng = random.Random(20261218)
    samples = []
    chromatic = [c for c in col if c not in ("TW", "BK")]
    for n in range(24):
        a, b = srng.sample(chromatic, 2)
        samples.append([(a, srng.choice([0.001, 0.004, 0.01, 0.03])), (b, srng.choice([0.0005, 0.002, 0.005]))])
    sample_names = ["Sample %d" % (n + 1) for n in range(len(samples))]
    recs = [card_colour(r) for r in
            make_records(PRODUCTS[0], lambda n: "S-%02d" % (n + 1), samples, col, sample_names)]
    os.makedirs(os.path.join(bin_dir, "IMPORT"), exist_ok=True)
    write_archive(os.path.join(bin_dir, "IMPORT", "SAMPLES.BIN"), "Shop samples", recs)
    write_colour_table(os.path.join(update, "IMPORT", "SAMPLES.TXT"), "Shop samples", recs)
    write_lines(os.path.join(demo, "ColorCards.cfg"),
                ["; Order of the colour cards on the colour choice page: lower first.", "[Priority]",
                 "Default=50", "CLASSIC=10", "TRENDS=20"])
    backs = os.path.join(demo, "BACKS")
    write_arrow(os.path.join(backs, "BMP130.BMP"), True)
    write_arrow(os.path.join(backs, "BMP131.BMP"), False)


def write_arrow(path, right):
    """A 16 x 16 black arrow on light grey, as a 24-bit bitmap."""
    w = h = 16
    rows = []
    for y in range(h - 1, -1, -1):
        row = b""
        for x in range(w):
            d = abs(y - 7.5)
            inside = (x >= 4 and x - 4 <= 8 - d * 1.1) if right else (x <= 11 and 11 - x <= 8 - d * 1.1)
            row += b"\x00\x00\x00" if inside and 2 <= y <= 13 else b"\xc0\xc0\xc0"
        rows.append(row + b"\0" * ((4 - len(row) % 4) % 4))
    pixels = b"".join(rows)
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(head) + len(pixels), 0, 0, 14 + len(head)) + head + pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "demo"))
