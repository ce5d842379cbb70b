/*
 * Runs a match or a correction to its end on the calling thread; the match returns 1 only when the
 * search ends with event 2, which means a formula was written.
 */
#include "matchcalc/DirectForms.h"

#include "matchcalc/BatchCorrection.h"
#include "matchcalc/FirstMatch.h"

int DirectForms::RunFirstImitCalculation(TSCalRic* pack, sProdotto* product, std::int16_t limitFlag)
{
    FirstMatch search(pack, product, limitFlag);
    if (!search.Create())
        return 0;
    const int event = search.CalcoloRicettaPOS();
    Candidates = search.Classifica.size();
    return event == 2 ? 1 : 0;
}

void DirectForms::RunCorrezioneCalculation(TSCalRic* pack, std::int32_t foldedSlot, double batchVolume)
{
    BatchCorrection correction(pack, foldedSlot, batchVolume);
    correction.Run();
}
