/*
 * Checks the CIELAB and CMC differences and the reduction of strength gaps between a standard and
 * a trial spectrum. Colours are chosen as L, a, b or in polar form, turned into spectra that give
 * those values under a table with one wavelength per tristimulus value, and passed to the engine;
 * the terms that come back are compared with formulas written out here. The gap tests need every
 * wavelength to count, so they set the range first and then build a smooth table for it.
 */
#include "matchcalc/Math/tests/MathTestUtil.h"

using namespace mtest;

namespace {

// Uses the full M_PI while the engine has a shorter pi, which is why hue comparisons here allow
// slightly more tolerance than the others.
constexpr double kRad = M_PI / 180.0;

struct LabC {
    double L, a, b;
    double C() const { return std::hypot(a, b); }
    double h() const
    {
        // atan2 yields -180 to 180; negative angles are shifted so that hue runs from 0 to 360, as
        // the engine's does.
        double h = std::atan2(b, a) / kRad;
        return h < 0 ? h + 360 : h;
    }
};

// Builds a colour from chroma and hue, so a pair can differ in just one of them.
LabC Polar(double L, double C, double hDeg)
{
    return {L, C * std::cos(hDeg * kRad), C * std::sin(hDeg * kRad)};
}

// CMC(l:c) as published (Clarke, McDonald and Rigg, 1984), weights from the
// standard and ΔH from ΔE*ab, ΔL and ΔC.
double TextbookCmc(const LabC& s, const LabC& t, double l, double c)
{
    const double dL = t.L - s.L, da = t.a - s.a, db = t.b - s.b;
    const double dC = t.C() - s.C();
    // With equal hues the difference is zero in theory, and rounding could push it below zero; the
    // clamp keeps it valid as a square.
    const double dH2 = std::max(0.0, da * da + db * db - dC * dC);
    // The weights come from the standard alone, so swapping standard and trial changes the result.
    const double C1 = s.C(), h1 = s.h();
    const double SL = s.L < 16 ? 0.511 : 0.040975 * s.L / (1 + 0.01765 * s.L);
    const double SC = 0.0638 * C1 / (1 + 0.0131 * C1) + 0.638;
    // F is 0 for a grey standard and nears 1 as chroma grows, so the hue dependence T fades out
    // near the neutral axis.
    const double F = std::sqrt(std::pow(C1, 4) / (std::pow(C1, 4) + 1900));
    const double T = (h1 >= 164 && h1 <= 345) ? 0.56 + std::fabs(0.2 * std::cos((h1 + 168) * kRad))
                                              : 0.36 + std::fabs(0.4 * std::cos((h1 + 35) * kRad));
    const double SH = SC * (F * T + 1 - F);
    return std::sqrt(std::pow(dL / (l * SL), 2) + std::pow(dC / (c * SC), 2) + dH2 / (SH * SH));
}

// Runs the engine's CMC with no gap reduction and returns the total; out6, when given, receives
// all six terms. Colours must have L above 8 and positive reflectances, the limits of
// SpectrumForLab and cie64.
double Cmc(const LabC& s, const LabC& t, double l = 1, double c = 1, double out6[6] = nullptr)
{
    const IlluminantTable table = PointTable();
    const Spectrum ss = SpectrumForLab(s.L, s.a, s.b), ts = SpectrumForLab(t.L, t.a, t.b);
    double d[6];
    DeltaCMC(ss.data(), ts.data(), table, l, c, d, 0);
    if (out6)
        std::copy(d, d + 6, out6);
    return d[DV_E];
}

} // namespace

TEST(ColorDifference, CielabTermsAreTrialMinusStandard)
{
    const IlluminantTable table = PointTable();
    const LabC s{50, 30, 20}, t{52, 27, 25};
    const Spectrum ss = SpectrumForLab(s.L, s.a, s.b), ts = SpectrumForLab(t.L, t.a, t.b);
    double d[6];
    DeltaCielab(ss.data(), ts.data(), table, d, 0);
    EXPECT_NEAR(d[DV_L], 2, 1e-6);
    EXPECT_NEAR(d[DV_A], -3, 1e-6);
    EXPECT_NEAR(d[DV_B], 5, 1e-6);
    // The terms 2, -3 and 5 give √38 ≈ 6.164.
    EXPECT_NEAR(d[DV_E], std::sqrt(4 + 9 + 25), 1e-6);
    EXPECT_NEAR(d[DV_C], t.C() - s.C(), 1e-6);
    // ΔH from the standard's chroma: 2·Cs·sin(Δh/2).
    EXPECT_NEAR(d[DV_H], 2 * s.C() * std::sin((t.h() - s.h()) / 2 * kRad), 1e-5);

    // A spectrum against itself must give zero in all terms, with no noise from the hue
    // calculation.
    DeltaCielab(ss.data(), ss.data(), table, d, 0);
    EXPECT_NEAR(d[DV_E], 0, 1e-12);
    EXPECT_NEAR(d[DV_H], 0, 1e-12);
    EXPECT_NEAR(Cmc(s, s), 0, 1e-12);
}

