// Recipe calculation: for a set of colorants over a base, the concentrations
// whose Kubelka-Munk mixture comes closest to the standard. Three linear
// solvers and a simplex refinement; the best score wins.
//
// Order of use for one job: InitMathLib, Carica_Tristimolo_Illuminanti, fill
// the colorant packs, K2_InitFormulationCalc, then PaintCalric once per
// colorant set. The context below is process-wide: one formulation at a time.
#pragma once

#include "matchcalc/Math/colmath.h"
#include "matchcalc/Math_Tinvar/k2records.h"

#include <cstdint>

// Formulation context, set by K2_InitFormulationCalc.
extern double G_StdSpet[kMathMaxWl];
extern const IlluminantTable* G_illum[kMathMaxIllum];
extern const ColPack_K2* G_DefaultColor;
extern int16_t G_Tipo_DE;
extern double Saunder1;
extern double Saunder2;
extern double G_L_Comp;
extern double G_C_Comp;
extern double std_l;
extern double std_a;
extern double std_b;

// Stores the context (the first three tables of `tables`, a copy of the
// standard, the base pointer, T, k1, k2, l, c) and the standard's CIELAB
// under tables[0]. Returns 0; -1 when a table or the base is missing, or
// when the standard (for a type other than 200) has a value of 0 or below
// and so no colour.
int16_t K2_InitFormulationCalc(int16_t T, const IlluminantTable* const* tables, const double* standard,
                               const ColPack_K2* base, double k1, double k2, double l, double c);

// Solves one colorant set of n colorants (1..7): conc[0..n-1] the colorants'
// shares, conc[n] the base's, the rest 0; trial the predicted reflectance.
// Returns the recipe's difference, or -1.0 when n is outside 1..7 or the
// context was never set.
double PaintCalric(double* trial, int16_t n, double conc[kK2MaxColorants], const ColPack_K2* const* packs);

// The solver chain (least squares, two exact-wavelength solutions, simplex)
// keeping the best-scoring recipe in conc[0..n] and its reflectance in trial.
// n 1..7; returns 0, or -1 for a bad n.
int16_t K2_linsol(const double* standard, double* trial, double conc[kK2MaxColorants], int16_t n, int16_t mode,
                  int16_t T, const ColPack_K2* const* packs, const ColPack_K2* base,
                  const IlluminantTable* const* tables, double k1, double k2, double l, double c);

// Least squares over all wavelengths, 4 passes from the estimate in conc.
void K2_linsol_MQ(const double* standard, double conc[kK2MaxColorants], int16_t n, const ColPack_K2* const* packs,
                  const ColPack_K2* base, double k1, double k2);

// The system solved exactly at n wavelengths (choice 0: the colorants'
// absorption peaks, other: equally spaced), 4 passes.
void K2_linsol_ED(const double* standard, double conc[kK2MaxColorants], int16_t n, int16_t choice,
                  const ColPack_K2* const* packs, const ColPack_K2* base, double k1, double k2);

// Wavelength indices K2_linsol_ED uses (exposed for the search's checks).
void K2_linsol_ED_Indices(int16_t n, int16_t choice, const ColPack_K2* const* packs, int16_t idx[kK2MaxColorants]);

// Simplex refinement of conc[0..n-1]; conc[n] becomes the base share of the
// refined recipe. Returns the simplex code (1 converged).
int16_t K2_linsol_NL(const double* standard, double* trial, double conc[kK2MaxColorants], int16_t n,
                     const ColPack_K2* const* packs, const ColPack_K2* base, const IlluminantTable* const* tables,
                     int16_t cmc, double k1, double k2, double l, double c, int16_t refIndex, const double* ratios,
                     int16_t T);

// The pigment loading (fraction 0..1) at which the film of the packs'
// colorants reaches the target contrast ratio (percent). outLoading is 0
// unless the simplex converged. Returns the simplex code, -1 for bad counts.
int16_t PaintCalcolaPigmentLoading(const double* background1, const double* background2, double* loading, int16_t n,
                                   const ColPack_K2* const* packs, const IlluminantTable* const* tables, double k1,
                                   double k2, double X, double targetCR, int16_t m, const double* weights,
                                   double& outLoading);
