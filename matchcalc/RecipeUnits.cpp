/*
 * Converts volumes to whole dispenser steps and back, so the volume returned is the rounded one.
 */
#include "matchcalc/RecipeUnits.h"

#include <cmath>

std::int32_t DispenseUnits(double volume, double ounce, double steps)
{
    if (!(ounce > 0.0))
        return 0;
    // Rounds to the nearest step: 10 cc with an ounce of 31.24 at 192 steps is 61.46, so 61, which
    // DispensedVolume returns as about 9.93 cc.
    return std::int32_t(std::floor(volume * steps / ounce + 0.5));
}

double UnitSteps(int unit)
{
    return unit == 0 ? 96.0 : unit == 1 ? 192.0 : 384.0;
}

void SetRecipeUnits(TSImit_Formula* f, double ounce)
{
    for (int i = 0; i < f->NumColorants && i < ImitSlots; ++i) {
        f->Units96[i] = DispenseUnits(f->Volume[i], ounce, 96);
        f->Units192[i] = DispenseUnits(f->Volume[i], ounce, 192);
        f->Units384[i] = DispenseUnits(f->Volume[i], ounce, 384);
    }
}

std::int32_t SlotUnits(const TSImit_Formula& f, int slot, int unit)
{
    return unit == 0 ? f.Units96[slot] : unit == 1 ? f.Units192[slot] : f.Units384[slot];
}

double DispensedVolume(const TSImit_Formula& f, int slot, int unit, double ounce)
{
    return SlotUnits(f, slot, unit) / UnitSteps(unit) * ounce;
}
