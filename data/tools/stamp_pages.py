#!/usr/bin/env python3
"""Stamps the check line of the installation's HTML pages.

Tessora refuses a page whose check line does not hold the CRC-32 of the rest
of the file ("Can't validate ..."). Run this after editing a page:

    python3 data/tools/stamp_pages.py data/demo/BACKS

Every *.HTM below the given folders (or the given files) gets one line
"<!--OVMARK--<crc>-->" at its end; an earlier check line is replaced. The CRC
is taken over the text as the program reads it: CR LF counts as LF, and the
check line itself is left out.
"""
import os
import sys
import zlib

MARK = b"<!--OVMARK--"


def page_crc(data: bytes) -> int:
    text = data.replace(b"\r\n", b"\n")
    kept = [line for line in text.splitlines(keepends=True) if MARK not in line]
    return zlib.crc32(b"".join(kept)) & 0xFFFFFFFF


def stamp(path: str) -> None:
    with open(path, "rb") as f:
        data = f.read()
    lines = [line for line in data.splitlines(keepends=True) if MARK not in line]
    body = b"".join(lines)
    if body and not body.endswith(b"\n"):
        body += b"\n"
    crc = page_crc(body)
    with open(path, "wb") as f:
        f.write(body + MARK + str(crc).encode() + b"-->\n")
    print(f"{path}: {crc}")


def main(args):
    if not args:
        print(__doc__)
        return 2
    for arg in args:
        if os.path.isdir(arg):
            for root, _, files in os.walk(arg):
                for name in sorted(files):
                    if name.upper().endswith(".HTM"):
                        stamp(os.path.join(root, name))
        else:
            stamp(arg)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
