// Dispense units of a recipe: the counts a dispenser doses in (96, 192 or
// 384 steps per ounce) from a volume, and back.
#pragma once

#include "matchcalc/ImitFormula.h"

#include <cstdint>

// Whole steps in `volume` at `steps` per ounce of `ounce`; 0 without an
// ounce size.
std::int32_t DispenseUnits(double volume, double ounce, double steps);

// Steps per ounce of the status record's unit index (0, 1, 2 for 96, 192, 384).
double UnitSteps(int unit);

// All three unit counts of every slot from its volume.
void SetRecipeUnits(TSImit_Formula* f, double ounce);

// A slot's count in the unit of index `unit` (anything above 1 counts as 2).
std::int32_t SlotUnits(const TSImit_Formula& f, int slot, int unit);

// The volume a slot's count in `unit` doses: what the dispenser will put in.
double DispensedVolume(const TSImit_Formula& f, int slot, int unit, double ounce);
