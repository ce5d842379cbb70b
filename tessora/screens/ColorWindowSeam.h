// How the custom formula pages hand a formula to the colour window, which
// is built apart: the colour window installs the opener; until it does,
// opening gives the refusal beep.
#pragma once

#include "tessora/core/FormulaRec.h"

#include <functional>

class PageHost;

struct ColorWindowRequest {
    CFormulaRec formula;
    long id = 0;       // stored custom formula, 0 for a new one
    int group = 0;     // colorant group of the window
    bool editable = true;
    bool archiveColor = false;
};

using ColorWindowOpener = std::function<bool(PageHost* host, const ColorWindowRequest& request)>;

// Returns the previous opener.
ColorWindowOpener SetColorWindowOpener(ColorWindowOpener opener);
// False (after the beep) when no colour window took the formula.
bool OpenColorWindow(PageHost* host, const ColorWindowRequest& request);
