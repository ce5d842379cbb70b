// Colour differences and the strength-gap reduction.
#include "matchcalc/Math/Delta.h"

#include <cmath>

namespace {

constexpr double kDeg = kMathPi / 180.0;

struct Lab {
    double L, a, b, C, h;
};

bool LabOf(const double* refl, const IlluminantTable& table, Lab& out)
{
    double v[10];
    if (valcol(refl, table, v) != 0)
        return false;
    out = {v[CV_L], v[CV_A], v[CV_B], v[CV_C], v[CV_H]};
    return true;
}

// Shared steps of both differences: the gap, then the plain CIELAB terms.
bool CielabTerms(const double* standard, const double* trial, const IlluminantTable& table, double out[6],
                 int16_t gapPercent, Lab& s)
{
    double reduced[kMathMaxWl];
    // From here on trial points at the local reduced copy; the caller's spectrum is not changed.
    if (gapPercent != 0) {
        ReduceGap(standard, trial, reduced, table, gapPercent);
        trial = reduced;
    }
    // Filled before the conversions, so an early return leaves -1.0 in all six places.
    for (int i = 0; i < 6; ++i)
        out[i] = -1.0;
    Lab t;
    if (!LabOf(standard, table, s) || !LabOf(trial, table, t))
        return false;
    out[DV_L] = t.L - s.L;
    out[DV_A] = t.a - s.a;
    out[DV_B] = t.b - s.b;
    out[DV_C] = t.C - s.C;
    // The hue term uses the standard's chroma alone, while DV_E comes from L, a and b. The squares
    // of DV_L, DV_C and DV_H therefore need not add up to the square of DV_E.
    out[DV_H] = cal_DH2(s.C, s.h, t.h);
    out[DV_E] = std::sqrt(out[DV_L] * out[DV_L] + out[DV_A] * out[DV_A] + out[DV_B] * out[DV_B]);
    return true;
}

} // namespace

double cal_DH2(double C, double h1, double h2)
{
    // Flipping the sign past 180 degrees gives the short way round, because sin(170°) equals
    // sin(10°). From h1 = 350 to h2 = 10, dh is -340 and becomes 340; half of it is 170, so the
    // result is about +0.347·C, the same as for a plain step of +20 degrees.
    double dh = h2 - h1;
    if (std::fabs(dh) > 180.0)
        dh = -dh;
    return 2.0 * C * std::sin(dh / 2.0 * kDeg);
}

void DeltaCielab(const double* standard, const double* trial, const IlluminantTable& table, double out[6],
                 int16_t gapPercent)
{
    Lab s;
    CielabTerms(standard, trial, table, out, gapPercent, s);
}

void DeltaCMC(const double* standard, const double* trial, const IlluminantTable& table, double l, double c,
              double out[6], int16_t gapPercent)
{
    Lab s;
    if (!CielabTerms(standard, trial, table, out, gapPercent, s))
        return;
    const double T = (s.h >= 164.0 && s.h <= 345.0) ? 0.56 + std::fabs(0.2 * std::cos((s.h + 168.0) * kDeg))
                                                    : 0.36 + std::fabs(0.4 * std::cos((s.h + 35.0) * kDeg));
    const double c4 = s.C * s.C * s.C * s.C;
    // F blends the hue weight: at chroma 0 it is 0 and SH equals SC, while at high chroma it nears
    // 1 and SH nears SC·T. For C = 10, c4 is 10000 and F is about 0.917. The 1900 keeps the
    // divisor above zero for a neutral standard.
    const double F = std::sqrt(c4 / (c4 + 1900.0));
    // The two branches nearly meet: at L = 16 the formula would give about 0.5112.
    const double SL = s.L <= 16.0 ? 0.511 : 0.040975 * s.L / (1.0 + 0.01765 * s.L);
    const double SC = 0.0638 * s.C / (1.0 + 0.0131 * s.C) + 0.638;
    const double SH = SC * (F * T + 1.0 - F);
    // Only L, C and H are weighted; DV_A and DV_B keep their plain CIELAB values. The total must
    // be computed last, from the weighted terms. l and c are divisors and must not be zero.
    out[DV_L] = out[DV_L] / (l * SL);
    out[DV_C] = out[DV_C] / (c * SC);
    out[DV_H] = out[DV_H] / SH;
    out[DV_E] = std::sqrt(out[DV_L] * out[DV_L] + out[DV_C] * out[DV_C] + out[DV_H] * out[DV_H]);
}

void calcksGap(const double* refl, double* ks, double k1, double /*k2*/)
{
    const int nwl = MathNumWl();
    for (int w = 0; w < nwl; ++w) {
        double r = refl[w] / 100.0 - k1;
        // The limits keep r strictly between 0 and 1, so the division below stays finite and K/S
        // stays positive. With k1 = 0, a reflectance of 50 gives r = 0.5 and K/S = 0.25.
        if (r <= 0.0)
            r = 0.0001;
        if (r >= 1.0)
            r = 0.9999;
        ks[w] = (1.0 - r) * (1.0 - r) / (2.0 * r);
    }
}

