// The engine packs of the recipe being solved: the colorants' packs, the
// base's pack and the pointer arrays handed to the solvers. Process-wide,
// like the rest of the engine state: one calculation at a time.
#pragma once

#include "matchcalc/Math_Tinvar/k2records.h"

extern ColPack_K2 Colors[kK2MaxColorants];
extern ColPack_K2 DefaultColor;
extern ColPack_K2* PColors[kK2MaxColorants];
extern ColPack_K2* PDefaultColor;

// Clears the packs and points PColors at Colors, PDefaultColor at
// DefaultColor.
void ResetEnginePacks();
