#!/usr/bin/env python3
"""Writes the demo's stored measurements for the first data update:

  MEASURE.DAT   standards (type 0): colours of the Classic Collection card as
                the interior matt emulsion makes them
  SAMPLE.DAT    batches (type 1): the same formulas with one colorant short or
                over, as a dispenser or an operator might get them wrong

so that a correction against a standard has something real to correct, and
quality control shows batches that pass and batches that fail.

One line each, as CMeasure::ParseText reads it: id, type, date,
description, L*, a*, b*, first nm, last nm, step nm and the 31 reflectances
(400 to 700 nm) separated by ";". Spectra come from the Kubelka-Munk model of
make_demo_data.py, with the same colorants, so the standards match the card.

Usage: make_measure_data.py [demo folder]   (default: ../demo beside this script)
The output is the same on every run.
"""
import os
import random
import sys

import make_demo_data as demo

HERE = os.path.dirname(os.path.abspath(__file__))

# Card colours taken as standards (by their recipe: colorant, its level,
# the black that shades it), and the batches made from each: (colorant,
# factor on its quantity). A factor near 1 gives a batch that passes.
STANDARDS = [
    (("HY", 0.008, 0.0004), [("HY", 0.85), ("HY", 1.02)]),
    (("RO", 0.004, 0.002), [("RO", 1.5)]),
    (("BO", 0.016, 0.0004), [("BO", 0.88)]),
    (("GR", 0.004, 0.002), [("BK", 1.25)]),
    (("BL", 0.002, 0.0004), [("BL", 0.8), ("BL", 1.04)]),
]


def classic_card(col):
    """The Classic Collection as make_demo_data.py builds it: code, name and
    recipe of each colour."""
    rng = random.Random(20261217)
    recipes = demo.card_recipes(rng, "CLASSIC", col)
    names, used = [], set()
    for _ in recipes:
        while True:
            nm = "%s %s" % (rng.choice(demo.ADJ), rng.choice(demo.NOUN))
            if nm not in used:
                break
        used.add(nm)
        names.append(nm)
    return [("%04d" % (1001 + n), names[n], recipes[n]) for n in range(len(recipes))]


def line(n, kind, date, desc, refl):
    L, a, b = demo.lab_of(refl)
    values = ";".join("%.4f" % v for v in refl)
    return "\t".join([str(n), str(kind), date, desc, "%.3f" % L, "%.3f" % a, "%.3f" % b, "400", "700", "10", values])


def main(folder):
    col = {c["code"]: c for c in demo.load_colorants(os.path.join(HERE, "colorants_ks.csv"))}
    product = demo.PRODUCTS[0]
    card = classic_card(col)
    standards, batches = [], []
    for s, ((colorant, level, shade), faults) in enumerate(STANDARDS):
        code, name, recipe = next(c for c in card if c[2] == [(colorant, level), ("BK", shade)])
        base, _, conc = demo.product_formula(product, recipe, col)
        desc = "%s %s" % (code, name)
        standards.append(line(s + 1, 0, "2026-11-%02d 09:%02d:00" % (2 + s, 10 + s), desc, demo.reflectance(base, conc, col)))
        for k, (colorant, factor) in enumerate(faults):
            assert any(c == colorant for c, _ in conc), (code, colorant)
            wrong = [(c, q * factor if c == colorant else q) for c, q in conc]
            batches.append(line(len(batches) + 1, 1, "2026-11-%02d 15:%02d:00" % (9 + s, 20 + k),
                                "%s batch %d" % (desc, k + 1), demo.reflectance(base, wrong, col)))
    demo.write_lines(os.path.join(folder, "MEASURE.DAT"), standards)
    demo.write_lines(os.path.join(folder, "SAMPLE.DAT"), batches)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "demo"))
