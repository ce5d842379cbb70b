/*
 * Pairs display names with the keys drivers register under, such as "RANDOM"; a new row needs
 * kSpectreTableSize raised, and a missing one would leave null pointers.
 */
#include "tessora/measure/SpectreTable.h"

const SpectreTableEntry kSpectreTable[kSpectreTableSize] = {
    {"BYK-Gardner color-guide", "BYKCOLORGUIDE"},
    {"Minolta CM-508c", "MINOLTACM508C"},
    {"Random", "RANDOM"},
    {"X-Rite SP52 / SP60 / SP61 / SP62 / SP64", "XRITESP62"},
    {"X-Rite SP68 / SP88", "XRITESP68"},
    {"HunterLab MiniScan", "HUNTERLABMS"},
    {"Match-Rite CF57 / CFS57", "XRITECF57"},
    {"GretagMacbeth XTH / XTS", "GRETAGMACBETHXTH"},
    {"Minolta CM-2500c / CM-2300d", "MINOLTACM2500C"},
};
