// The forward model of the formulation engine: two-constant Kubelka-Munk
// mixing of colorant packs over a base, the Saunderson surface correction,
// the score of a trial against the standard, and the film model of the
// hiding (contrast ratio) calculation. Spectra run over the current range
// of InitMathLib; reflectance in percent, concentrations as fractions.
#pragma once

#include "matchcalc/Math/colmath.h"
#include "matchcalc/Math_Tinvar/k2records.h"

#include <cstdint>

// Score of a recipe whose colour cannot be computed at all.
constexpr double kK2Unusable = 10000.0;

// Residual-difference target of the correction's alternative modes; off
// (f_DERes 0) in every job the calculator runs.
extern int16_t f_DERes;
extern double G_DERes;
extern double G_DEStdBtc;
extern double G_DLStdBtc;
extern double G_DCStdBtc;
extern double G_DHStdBtc;

// Measured reflectance (percent) to internal reflectance (fraction), floored
// at 0.0001.
void saunderson(const double* refl, double* rho, double k1, double k2);

// Internal reflectance (fraction) to measured reflectance (percent), floored
// at 0.0001 percent.
void desaunder(const double* rho, double* refl, double k1, double k2);

// K/S per wavelength of a measured reflectance (percent).
void calcks(const double* refl, double* ks, double k1, double k2);

// Difference types of PaintCalcfx: 0 ΔE*ab against std_l/std_a/std_b (with
// terms of the second illuminant for 4 and 5 colorants), 1..100 blend of ΔE
// and the metamerism index, 200 ΔE*ab against a Lab colour held in the
// first three values of `standard`. Any other type leaves `diff` as it was.
//
// Computes the trial spectrum of n colorants (0..8) at `conc` over `base`:
// mode 0 reads each colorant at its own concentration; mode 1 reads colorant
// i != ref at conc[i] + conc[ref]·ratios[i]. `extra` (or null) takes part
// with its FixedConc share when that is 0 or more. Returns 0, or -1 with the
// outputs untouched for n outside 0..8 or a missing pack or table.
int16_t PaintCalcfx(int16_t n, int16_t mode, int16_t T, const double* conc, double& diff, const double* standard,
                    double* trial, const ColPack_K2* const* packs, const ColPack_K2* base,
                    const IlluminantTable* const* tables, int16_t cmc, double k1, double k2, double l, double c,
                    int16_t refIndex, const double* ratios, const ColPack_K2* extra);

// Spectral metamerism index: Σ |t - s| / s over the range (s, t fractions).
double Cal_IMS(const double* standard, const double* trial);

// ratio = Y(B) / Y(A) under tables[0]. -1 and ratio 0 when a spectrum has a
// value of 0 or below.
int16_t Contrast_Ratio(const double* A, const double* B, const IlluminantTable* const* tables, double& ratio);

// Film model: |contrast ratio - target/100| of a film of thickness X at
// loading |loading[0]| over the two backgrounds (internal reflectance), the
// colorants weighted by weights[0..m-1] (m 1..8, packs[0] holds the base's
// film data). Also written to `deviation`.
double PaintCalcfx_PigmentLoading(int16_t n, const double* loading, double& deviation, const double* background1,
                                  const double* background2, const ColPack_K2* const* packs,
                                  const IlluminantTable* const* tables, double k1, double k2, double X, double targetCR,
                                  int16_t m, const double* weights);
