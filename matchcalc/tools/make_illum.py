#!/usr/bin/env python3
"""Builds the calculator's illuminant weighting tables illum.dat (400-700 nm
by 20) and illum10.dat (by 10) from the CIE tables. The method is written in
make_illum.txt.

    make_illum.py [cie folder] [output folder]
"""
import csv
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
ILLUMINANTS = [("D65", "d65_5nm.csv"), ("A", "a_5nm.csv")]
# Observer 0 of the status record is the 10-degree observer (the one the
# main program's colour library uses); observer 1 the 2-degree one.
OBSERVERS = [("10DEG", "cie1964_10deg_1nm.csv"), ("2DEG", "cie1931_2deg_1nm.csv")]


def read_csv(path):
    out = {}
    with open(path, newline="") as f:
        rows = [r for r in csv.reader(f) if r and not r[0].startswith("#")]
    for r in rows[1:]:
        out[int(float(r[0]))] = [float(v) for v in r[1:]]
    return out


def spd_1nm(spd5):
    """Relative power at every nanometre, linear between the 5 nm points."""
    out = {}
    keys = sorted(spd5)
    for a, b in zip(keys, keys[1:]):
        for nm in range(a, b):
            t = (nm - a) / (b - a)
            out[nm] = spd5[a][0] * (1 - t) + spd5[b][0] * t
    out[keys[-1]] = spd5[keys[-1]][0]
    return out


def weights(spd, cmf, step):
    """Weights of a reflectance sampled every `step` nm from 400 to 700:
    the 1 nm products S(l) x(l) spread over the two neighbouring samples
    (linear interpolation of the reflectance between samples), what lies
    outside 400-700 given to the end samples."""
    grid = list(range(400, 701, step))
    w = [[0.0] * len(grid) for _ in range(3)]
    for nm in range(360, 831):
        if nm not in spd or nm not in cmf:
            continue
        p = [spd[nm] * c for c in cmf[nm]]
        if nm <= 400:
            parts = [(0, 1.0)]
        elif nm >= 700:
            parts = [(len(grid) - 1, 1.0)]
        else:
            i = (nm - 400) // step
            t = (nm - grid[i]) / step
            parts = [(i, 1.0 - t)] + ([(i + 1, t)] if t > 0 else [])
        for i, f in parts:
            for c in range(3):
                w[c][i] += f * p[c]
    k = 100.0 / sum(w[1])
    return [[v * k for v in row] for row in w]


def write(path, step, cie):
    lines = ["%d ILLUMINANTS" % len(ILLUMINANTS)]
    cmfs = [(name, read_csv(os.path.join(cie, f))) for name, f in OBSERVERS]
    for ill, f in ILLUMINANTS:
        spd = spd_1nm(read_csv(os.path.join(cie, f)))
        for o, (obs, cmf) in enumerate(cmfs):
            # The name and two words before the first observer's tables,
            # three words before the second's.
            lines.append("%s %s OBSERVER" % (ill, obs))
            for row in weights(spd, cmf, step):
                lines.append(" ".join("%.6f" % v for v in row))
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    cie = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "data", "cie")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "data", "demo", "MCALC")
    write(os.path.join(out, "illum.dat"), 20, cie)
    write(os.path.join(out, "illum10.dat"), 10, cie)
