// Engine packs filled from colour-file colorant records, as the first match
// and the correction hand them to the formulation engine.
#pragma once

#include "matchcalc/Math_Tinvar/k2records.h"
#include "matchcalc/PaintColorFile.h"

// A colour pack: the record's tint rows 1.. then its full-strength row 0
// last, so that the levels ascend in concentration. `strength` applies the
// record's strength factor to K; `limits` copies its concentration limits.
void FillColor(ColPack_K2& p, const TSKes& t, int nwl, bool strength, bool limits = true);

// A white substrate: row 0 alone; `strength` applies the factor to S.
void FillWhite(ColPack_K2& p, const TSKes& t, int nwl, bool strength);
