"""The administration kit's texts and pictures of its product and colorant
pages, their editors and the partner-database conversion; merged into the
kit's text table by make_tessadmin_data.py (a number here replaces the same
number of the main list)."""

# Text number, English, Italian.
TEXTS = [
    (5, "More", "Altro"),
    (30, "A backup of the file cannot be made.|Save without a backup?",
         "Impossibile fare una copia del file.|Salvare senza copia?"),
    (32, "The file was not saved. Restore the backup?", "Il file non \xe8 stato salvato. Ripristinare la copia?"),
    (34, "Delete this entry?", "Eliminare questa voce?"),
    (42, "There are unsaved changes. Save them?", "Ci sono modifiche non salvate. Salvarle?"),
    (92, "Partner database file", "File del database"),
    (93, "Convert", "Converti"),
    (94, "The products and colorants will be replaced by those of the partner database. Go on?",
         "Prodotti e coloranti saranno sostituiti da quelli del database. Continuare?"),
    (95, "The database cannot be opened. Error", "Impossibile aprire il database. Errore"),
    (96, "The products could not be converted; nothing was changed.",
         "Impossibile convertire i prodotti; nulla \xe8 stato modificato."),
    (97, "The colorants could not be converted; nothing was changed.",
         "Impossibile convertire i coloranti; nulla \xe8 stato modificato."),
    (100, "Products", "Prodotti"),
    (101, "Colorants", "Coloranti"),
    (102, "Stop the conversion? Nothing will be changed.", "Interrompere la conversione? Nulla sar\xe0 modificato."),
    (103, "Colorants", "Coloranti"),
    (106, "Rows left out", "Righe escluse"),
    (107, "Text files", "File di testo"),
    (108, "General", "Generale"),
    (109, "Code", "Codice"),
    (110, "Video catalogue code", "Codice catalogo video"),
    (111, "Colorant group", "Gruppo coloranti"),
    (112, "Group description", "Descrizione gruppo"),
    (113, "Can sizes", "Confezioni"),
    (114, "Product file", "File del prodotto"),
    (115, "Colorant concentration (hundredths)", "Concentrazione coloranti (centesimi)"),
    (116, "Colorant positions", "Posizione coloranti"),
    (117, "Options", "Opzioni"),
    (118, "No warning when a formula is re-proportioned", "Nessun avviso quando una formula \xe8 riproporzionata"),
    (120, "Re-proportion with the first available size", "Riproporzionare con la prima confezione disponibile"),
    (121, "Weight formulas", "Formule a peso"),
    (122, "Formulations", "Formulazioni"),
    (123, "Formulation indexes", "Indici di formulazione"),
    (124, "A required entry is missing", "Manca un dato obbligatorio"),
    (125, "Price-list code", "Codice listino"),
    (126, "Specific weight", "Peso specifico"),
    (127, "White paste", "Pasta bianca"),
    (128, "Indicative colour", "Colore indicativo"),
    (129, "Choose colour", "Scegli colore"),
    (163, "Trademark", "Marchio"),
    (164, "Hide can sizes that give imprecise formulas", "Nascondere le confezioni con formule imprecise"),
    (190, "Type", "Tipo"),
    (191, "Standard", "Standard"),
    (192, "Type A", "Tipo A"),
    (193, "Type S", "Tipo S"),
    (218, "Type T", "Tipo T"),
    (222, "Only the product's own can sizes", "Solo le confezioni del prodotto"),
    (601, "The file could not be written; it was left as it was.",
          "Impossibile scrivere il file; \xe8 rimasto com'era."),
    (602, "The new files could not be put in place; the previous files were kept.",
          "Impossibile mettere a posto i nuovi file; i file precedenti sono stati mantenuti."),
    (603, "The file could not be written.", "Impossibile scrivere il file."),
    (604, "An entry may not hold a tab or a line break.", "Un dato non pu\xf2 contenere tabulazioni o a capo."),
]


def conversion_picture(canvas, rect, disc):
    """Two databases and an arrow: the partner's data become the shop's."""
    p = canvas(120, 120, (250, 250, 252))
    for x0, colour in ((10, (90, 110, 170)), (74, (200, 90, 60))):
        rect(p, x0, 40, x0 + 36, 90, colour)
        for y in (50, 62, 74):
            rect(p, x0 + 4, y, x0 + 32, y + 4, (240, 240, 245))
    rect(p, 50, 62, 70, 68, (60, 60, 60))
    for k in range(8):
        rect(p, 66 + k // 2, 57 + k, 67 + k // 2, 73 - k, (60, 60, 60))
    disc(p, 60, 20, 8, (240, 190, 40))
    return p
