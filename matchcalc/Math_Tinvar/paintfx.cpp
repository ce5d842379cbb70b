// Kubelka-Munk forward model, metamerism index and film model.
#include "matchcalc/Math_Tinvar/paintfx.h"

#include "matchcalc/Math/EngineGuard.h"
#include "matchcalc/Math/Delta.h"
#include "matchcalc/Math_Tinvar/Calric.h"

#include <cmath>

int16_t f_DERes = 0;
double G_DERes = 0.0;
double G_DEStdBtc = 0.0;
double G_DLStdBtc = 0.0;
double G_DCStdBtc = 0.0;
double G_DHStdBtc = 0.0;

namespace {

// Internal reflectance of an opaque layer: 1 + k - sqrt(k² + 2k), in the
// form that keeps its precision for large k. No scattering with some
// absorption is black; no scattering and no absorption counts as k = 0.
double OpaqueRho(double K, double S)
{
    // Zero over zero gives NaN here. The negated test on the next line catches NaN together with
    // negative quotients and turns both into 0, so such a layer returns 1.
    double ks = K / S;
    if (!(ks > 0.0))
        ks = 0.0;
    if (std::isinf(ks))
        return 0.0;
    // Multiplying 1 + k - sqrt(k² + 2k) by its conjugate leaves 1 in the numerator, so no two
    // large, nearly equal numbers are subtracted. For k = 0.25 the root is 0.75 and the result is
    // 1 / 2 = 0.5.
    return 1.0 / (1.0 + ks + std::sqrt(ks * ks + 2.0 * ks));
}

} // namespace