// Pairs where the published formula and ours agree: equal chroma (ΔH is then
// the same either way) or equal hue; across the hue zones of T, low and high
// lightness and chroma.
TEST(ColorDifference, CmcMatchesThePublishedFormula)
{
    // At equal chroma Δa² + Δb² equals (2·C·sin(Δh/2))², so both ways of finding ΔH meet. The pair
    // from 350 to 10 degrees also crosses hue zero.
    struct Pair {
        LabC s, t;
        double l, c;
    } pairs[] = {
        {Polar(50, 36, 33.7), Polar(52, 36, 40), 1, 1}, {Polar(60, 45, 236), Polar(58, 45, 230), 1, 1},
        {Polar(60, 45, 236), Polar(58, 45, 230), 2, 1}, {Polar(40, 60, 100), Polar(40, 66, 100), 1, 1},
        {Polar(10, 20, 300), Polar(12, 20, 310), 1, 1}, {Polar(80, 5, 350), Polar(80, 5, 10), 1, 1},
        {Polar(35, 70, 170), Polar(36, 70, 168), 2, 1}, {Polar(90, 2, 200), Polar(88, 3, 200), 1, 1},
    };
    for (const Pair& p : pairs)
        EXPECT_NEAR(Cmc(p.s, p.t, p.l, p.c), TextbookCmc(p.s, p.t, p.l, p.c), 2e-5)
            << p.s.L << " " << p.s.h() << " -> " << p.t.L << " " << p.t.h();
}

TEST(ColorDifference, CmcWeightsAtTheirBoundaries)
{
    // T switches form at 164 and 345 degrees inclusive; SL at L 16 inclusive.
    // (Just inside: the engine's degrees carry its short pi.)
    for (double hs : {164.001, 344.999, 163.9, 345.1}) {
        // At 164 degrees the two forms of T give about 0.7366 and 0.7382. That moves the weighted
        // hue term by only about 0.008, so the tolerance below has to be far tighter than that.
        const LabC s = Polar(50, 30, hs), t = Polar(50, 30, hs + 10);
        double d[6];
        Cmc(s, t, 1, 1, d);
        const double C = s.C();
        const double F = std::sqrt(std::pow(C, 4) / (std::pow(C, 4) + 1900));
        const double SC = 0.0638 * C / (1 + 0.0131 * C) + 0.638;
        const double T = (hs >= 164 && hs <= 345) ? 0.56 + std::fabs(0.2 * std::cos((hs + 168) * kRad))
                                                  : 0.36 + std::fabs(0.4 * std::cos((hs + 35) * kRad));
        // The trial lies 10 degrees further on, so half the hue step is 5 degrees.
        const double rawH = 2 * C * std::sin(5 * kRad);
        EXPECT_NEAR(d[DV_H], rawH / (SC * (F * T + 1 - F)), 2e-5) << hs;
    }
    double d16[6], d1601[6];
    // At L 16 the fixed weight gives 2 / 0.511 ≈ 3.9139, while the formula would give about
    // 3.9121; the tolerance of 1e-4 tells them apart.
    Cmc(Polar(16, 10, 50), Polar(18, 10, 50), 1, 1, d16);
    EXPECT_NEAR(d16[DV_L], 2 / 0.511, 1e-4);
    Cmc(Polar(16.01, 10, 50), Polar(18.01, 10, 50), 1, 1, d1601);
    EXPECT_NEAR(d1601[DV_L], 2 / (0.040975 * 16.01 / (1 + 0.01765 * 16.01)), 1e-4);
}

TEST(ColorDifference, LightnessWeightHalvesTheLightnessTerm)
{
    double d1[6], d2[6];
    Cmc(Polar(50, 20, 80), Polar(54, 20, 80), 1, 1, d1);
    Cmc(Polar(50, 20, 80), Polar(54, 20, 80), 2, 1, d2);
    // l divides only the lightness term: ΔL = 4 counts half as much with l = 2.
    EXPECT_NEAR(d2[DV_L], d1[DV_L] / 2, 1e-9);
    EXPECT_NEAR(d2[DV_A], d1[DV_A], 1e-12); // Δa and Δb stay unweighted
}

TEST(ColorDifference, HueStepAcrossZeroEqualsTheSameStepElsewhere)
{
    // Equal up to the engine's short pi.
    EXPECT_NEAR(cal_DH2(30, 350, 10), cal_DH2(30, 100, 120), 1e-4);
    // The plain difference is 340 degrees, but the short way round is -20, so the sign must turn
    // negative.
    EXPECT_NEAR(cal_DH2(30, 10, 350), cal_DH2(30, 120, 100), 1e-4);
    EXPECT_NEAR(cal_DH2(30, 100, 120), 2 * 30 * std::sin(10 * kRad), 1e-5);
}

