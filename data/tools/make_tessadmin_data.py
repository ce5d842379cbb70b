#!/usr/bin/env python3
"""Builds the administration kit's folder of the demo installation:

  TessAdmin/TESSADMIN.DAT        the kit's text table (Italian, English,
                                 French and German columns; English and
                                 Italian written out, the other two English)
  TessAdmin/IMAGES/*.BMP         the kit's pictures: TESSADMIN, INSTALL,
                                 GR_32/_64 and one pair per colorant group,
                                 DISP/DEFAULT and DISP/<type>_32/_64,
                                 SPECTRO/<type>

Pictures are 24-bit BMP files drawn here from plain shapes; the tree and
wizard pictures use teal (0,128,128) as their transparent background.
TessAdmin.ini is kept by hand (its password hashes come from
`TessAdmin --set-password`). The output is the same on every run.

Usage: make_tessadmin_data.py [demo folder]   (default: ../demo beside this script)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEAL = (0, 128, 128)

# Text number, English, Italian.
TEXTS = [
    (1, "Tessora Administration Kit", "Kit di amministrazione Tessora"),
    (2, "Exit", "Esci"),
    (3, "Installation", "Installazione"),
    (4, "Maintenance", "Manutenzione"),
    (5, "Reserved", "Riservato"),
    (6, "Conversion", "Conversione"),
    (7, "Work folder of Tessora", "Cartella di lavoro di Tessora"),
    (8, "Reserved", "Riservato"),
    (9, "The configuration disk was not found. Insert the disk and press Retry",
        "Disco di configurazione non trovato. Inserire il disco e premere Riprova"),
    (10, "The configuration was loaded", "La configurazione \xe8 stata caricata"),
    (11, "The configuration could not be loaded", "Impossibile caricare la configurazione"),
    (12, "No colorant group was found in the installation", "Nessun gruppo di coloranti trovato nell'installazione"),
    (13, "Configuration", "Configurazione"),
    (14, "Back", "Indietro"),
    (15, "Load from disk", "Carica da disco"),
    (16, "Do you want to quit the Administration Kit?", "Uscire dal kit di amministrazione?"),
    (17, "The disk has not enough free space.|Free some space or insert another disk, then press OK",
         "Spazio libero insufficiente sul disco.|Liberare spazio o inserire un altro disco, poi premere OK"),
    (18, "The disk cannot be read", "Impossibile leggere il disco"),
    (19, "The configuration was saved", "La configurazione \xe8 stata salvata"),
    (20, "The configuration could not be saved", "Impossibile salvare la configurazione"),
    (21, "Machines", "Macchine"),
    (22, "Options", "Opzioni"),
    (23, "Save to disk", "Salva su disco"),
    (24, "Instrument", "Strumento"),
    (25, "None", "Nessuno"),
    (30, "A backup of the machines file cannot be made.|Save without a backup?",
         "Impossibile fare una copia del file delle macchine.|Salvare senza copia?"),
    (31, "A machine could not be written. Go on with the next one?",
         "Impossibile scrivere una macchina. Continuare con la successiva?"),
    (32, "The machines file was not saved. Restore the backup?",
         "Il file delle macchine non \xe8 stato salvato. Ripristinare la copia?"),
    (33, "The backup could not be restored", "Impossibile ripristinare la copia"),
    (34, "Delete this machine?", "Eliminare questa macchina?"),
    (35, "Add", "Aggiungi"),
    (36, "Delete", "Elimina"),
    (37, "Edit", "Modifica"),
    (38, "Save", "Salva"),
    (39, "Up", "Su"),
    (40, "Down", "Gi\xf9"),
    (41, "Set as default", "Predefinita"),
    (42, "The machines were changed. Save the changes?", "Le macchine sono state modificate. Salvare?"),
    (43, "Serial settings", "Impostazioni seriali"),
    (44, "Port", "Porta"),
    (45, "Speed", "Velocit\xe0"),
    (46, "Data bits", "Bit di dati"),
    (47, "Parity", "Parit\xe0"),
    (48, "Stop bits", "Bit di stop"),
    (49, "Protocol", "Protocollo"),
    (50, "Step", "Passo"),
    (51, "of", "di"),
    (52, "< Back", "< Indietro"),
    (53, "Next >", "Avanti >"),
    (54, "Cancel", "Annulla"),
    (55, "Choose the colorant group the machine dispenses", "Scegliere il gruppo di coloranti della macchina"),
    (56, "Choose the type of tinting machine or balance", "Scegliere il tipo di tintometro o bilancia"),
    (57, "Describe the machine and how it measures colorant", "Descrivere la macchina e come misura il colorante"),
    (58, "Finish", "Fine"),
    (59, "Description", "Descrizione"),
    (60, "Canisters", "Canestri"),
    (61, "Measuring mode", "Modo di misura"),
    (62, "By volume", "A volume"),
    (63, "In Y units", "In unit\xe0 Y"),
    (64, "By weight", "A peso"),
    (65, "Unit size", "Unit\xe0"),
    (66, "Fractions per unit", "Frazioni per unit\xe0"),
    (67, "Precision", "Precisione"),
    (68, "The value is not a valid number", "Il valore non \xe8 un numero valido"),
    (69, "OK", "OK"),
    (70, "None", "Nessuna"),
    (71, "Odd", "Dispari"),
    (72, "Even", "Pari"),
    (73, "Mark", "Mark"),
    (74, "Space", "Space"),
    (75, "Demonstration", "Dimostrazione"),
    (76, "No machine", "Nessuna macchina"),
    (77, "Demonstration balance", "Bilancia dimostrativa"),
    (78, "Formulas are shown and weighed by hand; no machine is driven.",
         "Le formule sono mostrate e pesate a mano; nessuna macchina \xe8 comandata."),
    (79, "Corob dispensers through the maker's library.", "Tintometri Corob tramite la libreria del produttore."),
    (80, "Fluid Management dispensers through the Harbil library.", "Tintometri Fluid Management tramite la libreria Harbil."),
    (81, "Edel Wildcat dispensers.", "Tintometri Edel Wildcat."),
    (82, "Mettler balances over a serial line (SICS).", "Bilance Mettler su linea seriale (SICS)."),
    (83, "Corob dispensers through the WinTint program.", "Tintometri Corob tramite il programma WinTint."),
    (84, "A balance simulated by the program, for trying weighing.", "Una bilancia simulata dal programma, per provare la pesata."),
    (85, "GeCo Speedy3 dispensers.", "Tintometri GeCo Speedy3."),
    (86, "GeCo dispensers driven as slaves.", "Tintometri GeCo comandati come slave."),
    (87, "FAST dispensers over a serial line.", "Tintometri FAST su linea seriale."),
    (88, "A dispenser simulated by the program, for trying dispensing.", "Un tintometro simulato dal programma, per provare l'erogazione."),
    (89, "Tessora was not found in the work folder", "Tessora non \xe8 stato trovato nella cartella di lavoro"),
    (153, "No trademarks are defined", "Nessun marchio definito"),
    (165, "In Y units with roundings", "In unit\xe0 Y con arrotondamenti"),
    (166, "Roundings (low, high)", "Arrotondamenti (basso, alto)"),
    (167, "Group", "Gruppo"),
    (168, "GeCo Speedy4 dispensers over the network.", "Tintometri GeCo Speedy4 in rete."),
    (173, "Fluid HA dispensers over a serial line.", "Tintometri Fluid HA su linea seriale."),
    (174, "NIT Teo dispensers.", "Tintometri NIT Teo."),
    (182, "The folder is not on a removable disk.|Its TESSADMIN folder will be emptied. Go on?",
          "La cartella non \xe8 su un disco rimovibile.|La sua cartella TESSADMIN sar\xe0 svuotata. Continuare?"),
    (183, "Hero TintWise dispensers.", "Tintometri Hero TintWise."),
    (189, "Lenteq dispensers.", "Tintometri Lenteq."),
    (194, "No group", "Nessun gruppo"),
    (196, "A Mettler balance and a FAST dispenser on one line.", "Una bilancia Mettler e un tintometro FAST su una linea."),
    (197, "Tecmec dispensers.", "Tintometri Tecmec."),
    (220, "GeCoDosa dispensers.", "Tintometri GeCoDosa."),
    (270, "The configuration cannot be saved there: its TESSADMIN folder is the administration kit's own folder "
          "or holds the work folder.|Choose another folder.",
          "Impossibile salvare la configurazione in questa cartella: la sua cartella TESSADMIN \xe8 quella del kit "
          "di amministrazione o contiene la cartella di lavoro.|Scegliere un'altra cartella."),
]

DISPENSERS = ["NONE", "COROB", "FLUID", "EDEL", "METTLER", "WINTINT", "DEMOBALANCE", "SPEEDY3", "GECSLAVE",
              "FAST", "DEMO", "GECOTCP", "FLUIDFAST", "NIT", "ARCHIMEDE", "LENTEQ", "METTLERFAST", "TECMEC",
              "GECODOSA"]
BALANCES = {"METTLER", "METTLERFAST", "DEMOBALANCE"}
SPECTROS = ["NONE", "RANDOM", "BYKCOLORGUIDE", "GRETAGMACBETHXTH", "HUNTERLABMS", "MINOLTACM508C",
            "MINOLTACM2500C", "XRITESP62", "XRITESP68", "XRITECF57"]
GROUP_COLOURS = {1: (200, 90, 60), 2: (90, 110, 170)}


def write_bmp(path, pixels):
    h = len(pixels)
    w = len(pixels[0])
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for r, g, b in pixels[y]:
            line += bytes((b, g, r))
        line += b"\0" * (row - w * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + info + data)


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def rect(p, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(p), y1)):
        for x in range(max(0, x0), min(len(p[0]), x1)):
            p[y][x] = colour


def disc(p, cx, cy, r, colour):
    for y in range(len(p)):
        for x in range(len(p[0])):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                p[y][x] = colour


def type_colour(i):
    hues = [(150, 150, 150), (200, 60, 50), (60, 140, 200), (230, 160, 40), (90, 90, 160), (190, 70, 120),
            (100, 170, 90), (220, 110, 40), (120, 100, 190), (40, 160, 160), (240, 200, 60), (170, 120, 70),
            (70, 120, 220), (200, 80, 160), (110, 160, 60), (160, 60, 60), (80, 80, 200), (130, 130, 60),
            (60, 180, 120)]
    return hues[i % len(hues)]


def machine_picture(size, i, code):
    s = size / 32.0
    p = canvas(size, size, TEAL)
    c = type_colour(i)
    dark = tuple(max(0, v - 70) for v in c)
    if code in BALANCES:
        rect(p, int(6 * s), int(22 * s), int(26 * s), int(29 * s), dark)        # base
        rect(p, int(14 * s), int(10 * s), int(18 * s), int(22 * s), dark)       # column
        rect(p, int(3 * s), int(7 * s), int(29 * s), int(11 * s), c)            # plate
    elif code == "NONE":
        rect(p, int(8 * s), int(6 * s), int(24 * s), int(28 * s), (240, 240, 240))
        rect(p, int(11 * s), int(10 * s), int(21 * s), int(12 * s), (90, 90, 90))
        rect(p, int(11 * s), int(15 * s), int(21 * s), int(17 * s), (90, 90, 90))
        rect(p, int(11 * s), int(20 * s), int(18 * s), int(22 * s), (90, 90, 90))
    else:
        rect(p, int(5 * s), int(4 * s), int(27 * s), int(24 * s), c)            # body
        for k in range(4):                                                      # canisters
            disc(p, int((9 + 5 * k) * s), int(9 * s), max(1, int(2 * s)), (250, 250, 250))
        rect(p, int(14 * s), int(24 * s), int(18 * s), int(27 * s), dark)       # nozzle
        rect(p, int(9 * s), int(27 * s), int(23 * s), int(30 * s), (200, 200, 200))  # can
    return p


def group_picture(size, colour):
    p = canvas(size, size, TEAL)
    s = size / 32.0
    rect(p, int(7 * s), int(10 * s), int(25 * s), int(29 * s), (180, 180, 190))   # can
    rect(p, int(7 * s), int(14 * s), int(25 * s), int(24 * s), colour)           # label
    rect(p, int(6 * s), int(7 * s), int(26 * s), int(10 * s), (120, 120, 130))   # lid
    return p


def logo(w, h, tint):
    p = canvas(w, h, (250, 250, 252))
    for y in range(h):
        for x in range(w):
            t = (x + y) / float(w + h)
            p[y][x] = (int(tint[0] * (1 - t) + 255 * t), int(tint[1] * (1 - t) + 255 * t),
                       int(tint[2] * (1 - t) + 255 * t))
    swatches = [(200, 60, 50), (240, 190, 40), (60, 150, 90), (50, 110, 190), (150, 70, 160)]
    for k, c in enumerate(swatches):
        disc(p, w // 2 + int((k - 2) * w / 7), h // 2, max(4, w // 12), c)
    return p


def main():
    demo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "demo")
    kit = os.path.join(demo, "TessAdmin")
    os.makedirs(kit, exist_ok=True)

    sys.path.insert(0, HERE)
    import tessadmin_settings_texts as settings_texts
    import tessadmin_product_texts as products
    texts = {n: (n, en, it) for n, en, it in TEXTS}
    texts.update({n: (n, en, it) for n, en, it in settings_texts.TEXTS})
    texts.update({n: (n, en, it) for n, en, it in products.TEXTS})
    lines = ["NUM\t0410LANG\t0409LANG\t040CLANG\t0407LANG"]
    for n, en, it in sorted(texts.values()):
        lines.append("%d\t%s\t%s\t%s\t%s" % (n, it, en, en, en))
    with open(os.path.join(kit, "TESSADMIN.DAT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1252"))

    images = os.path.join(kit, "IMAGES")
    write_bmp(os.path.join(images, "TESSADMIN.BMP"), logo(120, 120, (40, 90, 150)))
    write_bmp(os.path.join(images, "INSTALL.BMP"), logo(120, 120, (150, 80, 40)))
    for name, tint in settings_texts.PICTURES:
        write_bmp(os.path.join(images, name), logo(120, 120, tint))
    write_bmp(os.path.join(images, "CONVERSION.BMP"), products.conversion_picture(canvas, rect, disc))
    write_bmp(os.path.join(images, "GR_32.BMP"), group_picture(32, (160, 160, 160)))
    write_bmp(os.path.join(images, "GR_64.BMP"), group_picture(64, (160, 160, 160)))
    for gid, colour in GROUP_COLOURS.items():
        write_bmp(os.path.join(images, "GR%d_32.BMP" % gid), group_picture(32, colour))
        write_bmp(os.path.join(images, "GR%d_64.BMP" % gid), group_picture(64, colour))
    mark = canvas(32, 32, TEAL)
    disc(mark, 25, 25, 6, (250, 210, 0))
    disc(mark, 25, 25, 3, (200, 40, 30))
    write_bmp(os.path.join(images, "DISP", "DEFAULT.BMP"), mark)
    for i, code in enumerate(DISPENSERS):
        write_bmp(os.path.join(images, "DISP", code + "_32.BMP"), machine_picture(32, i, code))
        write_bmp(os.path.join(images, "DISP", code + "_64.BMP"), machine_picture(64, i, code))
    for i, code in enumerate(SPECTROS):
        p = canvas(64, 64, TEAL)
        rect(p, 12, 14, 52, 50, type_colour(i + 3))
        disc(p, 32, 32, 8, (20, 20, 20))
        write_bmp(os.path.join(images, "SPECTRO", code + ".BMP"), p)


if __name__ == "__main__":
    main()