int16_t PaintCalcfx(int16_t n, int16_t mode, int16_t T, const double* conc, double& diff, const double* standard,
                    double* trial, const ColPack_K2* const* packs, const ColPack_K2* base,
                    const IlluminantTable* const* tables, int16_t cmc, double k1, double k2, double l, double c,
                    int16_t refIndex, const double* ratios, const ColPack_K2* extra)
{
    mc::EngineGuard guard;
    // These checks come before the first write to trial or diff, which is what keeps both
    // untouched when -1 is returned.
    if (n < 0 || n > kK2MaxColorants || !base || !tables || !tables[0] || (n > 0 && !packs))
        return -1;
    for (int i = 0; i < n; ++i)
        if (!packs[i])
            return -1;

    double C[kK2MaxColorants];
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        // A negative concentration counts by its size, so -0.2 mixes like 0.2.
        C[i] = std::fabs(conc[i]);
        s += C[i];
    }
    const bool withExtra = extra && extra->FixedConc >= 0.0;
    const double x = withExtra ? extra->FixedConc : 0.0;
    // The colorants may fill only what the fixed share leaves. With x = 0, {0.7, 0.5} sums to 1.2
    // and becomes {7/12, 5/12}, which leaves the base nothing; smaller sums are not scaled up.
    if (s > 1.0 - x) {
        const double scale = (1.0 - x) / s;
        for (int i = 0; i < n; ++i)
            C[i] *= scale;
    }
    double Cb = 1.0 - x;
    for (int i = 0; i < n; ++i)
        Cb -= C[i];

    // Concentration at which each colorant's tables are read.
    double at[kK2MaxColorants];
    // A null ratios array or a reference index outside 0..n-1 makes mode 1 behave like mode 0. The
    // raised value only selects where the table is read; the weight in the mixture stays C[i].
    const bool raised = mode == 1 && ratios && refIndex >= 0 && refIndex < n;
    for (int i = 0; i < n; ++i)
        at[i] = (raised && i != refIndex) ? C[i] + C[refIndex] * ratios[i] : C[i];

    const int nwl = MathNumWl();
    double rho[kMathMaxWl];
    for (int w = 0; w < nwl; ++w) {
        const int16_t wi = static_cast<int16_t>(w);
        // The tables hold K and S per unit of concentration and vary with the level, so each is
        // interpolated at a concentration and then multiplied by the share. The base is read at
        // its own share Cb.
        double K = Cb * finter(base->K, base->LevelConc, Cb, wi, base->NumLevels);
        double S = Cb * finter(base->S, base->LevelConc, Cb, wi, base->NumLevels);
        for (int i = 0; i < n; ++i) {
            const ColPack_K2& p = *packs[i];
            K += C[i] * finter(p.K, p.LevelConc, at[i], wi, p.NumLevels);
            S += C[i] * finter(p.S, p.LevelConc, at[i], wi, p.NumLevels);
        }
        if (withExtra) {
            K += x * finter(extra->K, extra->LevelConc, x, wi, extra->NumLevels);
            S += x * finter(extra->S, extra->LevelConc, x, wi, extra->NumLevels);
        }
        rho[w] = OpaqueRho(K, S);
    }
    // The trial spectrum is written before the type is looked at, so a type that leaves diff alone
    // still delivers the spectrum.
    desaunder(rho, trial, k1, k2);

    if (T == 0 || T == 200) {
        double v[10];
        // A spectrum without colour values is reported through the score with return code 0, so
        // callers must look at diff as well as the code.
        if (valcol(trial, *tables[0], v) != 0) {
            diff = kK2Unusable;
            return 0;
        }
        // Type 0 reads std_l, std_a and std_b as they stand, so they must already belong to this
        // standard. Only type 200 takes standard as three Lab numbers.
        const double rl = T == 0 ? std_l : standard[0];
        const double ra = T == 0 ? std_a : standard[1];
        const double rb = T == 0 ? std_b : standard[2];
        double d = std::sqrt((v[CV_L] - rl) * (v[CV_L] - rl) + (v[CV_A] - ra) * (v[CV_A] - ra) +
                             (v[CV_B] - rb) * (v[CV_B] - rb));
        if (T == 0) {
            // The second illuminant adds squared terms: Δa for 4 colorants, Δa and Δb for 5. With
            // d = 3 and Δa = 4, the score for 4 colorants is 5.
            if ((n == 4 || n == 5) && tables[1]) {
                double d2[6];
                if (cmc)
                    DeltaCMC(standard, trial, *tables[1], l, c, d2, 0);
                else
                    DeltaCielab(standard, trial, *tables[1], d2, 0);
                d = n == 4 ? std::sqrt(d * d + d2[DV_A] * d2[DV_A])
                           : std::sqrt(d * d + d2[DV_A] * d2[DV_A] + d2[DV_B] * d2[DV_B]);
            }
            // Since d is not negative, G_DERes > d makes G_DERes positive and the next test makes
            // G_DEStdBtc larger still, so q lies between 0 and 1 and the division is defined.
            if (f_DERes != 0 && G_DERes > d && G_DERes < G_DEStdBtc && n <= 3) {
                const double q = G_DERes / G_DEStdBtc;
                double dc[6];
                DeltaCMC(standard, trial, *tables[0], l, c, dc, 0);
                // The score becomes the distance from a point at fraction q of the stored
                // differences. With q = 0.25 and G_DLStdBtc = 2, a lightness term of 0.5 costs
                // nothing.
                const double dl = dc[DV_L] - q * G_DLStdBtc;
                const double dC = dc[DV_C] - q * G_DCStdBtc;
                const double dh = dc[DV_H] - q * G_DHStdBtc;
                d = std::sqrt(dl * dl + dC * dC + dh * dh);
            }
        }
        diff = d;
    } else if (T >= 1 && T <= 100) {
        double e6[6];
        if (cmc)
            DeltaCMC(standard, trial, *tables[0], l, c, e6, 0);
        else
            DeltaCielab(standard, trial, *tables[0], e6, 0);
        const double m = Cal_IMS(standard, trial);
        // Above 3 colorants the blend is half and half whatever T says. Otherwise T is the
        // percentage of the index: T = 20 gives 0.8 ΔE + 0.2 m.
        diff = n > 3 ? 0.5 * e6[DV_E] + 0.5 * m : (1.0 - T / 100.0) * e6[DV_E] + (T / 100.0) * m;
    }
    return 0;
}

