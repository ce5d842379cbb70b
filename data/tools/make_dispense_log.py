#!/usr/bin/env python3
"""Writes a DISPENSE.LOG of the twelve months before a day into a work folder.

The log is what a year of dispensing in the demo shop leaves: colorants in
thousandths of a cc and bases per day, colours and cans in total. The same
day gives the same log. An existing DISPENSE.LOG is left alone unless
--force is given.

    make_dispense_log.py WORK_FOLDER [--today YYYYMMDD] [--force]
"""
import datetime
import os
import random
import struct
import sys

COLORANTS = ["TW", "BK", "YO", "RO", "BO", "HY", "YB", "OR", "RN", "MG", "VI", "BU", "BL", "GR", "GO", "UM"]
BASES = [("INTMATT", "P", [1, 2.5, 5, 10, 14]), ("INTMATT", "M", [1, 2.5, 5]), ("INTMATT", "D", [1, 2.5, 5, 10]),
         ("EXTACRYL", "P", [1, 4, 10, 15]), ("EXTACRYL", "D", [4, 10, 15]), ("ENAMEL", "W", [0.75, 2.5])]
COLOURS = ["SUNNY HALL", "MISTY BLUE", "TERRACOTTA", "RAL 1015", "RAL 9010", "RAL 7035", "NCS S 1020-Y", "OLIVE GROVE",
           "SAGE", "BRICK RED", "SAND", "STORM GREY"]


def record(date, kind, name, quantity):
    raw = name.encode("cp1252")[:32]
    return struct.pack("<II32sI", date, kind, raw.ljust(32, b"\0"), quantity)


def build(today):
    rnd = random.Random(today.toordinal())
    totals = {}

    def add(date, kind, name, q):
        key = (date, kind, name)
        totals[key] = totals.get(key, 0) + q

    start = today.replace(year=today.year - 1)
    day = start
    while day <= today:
        if day.weekday() < 6:  # closed on Sundays
            ymd = day.year * 10000 + day.month * 100 + day.day
            for _ in range(rnd.randint(2, 9)):
                code, base, sizes = rnd.choice(BASES)
                size = rnd.choice(sizes)
                can = int(size * 1000)
                add(ymd, 4, f"{code};{base}", can)
                add(0, 2, rnd.choice(COLOURS), can)
                add(0, 3, f"{size:g} {'KG' if code == 'ENAMEL' else 'L'}", 1)
                for colorant in rnd.sample(COLORANTS, rnd.randint(1, 4)):
                    add(ymd, 1, colorant, int(rnd.uniform(0.5, 60) * size * 1000))
        day += datetime.timedelta(days=1)
    return b"".join(record(d, k, n, q) for (d, k, n), q in totals.items())


def main(args):
    force = "--force" in args
    args = [a for a in args if a != "--force"]
    today = datetime.date.today()
    if "--today" in args:
        i = args.index("--today")
        t = args[i + 1]
        today = datetime.date(int(t[:4]), int(t[4:6]), int(t[6:8]))
        del args[i:i + 2]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    path = os.path.join(args[0], "DISPENSE.LOG")
    if os.path.exists(path) and not force:
        return 0
    data = build(today)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    print(f"Wrote {len(data) // 44} records to {path}.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
