#!/usr/bin/env python3
"""Writes small Jet 4 database files (the format of Access 2000 .mdb files)
for tests, benchmarks and the demo: a partner colour database (Max.mdb) or
a machine database (Macchina.mdb). Only what a reader needs is written: the
file header, the catalogue table MSysObjects, one table definition per table
with its data pages and page-usage maps. No indexes, no relations, no memo
pages: every text fits its row.

Usage:
  make_partner_mdb.py --json tables.json out.mdb
      tables.json: {"tables": [{"name": "T", "columns": [["Name", "text", 50],
             ["N", "long"], ["X", "double"], ["S", "int"]],
             "rows": [["a", 1, 2.5, 3], [null, null, null, null]]}]}
  make_partner_mdb.py --demo out.mdb          the demo partner database
  make_partner_mdb.py --generated N M out.mdb N products of five packings
                                              and M colorants
"""

import json
import struct
import sys

PAGE = 4096

# Column types of the format.
TYPES = {
    "bool": (0x01, 0),
    "byte": (0x02, 1),
    "int": (0x03, 2),
    "long": (0x04, 4),
    "double": (0x07, 8),
    "text": (0x0A, None),
    "ole": (0x0B, None),  # always null here
}

# Bytes 0x18..0x97 of the header are masked by the engine. These values make
# the database key read as 0 (pages not masked) and the code page as 1252.
HEADER_MASKED = {0x3C: bytes.fromhex("9f46"), 0x3E: bytes.fromhex("fb8abc4e")}


class Column:
    def __init__(self, name, kind, length=None):
        self.name = name
        self.kind = kind
        self.type, size = TYPES[kind]
        self.fixed = size is not None
        self.length = size if self.fixed else 0 if kind == "ole" else 2 * int(length or 255)
        self.number = 0
        self.var_index = 0
        self.fixed_offset = 0


def ucs2(text):
    return text.encode("utf-16-le")


def encode_value(col, value):
    if col.kind == "text":
        if isinstance(value, float) and value.is_integer():
            value = int(value)
        data = ucs2(str(value))
        return data[: col.length]
    if col.kind == "double":
        return struct.pack("<d", float(value))
    if col.kind == "long":
        return struct.pack("<i", int(value))
    if col.kind == "int":
        return struct.pack("<h", int(value))
    if col.kind == "byte":
        return struct.pack("<B", int(value))
    return b""


