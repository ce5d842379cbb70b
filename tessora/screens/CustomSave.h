// The colour page's road to the custom-formula database of a group.
#pragma once

#include "tessora/core/FormulaRec.h"

// The id written (an existing id is updated), or 0 when it failed.
long WriteCustomFormula(CFormulaRec& formula, int group, long id);
BOOL ReadCustomFormula(CFormulaRec& formula, int group, long id);
