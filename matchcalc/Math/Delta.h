// Colour difference of a trial against a standard spectrum under one
// illuminant, in CIELAB or CMC(l:c), with the optional strength-gap
// reduction of the trial. Differences are trial minus standard.
#pragma once

#include "matchcalc/Math/colmath.h"

#include <cstdint>

// Indexes into the six values of a colour difference.
enum DeltaIndex { DV_E = 0, DV_L, DV_A, DV_B, DV_C, DV_H };

// ΔE*ab, ΔL, Δa, Δb, ΔC, ΔH into out[6]. All six are -1.0 when either
// spectrum has a value of 0 or below. A gap of 1..50 percent first moves
// the trial that far toward its strength-corrected self; others are ignored.
void DeltaCielab(const double* standard, const double* trial, const IlluminantTable& table, double out[6],
                 int16_t gapPercent);

// CMC(l:c): ΔE, ΔL/(l·SL), Δa, Δb, ΔC/(c·SC), ΔH/SH into out[6], weights
// from the standard. -1.0 everywhere as DeltaCielab.
void DeltaCMC(const double* standard, const double* trial, const IlluminantTable& table, double l, double c,
              double out[6], int16_t gapPercent);

// ΔH from the standard's chroma and the two hue angles (degrees).
double cal_DH2(double C, double h1, double h2);

// out = the trial moved gapPercent of the way to its strength-corrected
// spectrum; a copy of the trial when a spectrum has a value of 0 or below
// or the gap lies outside 1..50.
void ReduceGap(const double* standard, const double* trial, double* out, const IlluminantTable& table,
               int16_t gapPercent);

// Strength search: out = the trial at the factor of its K/S that best meets
// the criterion (1 |ΔX|, 2 |ΔY|, 3 |ΔZ|, 4 ΔE*ab); gapOut the strength
// difference in percent, factorOut 1/best factor.
void AzzeramentoGap(const double* trialKS, const double* standard, const double* trial, double* out, double& gapOut,
                    double& factorOut, int16_t criterion, const IlluminantTable& table);

// The criterion's value for standard and trial; -1.0 for an unknown one.
double FunzGap(const double* standard, const double* trial, int16_t criterion, const IlluminantTable& table);

// K/S per wavelength of a reflectance (percent); only k1 is applied.
void calcksGap(const double* refl, double* ks, double k1, double k2);

// Reflectance (percent) of an opaque layer per K/S value.
void Calc_KS_ReflGap(double* refl, const double* ks);
