// Texts of the calibration dialog, kept as the dialog always showed them.
#include "chroma/GammaTexts.h"

#include <initializer_list>

namespace chroma {

// Keeps the dialog's texts as Windows-1252 bytes in octal escapes, one table row per language, and
// picks the row to show. ChooseGammaTexts tries its candidates in order through FindGammaTexts,
// which compares only the primary language. The rows are static, so the returned pointers stay
// valid while the program runs.
const char* const kGammaCaption = "Olvaro Chromavel\256";

namespace {

#define ITALIAN_MONITOR_HINT                                                                                           \
    "Scegliere il tipo di fosfori e la temperatura colore del monitor.\n"                                              \
    "Il rettangolo bianco dovr\340 risultare il pi\371 neutro possibile."

// Primary languages must differ between rows, since the search stops at the first match.
const GammaTexts kTexts[] = {
    {1031, "Deutche", "Benutzerdefiniert...", "OK", "Abbrechen",
     "Verschieben Sie den Cursor der Laufleiste, bis das mittlere Rechteck unsichtbar wird.",
     "Wahl die Art von phosphores und von wei\337en Punkttemperatur des Monitors. Das wei\337e Viereck wird mu\337 "
     "wurde so Null wie m\366glich."},
    {1033, "English", "Custom...", "OK", "Cancel",
     "Shift the cursor of the scroll bar until the central rectangle becomes invisible.",
     "Choice the type of phosphores and the monitor's white point temperature. The white rectangle will have to "
     "became as neutral as possible."},
    {1034, "Espa\361ol", "Personalizado...", "Aceptar", "Cancelar",
     "Desplazar el cursor de la barra de desplazamiento hasta que el rect\342ngulo central se vuelva invisible.",
     ITALIAN_MONITOR_HINT},
    {1036, "Fran\347ais", "Personnel...", "OK", "Annuler",
     "D\351placer le curseur de la barre d'\351coulement jusqu'\340 ce que le rectangle au centre ne devient "
     "invisible.",
     "Choix les phosphores et la temp\351rature du point de blanche du moniteur. Le rectangle blanc devra devenir le "
     "plus neutre que possible."},
    {1040, "Italiano", "Personale...", "OK", "Annulla",
     "Spostare il cursore della barra di scorrimento fino a quando il rettangolo centrale diventa invisibile.",
     ITALIAN_MONITOR_HINT},
};

} // namespace

const GammaTexts* FindGammaTexts(int languageId)
{
    // A regional variant (English UK, Swiss German) takes its language's texts.
    const int primary = languageId & 0x3FF;
    if (primary == 0)
        return nullptr;
    for (const GammaTexts& t : kTexts)
        if ((t.languageId & 0x3FF) == primary)
            return &t;
    return nullptr;
}

const GammaTexts* ChooseGammaTexts(int languageId, int userLanguageId)
{
    // The caller's language wins, then the user's, then Italian: 1043 (Dutch) has no row, so with
    // user language 1036 the French texts are taken. The 1040 row must stay in the table for the
    // last resort to work.
    for (int id : {languageId, 0, userLanguageId, 1040})
        if (const GammaTexts* t = FindGammaTexts(id))
            return t;
    return nullptr;
}

} // namespace chroma
