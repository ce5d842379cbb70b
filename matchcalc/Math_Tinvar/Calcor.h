// Batch correction engine: the measured batch becomes one component of its
// own (K and S that reproduce its reflectance), then the solver finds which
// one to three of the batch's components, added to it, match the standard.
#pragma once

#include "matchcalc/Math/colmath.h"
#include "matchcalc/Math_Tinvar/k2records.h"

#include <cstdint>

// K and S of the batch component, written by CalcoloKSBatch.
extern double KBatch[kMathMaxWl];
extern double SBatch[kMathMaxWl];

// standard, batch: reflectances; tinting: n-1 packs, base: the base pack;
// amounts: the batch recipe (fractions, tinting first, base last). Writes
// the predicted reflectance, the additions (paste per unit of batch) and the
// new recipe (fractions). Returns 0.0, or -1.0 when the batch check fails
// or a pass finds no candidate.
double PaintCalcorPOS(const double* standard, const double* batch, ColPack_K2* const* tinting, ColPack_K2* base,
                      int16_t n, const double* amounts, int16_t deType, const IlluminantTable* const* tables,
                      double l, double c, double k1, double k2, double* predicted, double* additions,
                      double* newRecipe);

// Fills KBatch and SBatch from the batch reflectance and its recipe's
// pigment fractions, and appends the per-wavelength factors to overlap.dat
// in the current folder (skipped when it cannot be opened).
void CalcoloKSBatch(const double* batch, ColPack_K2* const* tinting, ColPack_K2* base, int16_t n,
                    const double* fractions, double k1, double k2);