def build_row(columns, values):
    """One row in the Jet 4 layout: column count, fixed columns, variable
    columns, end offset, the variable offsets backwards, their count and the
    null mask."""
    ncols = len(columns)
    fixed = [c for c in columns if c.fixed and c.kind != "bool"]
    var = [c for c in columns if not c.fixed]
    fixed_len = sum(c.length for c in fixed)
    fixed_area = bytearray(fixed_len)
    null_mask = bytearray((ncols + 7) // 8)
    for col, value in zip(columns, values):
        present = value is not None
        if col.kind == "bool":
            present = bool(value)
        if present:
            null_mask[col.number // 8] |= 1 << (col.number % 8)
        if col.fixed and col.kind != "bool" and value is not None:
            data = encode_value(col, value)
            fixed_area[col.fixed_offset : col.fixed_offset + len(data)] = data
    row = bytearray(struct.pack("<H", ncols)) + fixed_area
    offsets = []
    by_name = {c.name: v for c, v in zip(columns, values)}
    for col in var:
        offsets.append(len(row))
        value = by_name[col.name]
        if value is not None:
            row += encode_value(col, value)
    eod = len(row)
    row += struct.pack("<H", eod)
    for off in reversed(offsets):
        row += struct.pack("<H", off)
    row += struct.pack("<H", len(var))
    row += null_mask
    return bytes(row)


class Table:
    def __init__(self, name, columns, rows, system=False):
        self.name = name
        self.columns = [Column(*c) for c in columns]
        self.rows = rows
        self.system = system
        nfixed = 0
        nvar = 0
        for i, c in enumerate(self.columns):
            c.number = i
            if c.fixed:
                if c.kind != "bool":
                    c.fixed_offset = nfixed
                    nfixed += c.length
            else:
                c.var_index = nvar
                nvar += 1
        self.tdef_page = 0
        self.data_pages = []
        self.usage_row = None  # (page, row) of its page-usage map


class Writer:
    def __init__(self):
        self.pages = [bytearray(PAGE)]  # page 0, the header

    def new_page(self):
        self.pages.append(bytearray(PAGE))
        return len(self.pages) - 1

    # Data pages: the header, the row offsets, rows from the end backwards.
    def data_pages(self, tdef_page, rows):
        pages = []
        page = None
        for row in rows:
            if 14 + 2 + len(row) > PAGE:
                raise ValueError("a row of %d bytes does not fit a page" % len(row))
            if page is not None:
                n = len(page[1])
                used = 14 + 2 * (n + 1) + sum(len(r) for r in page[1]) + len(row)
                if used > PAGE or n >= 255:
                    pages.append(page)
                    page = None
            if page is None:
                page = (self.new_page(), [])
            page[1].append(row)
        if page is not None:
            pages.append(page)
        for number, page_rows in pages:
            self.fill_data_page(number, tdef_page, page_rows)
        return [p[0] for p in pages]

    def fill_data_page(self, number, tdef_page, rows):
        buf = self.pages[number]
        end = PAGE
        offsets = []
        for row in rows:
            end -= len(row)
            buf[end : end + len(row)] = row
            offsets.append(end)
        head = 14 + 2 * len(rows)
        struct.pack_into("<BBHIIH", buf, 0, 0x01, 0x01, end - head, tdef_page, 0, len(rows))
        for i, off in enumerate(offsets):
            struct.pack_into("<H", buf, 14 + 2 * i, off)

    def usage_map(self, pages):
        """The bytes of a page-usage map: inline when the pages fit one map,
        else a list of map pages."""
        top = max(pages) if pages else 0
        if top < 59 * 8:
            bits = bytearray(59)
            for p in pages:
                bits[p // 8] |= 1 << (p % 8)
            return bytes([0]) + struct.pack("<I", 0) + bytes(bits)
        per_page = (PAGE - 4) * 8
        count = top // per_page + 1
        refs = []
        for k in range(count):
            n = self.new_page()
            buf = self.pages[n]
            struct.pack_into("<BBH", buf, 0, 0x05, 0x01, 0)
            for p in pages:
                if p // per_page == k:
                    q = p - k * per_page
                    buf[4 + q // 8] |= 1 << (q % 8)
            refs.append(n)
        return bytes([1]) + b"".join(struct.pack("<I", r) for r in refs) + bytes(4 * (16 - len(refs)))

    def tdef(self, table):
        cols = table.columns
        nvar = sum(1 for c in cols if not c.fixed)
        body = bytearray()
        body += struct.pack("<I", 0)  # tdef_len, set below
        body += struct.pack("<I", 0)
        body += struct.pack("<I", len(table.rows))
        body += struct.pack("<I", 0)  # autonumber
        body += bytes([1, 0, 0, 0])
        body += struct.pack("<I", 0)
        body += bytes(8)
        body += bytes([0x53 if table.system else 0x4E])
        body += struct.pack("<HHH", len(cols), nvar, len(cols))
        body += struct.pack("<II", 0, 0)  # no indexes
        row_ptr = (table.usage_row[0] << 8) | table.usage_row[1]
        body += struct.pack("<II", row_ptr, row_ptr)
        for c in cols:
            flags = 0x02 | (0x01 if c.fixed else 0)
            misc = 0x409 if c.kind == "text" else 0
            body += struct.pack(
                "<BIHHHHHBBIHH",
                c.type,
                0,
                c.number,
                0 if c.fixed else c.var_index,
                c.number,
                misc,
                0,
                flags,
                0,
                0,
                c.fixed_offset if c.fixed else 0,
                c.length if c.kind != "bool" else 0,
            )
        for c in cols:
            name = ucs2(c.name)
            body += struct.pack("<H", len(name)) + name
        body += struct.pack("<H", 0xFFFF)
        struct.pack_into("<I", body, 0, len(body))
        if 8 + len(body) > PAGE:
            raise ValueError("table definition of %s does not fit a page" % table.name)
        buf = self.pages[table.tdef_page]
        struct.pack_into("<BBHI", buf, 0, 0x02, 0x01, PAGE - 8 - len(body) - 8, 0)
        buf[8 : 8 + len(body)] = body

    def header(self):
        buf = self.pages[0]
        buf[0:4] = bytes([0, 1, 0, 0])
        buf[4:19] = b"Standard Jet DB"
        buf[0x14] = 0x01  # Jet 4
        for off, data in HEADER_MASKED.items():
            buf[off : off + len(data)] = data


CATALOG_COLUMNS = [
    ["Id", "long"],
    ["ParentId", "long"],
    ["Name", "text", 128],
    ["Type", "int"],
    ["Flags", "long"],
    ["LvProp", "ole"],
]


def write_mdb(path, tables):
    """tables: list of (name, columns, rows)."""
    w = Writer()
    usage_page = w.new_page()  # page 1: the page-usage maps
    catalog = Table("MSysObjects", CATALOG_COLUMNS, [], system=True)
    catalog.tdef_page = w.new_page()  # page 2, where readers look first
    user = [Table(n, c, r) for n, c, r in tables]
    for t in user:
        t.tdef_page = w.new_page()
    for t in user:
        t.data_pages = w.data_pages(t.tdef_page, [build_row(t.columns, r) for r in t.rows])
    catalog.rows = [[catalog.tdef_page, 0x0F000000 | 1, "MSysObjects", 1, 0x80000002 - (1 << 32), None]]
    for t in user:
        catalog.rows.append([t.tdef_page, 0x0F000000 | 1, t.name, 1, 0, None])
    catalog.data_pages = w.data_pages(catalog.tdef_page, [build_row(catalog.columns, r) for r in catalog.rows])
    maps = [w.usage_map(t.data_pages) for t in [catalog] + user]
    for i, t in enumerate([catalog] + user):
        t.usage_row = (usage_page, i)
    w.fill_data_page(usage_page, 0, maps)
    for t in [catalog] + user:
        w.tdef(t)
    w.header()
    with open(path, "wb") as f:
        for p in w.pages:
            f.write(p)


# The partner database's three tables, as the conversion reads them.
PRODUCT_COLUMNS = [["Cod_Prodotto", "text", 20], ["CodMarchio", "text", 10], ["Desc_Prodotto", "text", 80]]
PACKING_COLUMNS = [["CodiceProdotto", "text", 20], ["CodiceLattaggio", "text", 10]]
COLORANT_COLUMNS = [
    ["CodiceColorante", "text", 10],
    ["Descrizione", "text", 60],
    ["Riferimento", "long"],
    ["r", "long"],
    ["G", "long"],
    ["b", "long"],
    ["PesoSpecifico", "double"],
]


def demo_tables():
    products = [
        ["1001", "TSR", "Tessora wall paint matt"],
        ["1002B", "TSR", "Tessora wall paint satin"],
        ["1003", "NRD", "Nordlys enamel gloss"],
        ["1004", "NRD", None],
        ["1005", "ZZZ", "Trademark not in the shop"],
        ["10X6", "TSR", "Code with a letter in the middle"],
        [None, "TSR", "Product without a code"],
        ["1007", None, "Product without a trademark"],
        ["2001", "TSR", "Tessora facade paint"],
    ]
    packings = [
        ["1001", "0,75"],
        ["1001", "2.5"],
        ["1001", "5"],
        ["1001", "14"],
        ["1001", "1"],
        ["1002B", "1"],
        ["1002B", "4"],
        ["1003", "0.5"],
        ["1003", "0.375"],
        ["1003", None],
        ["1004", "1"],
        ["2001", "15"],
        ["2001", "5"],
    ]
    colorants = [
        ["TW", "Titanium white", 1, 250, 250, 248, 2050.0],
        ["BK", "Carbon black", 2, 20, 20, 22, 1180.0],
        ["YO", "Yellow oxide", 3, 200, 150, 40, 1650.5],
        ["RO", "Red oxide", 4, 150, 50, 30, 1700.0],
        ["BL", "Phthalo blue", 5, 20, 50, 160, None],
        ["GR", "Phthalo green", 6, 20, 120, 80, 1250.0],
        [None, "A colorant without a code", 7, 1, 1, 1, 1000.0],
        ["XX", None, 8, 1, 1, 1, 1000.0],
    ]
    return [
        ("Prodotti", PRODUCT_COLUMNS, products),
        ("Latt_Prodotti", PACKING_COLUMNS, packings),
        ("Coloranti", COLORANT_COLUMNS, colorants),
    ]


def generated_tables(nproducts, ncolorants):
    products = []
    packings = []
    sizes = ["0.5", "1", "2.5", "5", "14"]
    for i in range(nproducts):
        code = "%06d" % (i + 1)
        products.append([code, "TSR" if i % 2 else "NRD", "Generated product %d" % (i + 1)])
        for s in sizes:
            packings.append([code, s])
    colorants = [
        ["C%03d" % i, "Colorant %d" % i, i, (i * 37) % 256, (i * 59) % 256, (i * 83) % 256, 1000.0 + i]
        for i in range(ncolorants)
    ]
    return [
        ("Prodotti", PRODUCT_COLUMNS, products),
        ("Latt_Prodotti", PACKING_COLUMNS, packings),
        ("Coloranti", COLORANT_COLUMNS, colorants),
    ]


def main(argv):
    if len(argv) == 4 and argv[1] == "--json":
        with open(argv[2], encoding="utf-8") as f:
            layout = json.load(f)
        write_mdb(argv[3], [(t["name"], t["columns"], t["rows"]) for t in layout["tables"]])
    elif len(argv) == 3 and argv[1] == "--demo":
        write_mdb(argv[2], demo_tables())
    elif len(argv) == 5 and argv[1] == "--generated":
        write_mdb(argv[4], generated_tables(int(argv[2]), int(argv[3])))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