void Calc_KS_ReflGap(double* refl, const double* ks)
{
    const int nwl = MathNumWl();
    for (int w = 0; w < nwl; ++w) {
        // A negative K/S counts as 0, which yields 100 percent. A K/S of 0.25 gives 100 / (1.25 +
        // 0.75) = 50, the inverse of calcksGap with k1 = 0.
        const double k = ks[w] < 0.0 ? 0.0 : ks[w];
        // 1 + k - sqrt(k² + 2k), written without the cancellation for large k.
        refl[w] = 100.0 / (1.0 + k + std::sqrt(k * k + 2.0 * k));
    }
}

double FunzGap(const double* standard, const double* trial, int16_t criterion, const IlluminantTable& table)
{
    if (criterion == 4) {
        double d[6];
        // The gap must be 0 here: any usable gap would lead through ReduceGap and AzzeramentoGap
        // back into this function without end.
        DeltaCielab(standard, trial, table, d, 0);
        return d[DV_E];
    }
    if (criterion < 1 || criterion > 3)
        return -1.0;
    double s[10], t[10];
    if (valcol(standard, table, s) != 0 || valcol(trial, table, t) != 0)
        return -1.0;
    const int i = criterion == 1 ? CV_X : criterion == 2 ? CV_Y : CV_Z;
    return std::fabs(t[i] - s[i]);
}

void AzzeramentoGap(const double* trialKS, const double* standard, const double* trial, double* out, double& gapOut,
                    double& factorOut, int16_t criterion, const IlluminantTable& table)
{
    const int nwl = MathNumWl();
    double spectrum[kMathMaxWl];
    double scaled[kMathMaxWl];
    auto spectrumAt = [&](double f) {
        for (int w = 0; w < nwl; ++w)
            scaled[w] = f * trialKS[w];
        Calc_KS_ReflGap(spectrum, scaled);
    };

    double s[10], t[10];
    double f = 1.0;
    if (valcol(standard, table, s) == 0 && valcol(trial, table, t) == 0 && t[CV_Y] > 0.0)
        f = s[CV_Y] / t[CV_Y];
    double best = f, saved = f;
    spectrumAt(f);
    double v = FunzGap(standard, spectrum, criterion, table);
    double bestValue = v;
    double step = 0.2;
    bool reversed = false;
    // Steps f by a growing or shrinking factor and keeps the lowest value seen. The first rise
    // only marks its f in saved; the second ends the search if it lies within 0.01 of the best
    // value, else the walk restarts from saved with half the step in the opposite direction. Steps
    // run 0.2, -0.1, 0.05 and so on: with saved = 1.44, the next f after the first turn is 1.296.
    // The counter bounds the loop when the value never rises, as with a constant -1.0 from
    // FunzGap.
    for (long counter = 0;; ++counter) {
        const double previous = v;
        f *= 1.0 + step;
        spectrumAt(f);
        v = FunzGap(standard, spectrum, criterion, table);
        if (counter > 10000)
            break;
        if (v > previous) {
            if (reversed) {
                if (std::fabs(v - bestValue) <= 0.01)
                    break;
                step /= -2.0;
                f = saved;
                reversed = false;
            } else {
                saved = f;
                reversed = true;
            }
        } else if (v < bestValue) {
            bestValue = v;
            best = f;
        }
    }
    // spectrum still holds the last factor tried, which is normally past the minimum, so it is
    // rebuilt at the best one.
    spectrumAt(best);
    for (int w = 0; w < nwl; ++w)
        out[w] = spectrum[w];
    // A best factor of 0.8 means the trial's K/S had to shrink to 0.8: factorOut is 1.25 and the
    // trial is 25 percent stronger.
    factorOut = 1.0 / best;
    gapOut = (1.0 / best - 1.0) * 100.0;
}

void ReduceGap(const double* standard, const double* trial, double* out, const IlluminantTable& table,
               int16_t gapPercent)
{
    const int nwl = MathNumWl();
    bool usable = gapPercent >= 1 && gapPercent <= 50;
    for (int w = 0; usable && w < nwl; ++w)
        if (!(standard[w] > 0.0) || !(trial[w] > 0.0))
            usable = false;
    if (!usable) {
        for (int w = 0; w < nwl; ++w)
            out[w] = trial[w];
        return;
    }
    double ks[kMathMaxWl], corrected[kMathMaxWl];
    calcksGap(trial, ks, 0.0, 0.0);
    double gap = 0.0, factor = 0.0;
    // Criterion 4 searches for the smallest ΔE*ab; gap and factor are required by the call but not
    // used here.
    AzzeramentoGap(ks, standard, trial, corrected, gap, factor, 4, table);
    // With trial 40, corrected 44 and gapPercent 25, the result is 40 + 25 · 4 / 100 = 41.
    for (int w = 0; w < nwl; ++w)
        out[w] = trial[w] + gapPercent * (corrected[w] - trial[w]) / 100.0;
}
