#!/usr/bin/env python3
"""Builds the demo data sheets that FileLaunch opens by product code:

  DOCS/Technical/En/<CODE>_TDS_EN.pdf   technical data sheets, English
  DOCS/Technical/It/<CODE>_TDS_IT.pdf   technical data sheets, Italian
  DOCS/Safety/En/<CODE>_SDS_EN.pdf      safety data sheets, English
  DOCS/Safety/It/<CODE>_SDS_IT.pdf      safety data sheets, Italian
  DOCS/FileLaunch.ini                   Type and Lang of each folder

Each sheet is a one-page PDF written by hand (Helvetica, Windows-1252 text),
so no PDF library is needed. The output is the same on every run.

Usage: make_data_sheets.py [demo folder]   (default: ../demo beside this script)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

PRODUCTS = [
    ("INTMATT", "Interior matt emulsion", "Idropittura opaca per interni",
     "Coverage 12-14 m2/l per coat; recoat after 4 h; water clean-up.",
     "Resa 12-14 m2/l per mano; sovraverniciabile dopo 4 h; pulizia con acqua."),
    ("EXTACRYL", "Exterior acrylic masonry paint", "Pittura acrilica per esterni",
     "Coverage 8-10 m2/l per coat; rain resistant after 2 h.",
     "Resa 8-10 m2/l per mano; resistente alla pioggia dopo 2 h."),
    ("ENAMEL", "Alkyd gloss enamel", "Smalto alchidico lucido",
     "Coverage 14-16 m2/l; touch dry 6 h; thin with white spirit.",
     "Resa 14-16 m2/l; secco al tatto 6 h; diluire con acquaragia."),
]

SAFETY = {
    "En": ["Keep out of the reach of children.", "Use only in well-ventilated areas.",
           "Dispose of contents and container in accordance with local regulations."],
    "It": ["Tenere fuori dalla portata dei bambini.", "Utilizzare soltanto in luogo ben ventilato.",
           "Smaltire il prodotto e il recipiente secondo le norme locali."],
}


def pdf_text(s):
    b = s.encode("cp1252")
    return b.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")


def make_pdf(lines):
    content = b"BT /F1 18 Tf 60 770 Td (" + pdf_text(lines[0]) + b") Tj ET\n"
    y = 735
    for line in lines[1:]:
        content += b"BT /F1 11 Tf 60 %d Td (" % y + pdf_text(line) + b") Tj ET\n"
        y -= 18
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def main():
    demo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "demo")
    docs = os.path.join(demo, "DOCS")
    for code, name_en, name_it, tech_en, tech_it in PRODUCTS:
        sheets = {
            ("Technical", "En", "TDS_EN"): [name_en, "Technical data sheet - " + code, "", tech_en],
            ("Technical", "It", "TDS_IT"): [name_it, "Scheda tecnica - " + code, "", tech_it],
            ("Safety", "En", "SDS_EN"): [name_en, "Safety data sheet - " + code, ""] + SAFETY["En"],
            ("Safety", "It", "SDS_IT"): [name_it, "Scheda di sicurezza - " + code, ""] + SAFETY["It"],
        }
        for (kind, lang, suffix), lines in sheets.items():
            folder = os.path.join(docs, kind, lang)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "%s_%s.pdf" % (code, suffix)), "wb") as f:
                f.write(make_pdf(lines))
    sections = [("Technical\\En\\", 1, 1033), ("Technical\\It\\", 1, 1040),
                ("Safety\\En\\", 2, 1033), ("Safety\\It\\", 2, 1040)]
    with open(os.path.join(docs, "FileLaunch.ini"), "wb") as f:
        for name, kind, lang in sections:
            f.write(("[%s]\r\nType=%d\r\nLang=%d\r\n" % (name, kind, lang)).encode("cp1252"))


if __name__ == "__main__":
    main()
