#!/usr/bin/env python3
"""Builds colorants_ks.csv: absorption (K) and scattering (S) spectra of the
demo colorant set, 400..700 nm in 10 nm steps, per unit volume fraction of
colorant in the dried film.

The spectra are shaped from absorption bands and edges so that each colorant
behaves like the pigment it is named after; the scale is chosen so that the
white at full strength has S about 20, and a few percent of a strong organic
colorant in a white base gives a deep tint. Run once; the CSV is the table the
card generator and the matching calculator read.
"""
import csv
import math
import os
import sys

WL = list(range(400, 701, 10))


def gauss(centre, width, height):
    return [height * math.exp(-0.5 * ((w - centre) / width) ** 2) for w in WL]


def edge(at, width, low, high, rising=False):
    # logistic step: high below `at` (absorbs short waves), low above;
    # `rising` turns it round.
    out = []
    for w in WL:
        t = 1.0 / (1.0 + math.exp((w - at) / width))
        v = low + (high - low) * (1.0 - t if rising else t)
        out.append(v)
    return out


def add(*parts):
    return [sum(p[i] for p in parts) for i in range(len(WL))]


def const(v):
    return [v] * len(WL)


def slope(v400, v700):
    return [v400 + (v700 - v400) * (w - 400) / 300.0 for w in WL]


# code, name, density g/ml, K, S. The organic colorants are opaque grades
# (some scattering of their own) whose absorption falls to almost nothing
# outside their bands, as the clean pigments do: that is what lets a
# tinting range reach strong reds, oranges, yellows, greens, blues and
# violets in a clear or deep base.
COLORANTS = [
    ("TW", "Titanium white", 2.05,
     add(edge(405, 5, 0.012, 4.0), const(0.004)), slope(24.0, 16.0)),
    ("BK", "Carbon black", 1.25,
     slope(420.0, 380.0), const(2.0)),
    ("YO", "Yellow oxide", 1.85,
     add(edge(520, 18, 2.0, 55.0), const(0.5)), slope(9.0, 6.0)),
    ("RO", "Red oxide", 1.95,
     add(edge(590, 16, 3.0, 80.0), const(1.0)), slope(10.0, 7.0)),
    ("BO", "Brown oxide", 1.90,
     add(edge(620, 40, 12.0, 90.0), const(2.0)), slope(8.0, 6.0)),
    ("HY", "Hansa yellow", 1.20,
     add(edge(481, 7, 0.03, 160.0), const(0.03)), const(3.0)),
    ("YB", "Bismuth yellow", 2.30,
     add(edge(495, 7, 0.03, 120.0), const(0.02)), slope(12.0, 9.0)),
    ("OR", "Perinone orange", 1.25,
     add(edge(555, 8, 0.04, 180.0), const(0.04)), const(4.0)),
    ("RN", "Naphthol red", 1.22,
     add(edge(582, 7, 0.04, 190.0), gauss(410, 18, -60.0), const(0.04)), const(2.2)),
    ("MG", "Quinacridone magenta", 1.18,
     add(gauss(545, 28, 220.0), gauss(400, 20, 25.0), const(0.1)), const(1.5)),
    ("VI", "Dioxazine violet", 1.15,
     add(gauss(570, 38, 420.0), gauss(640, 30, 120.0), const(0.2)), const(1.0)),
    ("BU", "Ultramarine blue", 1.70,
     add(gauss(600, 45, 70.0), const(0.15)), const(3.0)),
    ("BL", "Phthalo blue", 1.20,
     add(gauss(615, 40, 380.0), gauss(680, 35, 300.0), gauss(400, 20, 8.0),
         const(0.2)), const(0.8)),
    # A clean blue-shade green: little absorption at its 500 nm window, so
    # that light greens stay clean.
    ("GR", "Phthalo green", 1.22,
     add(gauss(650, 42, 420.0), edge(445, 9, 0.1, 160.0), const(0.1)), const(0.8)),
    ("GO", "Chrome oxide green", 2.40,
     add(gauss(440, 40, 40.0), gauss(640, 50, 45.0), const(3.0)), slope(7.0, 6.0)),
    ("UM", "Raw umber", 1.80,
     add(slope(120.0, 45.0), const(5.0)), slope(6.0, 5.0)),
]


def main(path):
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["code", "name", "density"] + ["K%d" % x for x in WL] +
                   ["S%d" % x for x in WL])
        for code, name, dens, k, s in COLORANTS:
            assert len(k) == 31 and len(s) == 31
            w.writerow([code, name, "%.2f" % dens] + ["%.4f" % v for v in k] +
                       ["%.4f" % v for v in s])


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "colorants_ks.csv"))
