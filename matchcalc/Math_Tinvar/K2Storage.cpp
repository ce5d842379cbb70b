/*
 * Keeps the engine's packs in static storage beside the pointers that the solvers take, and a
 * reset restores both, since a pointer may have been redirected elsewhere.
 */
#include "matchcalc/Math_Tinvar/K2Storage.h"

ColPack_K2 Colors[kK2MaxColorants];
ColPack_K2 DefaultColor;
ColPack_K2* PColors[kK2MaxColorants] = {&Colors[0], &Colors[1], &Colors[2], &Colors[3],
                                        &Colors[4], &Colors[5], &Colors[6], &Colors[7]};
ColPack_K2* PDefaultColor = &DefaultColor;

void ResetEnginePacks()
{
    for (int i = 0; i < kK2MaxColorants; ++i) {
        Colors[i] = ColPack_K2{};
        PColors[i] = &Colors[i];
    }
    DefaultColor = ColPack_K2{};
    PDefaultColor = &DefaultColor;
}
