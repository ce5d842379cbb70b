/*
 * Keeps the interface texts in one table with a column for each of three languages and looks them
 * up by number. ChooseLanguage turns a caller's identifier into one of the three constants,
 * SetCurrentLanguage stores it for the whole library, and the one-argument GetLangString reads
 * with it. The setter takes a value as it is, without checking it against the three.
 */
#include "etiq/LangStrings.h"

namespace etiq {

namespace {

int g_language = LANG_ITALIAN;

// The table's initialisers go by position, so this order of members decides which text belongs to
// which language.
struct LangRow {
    const char* english;
    const char* french;
    const char* italian;
};

// UTF-8; index = string number - 1.
constexpr LangRow kStrings[LAST_STRING] = {
    {"Label print", "Imprimer étiquettes", "Stampa delle etichette"},
    {"Print", "Imprimer", "Stampa"},
    {"Cancel", "Annuler", "Annulla"},
    {"Printer Name", "Nom de l'imprimante", "Nome stampante"},
    {"Paper Size", "Format du papier", "Formato carta"},
    {"Page Size", "Dimensions", "Dimensioni"},
    {"Copies", "Copies", "Copie"},
    {"Orientation", "Orientation", "Orientamento"},
    {"Portrait", "Portrait", "Verticale"},
    {"Landscape", "Paysage", "Orizzontale"},
    {"Field", "Champ", "Campo"},
    {"Text", "Texte", "Testo"},
    {"X (mm)", "X (mm)", "X (mm)"},
    {"Y (mm)", "Y (mm)", "Y (mm)"},
    {"Alignment", "Alignement", "Allineamento"},
    {"Font", "Police", "Carattere"},
    {"Preview", "Aperçu", "Anteprima"},
    {"Left", "Gauche", "Sinistra"},
    {"Center", "Centre", "Centro"},
    {"Right", "Droit", "Destra"},
    {"Nothing was printed: there is no printer, or the printer could not start the document.",
     "Rien n'a été imprimé : aucune imprimante n'est disponible, ou l'imprimante n'a pas pu commencer le document.",
     "Non è stato stampato nulla: nessuna stampante disponibile, oppure la stampante non ha potuto avviare il "
     "documento."},
    {"The label layout could not be saved in %1.",
     "La mise en page de l'étiquette n'a pas pu être enregistrée dans %1.",
     "Non è stato possibile salvare il layout dell'etichetta in %1."},
    {"No printer is available.", "Aucune imprimante n'est disponible.", "Nessuna stampante disponibile."},
    {"Colour", "Couleur", "Colore"},
};

} // namespace

int ChooseLanguage(int languageId)
{
    // The mask drops the sublanguage: 0x80C, a French variant, leaves 0x0C and so gets the same
    // texts as 0x40C.
    switch (languageId & 0x3FF) {
    case 0x09:
        return LANG_ENGLISH;
    case 0x0C:
        return LANG_FRENCH;
    case 0x10:
        return LANG_ITALIAN;
    default:
        return LANG_ENGLISH;
    }
}

int CurrentLanguage()
{
    return g_language;
}

void SetCurrentLanguage(int language)
{
    g_language = language;
}

QString GetLangString(int n, int language)
{
    // Numbers start at 1, so 24 reads index 23, while 0 and 25 give an empty string.
    if (n < 1 || n > LAST_STRING)
        return {};
    const LangRow& row = kStrings[n - 1];
    // Any value that is neither English nor French reads the Italian column.
    const char* text = language == LANG_ENGLISH ? row.english : language == LANG_FRENCH ? row.french : row.italian;
    if (!text || !*text)
        text = row.italian;
    return QString::fromUtf8(text);
}

QString GetLangString(int n)
{
    return GetLangString(n, g_language);
}

} // namespace etiq