TEST(ColorDifference, ZeroReflectanceGivesMinusOneEverywhere)
{
    const IlluminantTable table = PointTable();
    Spectrum s = SpectrumForLab(50, 10, 10), t = s;
    // One dark wavelength is enough, even where the table has no weight. The spectrum is the trial
    // in the first call and the standard in the second.
    t[5] = 0.0;
    double d[6];
    DeltaCielab(s.data(), t.data(), table, d, 0);
    for (double v : d)
        EXPECT_EQ(v, -1.0);
    DeltaCMC(t.data(), s.data(), table, 1, 1, d, 0);
    for (double v : d)
        EXPECT_EQ(v, -1.0);
}

TEST(GapReduction, OutOfRangeGapsLeaveTheComparisonAlone)
{
    RangeGuard guard;
    InitMathLib(400, 700, 20);
    // SmoothTable samples the current range, so it must be built after InitMathLib.
    const IlluminantTable table = SmoothTable();
    Spectrum s, t;
    for (int w = 0; w < 16; ++w) {
        s[w] = 30 + 2 * w;
        t[w] = 25 + 2.2 * w;
    }
    double plain[6], d[6];
    DeltaCielab(s.data(), t.data(), table, plain, 0);
    // Just outside the percentages that take effect, on both sides; each must give the same result
    // as no reduction.
    for (int16_t gap : {0, 51, 100, -5}) {
        DeltaCielab(s.data(), t.data(), table, d, gap);
        EXPECT_DOUBLE_EQ(d[DV_E], plain[DV_E]) << gap;
    }
    // A spectrum that cannot be compared passes through unchanged.
    Spectrum dark = t, out{};
    dark[3] = 0.0;
    ReduceGap(s.data(), dark.data(), out.data(), table, 20);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(out[w], dark[w]);
}

TEST(GapReduction, StrengthDifferenceIsFoundAndRemovedInProportion)
{
    RangeGuard guard;
    InitMathLib(400, 700, 20);
    const IlluminantTable table = SmoothTable();
    // Trial: the standard's K/S made 25 % stronger.
    double ksS[kMathMaxWl], ksT[kMathMaxWl];
    Spectrum s, t;
    // A floor of 0.2 with an absorption peak of 1.0 at index 9 keeps K/S positive everywhere.
    for (int w = 0; w < 16; ++w)
        ksS[w] = 0.2 + 0.8 * std::exp(-0.5 * std::pow((w - 9) / 3.0, 2));
    for (int w = 0; w < 16; ++w)
        ksT[w] = 1.25 * ksS[w];
    // Turns K/S into percent reflectance: K/S 1.0 gives about 26.8, and the trial's 1.25 about
    // 23.4.
    Calc_KS_ReflGap(s.data(), ksS);
    Calc_KS_ReflGap(t.data(), ksT);
    for (int w = 0; w < 16; ++w) // the opaque-layer formula, by hand
        EXPECT_NEAR(s[w], 100 * (1 + ksS[w] - std::sqrt(ksS[w] * ksS[w] + 2 * ksS[w])), 1e-9);

    double back[kMathMaxWl];
    // Inverse of the step above; with both surface terms zero the round trip returns the same K/S.
    calcksGap(t.data(), back, 0, 0);
    for (int w = 0; w < 16; ++w)
        EXPECT_NEAR(back[w], ksT[w], 1e-9);

    double out[kMathMaxWl], gap = 0, factor = 0;
    // Takes the trial's K/S and finds the strength factor against the standard. The gap is the
    // excess in percent, (1.25 - 1) · 100 = 25, and out is the trial with that excess removed.
    AzzeramentoGap(back, s.data(), t.data(), out, gap, factor, 4, table);
    EXPECT_NEAR(factor, 1.25, 0.01);
    EXPECT_NEAR(gap, 25.0, 1.0);
    double d[6];
    DeltaCielab(s.data(), out, table, d, 0);
    EXPECT_LT(d[DV_E], 0.1);

    double half[6], none[6];
    DeltaCielab(s.data(), t.data(), table, none, 0);
    DeltaCielab(s.data(), t.data(), table, half, 50);
    // Removing half the gap only roughly halves ΔE, because colour does not change linearly with
    // strength; hence the 10 % margin.
    EXPECT_NEAR(half[DV_E], none[DV_E] / 2, none[DV_E] * 0.1);
    EXPECT_EQ(FunzGap(s.data(), t.data(), 9, table), -1.0);
    double xyz[10], xyzT[10];
    valcol(s.data(), table, xyz);
    valcol(t.data(), table, xyzT);
    // Selector 2 compares the two spectra by the size of their Y difference; the unknown selector
    // 9 above gives -1.
    EXPECT_NEAR(FunzGap(s.data(), t.data(), 2, table), std::fabs(xyzT[CV_Y] - xyz[CV_Y]), 1e-12);
}