double Cal_IMS(const double* standard, const double* trial)
{
    const int nwl = MathNumWl();
    double sum = 0.0;
    for (int w = 0; w < nwl; ++w) {
        double s = standard[w] / 100.0;
        // An exact zero in the standard would divide by zero. The tiny substitute makes even a
        // faint trial value there dominate the sum.
        if (s == 0.0)
            s = 1e-11;
        sum += std::fabs(trial[w] / 100.0 - s) / s;
    }
    return sum;
}

int16_t Contrast_Ratio(const double* A, const double* B, const IlluminantTable* const* tables, double& ratio)
{
    ratio = 0.0;
    if (!tables || !tables[0])
        return -1;
    double X, YA, YB, Z;
    int16_t errA = 0, errB = 0;
    cie64(A, *tables[0], X, YA, Z, errA);
    cie64(B, *tables[0], X, YB, Z, errB);
    if (errA != 0 || errB != 0)
        return -1;
    // X and Z are scratch values that the second cie64 call overwrites; only the two Y values
    // count. YA = 80 and YB = 60 give 0.75.
    ratio = YB / YA;
    return 0;
}

double PaintCalcfx_PigmentLoading(int16_t /*n*/, const double* loading, double& deviation, const double* background1,
                                  const double* background2, const ColPack_K2* const* packs,
                                  const IlluminantTable* const* tables, double k1, double k2, double X, double targetCR,
                                  int16_t m, const double* weights)
{
    mc::EngineGuard guard;
    if (m < 1 || m > kK2MaxColorants || !packs || !packs[0]) {
        deviation = kK2Unusable;
        return deviation;
    }
    for (int j = 0; j < m; ++j)
        if (!packs[j]) {
            deviation = kK2Unusable;
            return deviation;
        }
    const double L = std::fabs(loading[0]);
    double W = 0.0;
    for (int j = 0; j < m; ++j)
        W += weights[j];
    // The cap keeps the base share 1 - W from going negative; the weights themselves are used as
    // given.
    if (W > 1.0)
        W = 1.0;

    const int nwl = MathNumWl();
    const ColPack_K2& first = *packs[0];
    double r1[kMathMaxWl], r2[kMathMaxWl];
    for (int w = 0; w < nwl; ++w) {
        double K = (1.0 - W) * first.FilmBaseK[w];
        double S = (1.0 - W) * first.FilmBaseS[w];
        for (int j = 0; j < m; ++j) {
            K += weights[j] * packs[j]->FilmK[w];
            S += weights[j] * packs[j]->FilmS[w];
        }
        const double g1 = background1[w], g2 = background2[w];
        const double Z = S * X * L;
        // The negated test also catches NaN. Because S = 0 ends here too, the division K / S below
        // never sees a zero S.
        if (!(Z > 0.0)) { // no film: the background shows through
            r1[w] = g1;
            r2[w] = g2;
            continue;
        }
        const double a = 1.0 + K / S;
        const double b = std::sqrt(a * a - 1.0);
        const double u = b * Z;
        // b·coth(u), which tends to 1/Z as the absorption vanishes.
        const double bc = u > 1e-8 ? b / std::tanh(u) : 1.0 / Z;
        // For a thick film coth tends to 1, and since (a - b)(a + b) = 1 the result tends to a - b
        // for either background.
        r1[w] = (1.0 - g1 * (a - bc)) / (a - g1 + bc);
        r2[w] = (1.0 - g2 * (a - bc)) / (a - g2 + bc);
    }
    double m1[kMathMaxWl], m2[kMathMaxWl];
    desaunder(r1, m1, k1, k2);
    desaunder(r2, m2, k1, k2);
    double cr = 0.0;
    // When no ratio can be formed cr stays 0, and the deviation is then the whole target: 0.98 for
    // a target of 98.
    Contrast_Ratio(m1, m2, tables, cr);
    deviation = std::fabs(cr - targetCR / 100.0);
    return deviation;
}
