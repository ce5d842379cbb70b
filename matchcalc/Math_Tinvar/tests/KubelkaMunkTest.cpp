/*
 * Checks the optical model against hand-worked numbers and closed formulas written out in the
 * tests. The path goes from the surface correction in both directions, through mixing K and S of
 * packs and the scores derived from the trial spectrum, to films over two backgrounds. Flat
 * spectra and packs with constant K and S reduce many cases to one number that can be worked out
 * on paper. The fixture sets the wavelength range and two illuminants before each test, and the
 * test of the difference types must also initialise the standard before it asks for a type 0
 * score.
 */
#include "matchcalc/Math_Tinvar/tests/TinvarTestUtil.h"

using namespace mtest;

namespace {

class KM : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitMathLib(400, 700, 20);
        t0 = SmoothTable();
        // If both illuminants were equal, a mix-up between their terms in the score for 4
        // colorants would go unnoticed.
        t1 = SmoothTable(25.0); // a second illuminant, shifted
    }
    RangeGuard guard;
    IlluminantTable t0, t1;
    // The third entry stays null; the pointers refer to the fixture's own tables and live as long
    // as it does.
    const IlluminantTable* tables[3] = {&t0, &t1, nullptr};
};

Spectrum Flat(double v)
{
    Spectrum s;
    s.fill(v);
    return s;
}

// Reflectance (percent) of an opaque layer of K/S ks seen through a surface
// with Saunderson constants k1, k2: the textbook formulas, written out here.
double Measured(double ks, double k1, double k2)
{
    // This is the direct form with the subtraction, kept different from the model's reciprocal
    // form so that the two check each other. With ks = 0.25 and both constants 0 the result is 50.
    const double rinf = 1 + ks - std::sqrt(ks * ks + 2 * ks);
    return 100 * (k1 + (1 - k1) * (1 - k2) * rinf / (1 - k2 * rinf));
}

} // namespace

TEST_F(KM, KOverSOfFiftyPercentIsAQuarter)
{
    const Spectrum r = Flat(50);
    double ks[kMathMaxWl];
    calcks(r.data(), ks, 0, 0);
    // (1 - 0.5)² / (2·0.5) = 0.25. The first and last of the 16 wavelengths are checked to show
    // that the loop covers the range.
    EXPECT_DOUBLE_EQ(ks[0], 0.25);
    EXPECT_DOUBLE_EQ(ks[15], 0.25);
}

TEST_F(KM, SaundersonExampleForPaintSurfaces)
{
    // k1 = 0.04, k2 = 0.6: a measured 20 % is an internal 1/3 (0.16/0.48),
    // whose K/S is (2/3)²/(2/3) = 2/3; 100 % stays 1; 50 % is 0.46/0.66.
    Spectrum r = Flat(50);
    r[0] = 20;
    r[1] = 100;
    r[2] = 4; // exactly the surface reflection: nothing left inside
    double rho[kMathMaxWl], ks[kMathMaxWl];
    saunderson(r.data(), rho, 0.04, 0.6);
    EXPECT_NEAR(rho[0], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(rho[1], 1.0, 1e-12);
    // 4 % minus the surface share of 0.04 is zero, so the floor of 0.0001 shows here.
    EXPECT_NEAR(rho[2], 0.0001, 1e-15);
    // The denominator is 0.96·0.4 + 0.6·0.46 = 0.384 + 0.276 = 0.66.
    EXPECT_NEAR(rho[3], 0.46 / 0.66, 1e-12);
    calcks(r.data(), ks, 0.04, 0.6);
    EXPECT_NEAR(ks[0], 2.0 / 3.0, 1e-12);
}

// The values run from 5 to 95 %, above the largest k1 of 4 %. The floor would lose information, so
// the round trip only holds above it.
TEST_F(KM, DesaunderInvertsSaunderson)
{
    Spectrum r;
    for (int w = 0; w < 16; ++w)
        r[w] = 5 + 6 * w;
    for (auto [k1, k2] : {std::pair{0.04, 0.6}, std::pair{0.0, 0.0}, std::pair{0.035, 0.55}}) {
        double rho[kMathMaxWl], back[kMathMaxWl];
        saunderson(r.data(), rho, k1, k2);
        desaunder(rho, back, k1, k2);
        for (int w = 0; w < 16; ++w)
            EXPECT_NEAR(back[w], r[w], 1e-9) << k1 << " " << w;
    }
    double rho[kMathMaxWl], out[kMathMaxWl];
    for (int w = 0; w < 16; ++w)
        rho[w] = 0.01 * w + 0.1;
    // With both constants 0 only the change from fraction to percent is left: 0.17 becomes 17.
    desaunder(rho, out, 0, 0);
    EXPECT_DOUBLE_EQ(out[7], 100 * rho[7]);
}

TEST_F(KM, MixtureReflectanceFollowsTheTwoConstantTheory)
{
    // Base: white, K 0.02 / S 1. Colorant: K rises with wavelength, S 0.1.
    const ColPack_K2 base = Pack([](int) { return 0.02; }, [](int) { return 1.0; });
    const ColPack_K2 col = Pack([](int w) { return 0.5 + 0.3 * w; }, [](int) { return 0.1; });
    const ColPack_K2* packs[1] = {&col};
    const double conc[1] = {0.1};
    const Spectrum std_ = Flat(50);
    Spectrum trial{};
    double d = 0;
    ASSERT_EQ(PaintCalcfx(1, 0, 0, conc, d, std_.data(), trial.data(), packs, &base, tables, 0, 0.04, 0.6, 1, 1, -1,
                          nullptr, nullptr),
              0);
    for (int w = 0; w < 16; ++w) {
        // The colorant has share 0.1 and the base 0.9. At index 0 this gives K = 0.05 + 0.018 =
        // 0.068 and S = 0.91.
        const double K = 0.1 * (0.5 + 0.3 * w) + 0.9 * 0.02, S = 0.1 * 0.1 + 0.9 * 1.0;
        EXPECT_NEAR(trial[w], Measured(K / S, 0.04, 0.6), 1e-9) << w;
    }
}

TEST_F(KM, ConcentrationsAreScaledAndTheBaseTakesTheRest)
{
    // Each pack's K/S identifies it: K 1, 2 and 4 over S 1.
    const ColPack_K2 base = Pack([](int) { return 4.0; }, [](int) { return 1.0; });
    const ColPack_K2 a = Pack([](int) { return 1.0; }, [](int) { return 1.0; });
    const ColPack_K2 b = Pack([](int) { return 2.0; }, [](int) { return 1.0; });
    ColPack_K2 extra = Pack([](int) { return 8.0; }, [](int) { return 1.0; });
    const ColPack_K2* packs[2] = {&a, &b};
    const Spectrum std_ = Flat(50);
    // Without a surface correction the trial is the internal reflectance, so (1 - r)² / 2r
    // recovers K/S. As each pack has S = 1 and the shares sum to 1, the result is the weighted
    // mean of the K values.
    auto ksOf = [&](const double* conc, const ColPack_K2* ex) {
        Spectrum trial{};
        double d = 0;
        PaintCalcfx(2, 0, 0, conc, d, std_.data(), trial.data(), packs, &base, tables, 0, 0, 0, 1, 1, -1, nullptr, ex);
        const double r = trial[0] / 100;
        return (1 - r) * (1 - r) / (2 * r);
    };
    const double over[2] = {0.7, 0.5}; // scaled to 7/12 and 5/12, base 0
    // 7/12 + 10/12 = 17/12, about 1.417; any remaining base would pull this towards 4.
    EXPECT_NEAR(ksOf(over, nullptr), 7.0 / 12 * 1 + 5.0 / 12 * 2, 1e-9);
    const double negative[2] = {-0.2, 0.3}; // counted as 0.2 and 0.3, base 0.5
    EXPECT_NEAR(ksOf(negative, nullptr), 0.2 + 0.6 + 2.0, 1e-9);
    extra.FixedConc = 0.5; // {0.4, 0.3} scaled by 0.5/0.7, base 0
    const double withExtra[2] = {0.4, 0.3};
    // The fixed share is not scaled with the others. The colorants shrink by 5/7 and the sum is
    // about 0.286 + 0.429 + 4 = 4.714.
    EXPECT_NEAR(ksOf(withExtra, &extra), 0.4 * 0.5 / 0.7 + 0.3 * 0.5 / 0.7 * 2 + 0.5 * 8, 1e-9);
    extra.FixedConc = -1.0; // no fixed share: not part of the mixture
    // A negative FixedConc returns the full room to the mixture: the base gets 0.3 and K is 2.2.
    EXPECT_NEAR(ksOf(withExtra, &extra), 0.4 + 0.6 + 0.3 * 4, 1e-9);
}

TEST_F(KM, ReferenceModeReadsTablesAtTheRaisedConcentration)
{
    // Colorant 0's K doubles from level 0.1 to level 0.3.
    ColPack_K2 a = Pack([](int) { return 1.0; }, [](int) { return 1.0; });
    // Two levels are needed here, because with a single one the concentration at which the table
    // is read would make no difference.
    a.NumLevels = 2;
    a.LevelConc[0] = 0.1;
    a.LevelConc[1] = 0.3;
    for (int w = 0; w < kMathMaxWl; ++w) {
        a.K[1][w] = 2.0;
        a.S[1][w] = 1.0;
    }
    const ColPack_K2 ref = Pack([](int) { return 0.0; }, [](int) { return 1.0; });
    const ColPack_K2 base = Pack([](int) { return 0.0; }, [](int) { return 1.0; });
    const ColPack_K2* packs[2] = {&a, &ref};
    const double conc[2] = {0.1, 0.2};
    // The reference colorant's own ratio is not used; it is read at its own concentration.
    const double ratios[2] = {0.5, 0.0};
    const Spectrum std_ = Flat(50);
    // The reference and the base have K = 0 and each S is 1, so the recovered K/S is colorant 0's
    // share times its table value.
    auto ks = [&](int16_t mode) {
        Spectrum trial{};
        double d = 0;
        PaintCalcfx(2, mode, 0, conc, d, std_.data(), trial.data(), packs, &base, tables, 0, 0, 0, 1, 1, 1, ratios,
                    nullptr);
        const double r = trial[3] / 100;
        return (1 - r) * (1 - r) / (2 * r);
    };
    EXPECT_NEAR(ks(0), 0.1 * 1.0, 1e-9);
    // 0.2 lies halfway between the levels, which gives K = 1.5. The factor 0.1 shows that the
    // share in the mixture was not raised.
    EXPECT_NEAR(ks(1), 0.1 * 1.5, 1e-9); // read at 0.1 + 0.2·0.5 = 0.2
}

TEST_F(KM, DifferenceTypes)
{
    const ColPack_K2 base = Pack([](int) { return 0.05; }, [](int) { return 1.0; });
    const ColPack_K2 c1 = Pack([](int w) { return 0.1 * w; }, [](int) { return 0.2; });
    const ColPack_K2 c2 = Pack([](int w) { return 1.6 - 0.1 * w; }, [](int) { return 0.2; });
    const ColPack_K2* packs[4] = {&c1, &c2, &c1, &c2};
    Spectrum std_;
    for (int w = 0; w < 16; ++w)
        std_[w] = 40 + w;
    // Type 0 compares with stored Lab values, so the standard has to be initialised before the
    // first run.
    ASSERT_EQ(K2_InitFormulationCalc(0, tables, std_.data(), &base, 0.04, 0.6, 1, 1), 0);
    // The start value of -5 cannot be a colour difference, so a score that was never written would
    // be noticed.
    auto run = [&](int16_t n, int16_t T, const double* conc, double start = -5) {
        Spectrum trial{};
        double d = start;
        PaintCalcfx(n, 0, T, conc, d, std_.data(), trial.data(), packs, &base, tables, 0, 0.04, 0.6, 1, 1, -1, nullptr,
                    nullptr);
        return std::pair{d, trial};
    };
    const double conc[4] = {0.02, 0.01, 0.01, 0.02};
    double d6[6], d6b[6];

    auto [d3, trial3] = run(3, 0, conc);
    DeltaCielab(std_.data(), trial3.data(), t0, d6, 0);
    EXPECT_NEAR(d3, d6[DV_E], 1e-9);

    auto [d4, trial4] = run(4, 0, conc);
    DeltaCielab(std_.data(), trial4.data(), t0, d6, 0);
    DeltaCielab(std_.data(), trial4.data(), t1, d6b, 0);
    // The full difference under the first illuminant is joined by Δa alone from the second.
    EXPECT_NEAR(d4, std::sqrt(d6[DV_E] * d6[DV_E] + d6b[DV_A] * d6b[DV_A]), 1e-9);

    auto [d2, trial2] = run(2, 50, conc);
    DeltaCielab(std_.data(), trial2.data(), t0, d6, 0);
    EXPECT_NEAR(d2, 0.5 * d6[DV_E] + 0.5 * Cal_IMS(std_.data(), trial2.data()), 1e-9);
    auto [d2b, trial2b] = run(2, 20, conc);
    // The spectrum does not depend on the type, so the differences computed for trial2 also hold
    // for trial2b.
    EXPECT_NEAR(d2b, 0.8 * d6[DV_E] + 0.2 * Cal_IMS(std_.data(), trial2b.data()), 1e-9);
    auto [d4b, trial4b] = run(4, 20, conc);
    DeltaCielab(std_.data(), trial4b.data(), t0, d6, 0);
    // Type 20 would weight the parts 0.8 and 0.2, but 4 colorants force equal halves.
    EXPECT_NEAR(d4b, 0.5 * d6[DV_E] + 0.5 * Cal_IMS(std_.data(), trial4b.data()), 1e-9);

    // 150 is none of the known types, so the caller's 3.25 must survive.
    EXPECT_EQ(run(2, 150, conc, 3.25).first, 3.25);

    // Type 200: the target is a Lab colour in the first three values.
    double lab[kMathMaxWl] = {50, 10, -10};
    Spectrum trial{};
    double d = 0;
    PaintCalcfx(2, 0, 200, conc, d, lab, trial.data(), packs, &base, tables, 0, 0.04, 0.6, 1, 1, -1, nullptr, nullptr);
    double v[10];
    valcol(trial.data(), t0, v);
    EXPECT_NEAR(d, std::sqrt(std::pow(v[0] - 50, 2) + std::pow(v[1] - 10, 2) + std::pow(v[2] + 10, 2)), 1e-9);
}

TEST_F(KM, BadCountsAreRefused)
{
    const ColPack_K2 base = Pack([](int) { return 0.05; }, [](int) { return 1.0; });
    const ColPack_K2* packs[9] = {};
    const double conc[9] = {};
    // The -1 in the trial and the 7 in d are markers: both must still be there after the two
    // refused calls.
    Spectrum std_ = Flat(50), trial = Flat(-1);
    double d = 7;
    EXPECT_EQ(PaintCalcfx(9, 0, 0, conc, d, std_.data(), trial.data(), packs, &base, tables, 0, 0, 0, 1, 1, -1, nullptr,
                          nullptr),
              -1);
    EXPECT_EQ(PaintCalcfx(1, 0, 0, conc, d, std_.data(), trial.data(), packs, &base, tables, 0, 0, 0, 1, 1, -1, nullptr,
                          nullptr),
              -1); // a missing pack
    EXPECT_EQ(d, 7);
    EXPECT_EQ(trial[0], -1);
}

TEST_F(KM, MetamerismIndexIsThePlainSumOfRelativeDifferences)
{
    Spectrum s = Flat(50), t = Flat(50);
    t[0] = 55;  // +0.1
    t[15] = 40; // +0.2
    // The two terms are added, not averaged over the 16 wavelengths, which would give about 0.019.
    EXPECT_NEAR(Cal_IMS(s.data(), t.data()), 0.3, 1e-12);
    s[3] = 0;
    t[3] = 1e-7; // 1e-9 against 1e-11: 99
    EXPECT_NEAR(Cal_IMS(s.data(), t.data()), 99.3, 1e-6);
}

TEST_F(KM, ContrastRatioIsTheRatioOfLuminanceFactors)
{
    const Spectrum a = Flat(80), b = Flat(60);
    double cr = -1;
    EXPECT_EQ(Contrast_Ratio(a.data(), b.data(), tables, cr), 0);
    // The first spectrum is the denominator: 60 / 80. Swapped arguments would give 1.333.
    EXPECT_NEAR(cr, 0.75, 1e-12);
    Spectrum z = b;
    // One zero at a single wavelength is enough for refusal, and the 0.75 left from the first call
    // must be reset to 0.
    z[4] = 0;
    EXPECT_EQ(Contrast_Ratio(a.data(), z.data(), tables, cr), -1);
    EXPECT_EQ(cr, 0.0);
}

TEST_F(KM, FilmOverBackgrounds)
{
    ColPack_K2 p;
    for (int w = 0; w < kMathMaxWl; ++w) {
        p.FilmK[w] = 0.3;
        p.FilmS[w] = 4.0;
        p.FilmBaseK[w] = 0.01;
        p.FilmBaseS[w] = 2.0;
    }
    const ColPack_K2* packs[1] = {&p};
    const double weights[1] = {0.5};
    const Spectrum light = Flat(0.8), dark = Flat(0.02);
    // With a target of 100 the deviation is |cr - 1|. The darker background comes second, so cr
    // stays at or below 1 and 1 minus the deviation gives it back.
    auto cr = [&](double L) {
        double dev = 0;
        return 1.0 - PaintCalcfx_PigmentLoading(1, &L, dev, light.data(), dark.data(), packs, tables, 0, 0, 1.0, 100.0,
                                                1, weights);
    };
    // Thick film: both backgrounds give R∞ = a - b, the contrast ratio is 1.
    EXPECT_NEAR(cr(1000.0), 1.0, 1e-12);
    // Vanishing film: the backgrounds show through (0.02 / 0.8).
    EXPECT_NEAR(cr(1e-12), 0.025, 1e-6);
    // A film of S·X·L = 1 (K 0.155, S 3.0): Kubelka's hyperbolic solution.
    const double K = 0.155, S = 3.0, Z = 1.0, a = 1 + K / S, b = std::sqrt(a * a - 1);
    auto R = [&](double g) {
        const double coth = 1 / std::tanh(b * Z);
        return (1 - g * (a - b * coth)) / (a - g + b * coth);
    };
    // The thickness is 1, so a loading of 1/3 makes S·X·L exactly 1.
    EXPECT_NEAR(cr(Z / S), R(0.02) / R(0.8), 1e-9);
}

// Film absorption is left at its initial value and must be zero for this test. Then a = 1 and b =
// 0, and the general form b / tanh(u) would be 0/0, so this runs the 1/Z branch.
TEST_F(KM, PureScatteringFilmMatchesItsClosedForm)
{
    ColPack_K2 p;
    for (int w = 0; w < kMathMaxWl; ++w) {
        p.FilmS[w] = 2.0;
        p.FilmBaseS[w] = 2.0;
    }
    const ColPack_K2* packs[1] = {&p};
    const double weights[1] = {0.3};
    const Spectrum light = Flat(0.9), dark = Flat(0.05);
    double L = 0.25, dev = 0; // S·X·L = 0.5
    const double got = 1.0 - PaintCalcfx_PigmentLoading(1, &L, dev, light.data(), dark.data(), packs, tables, 0, 0, 1.0,
                                                        100.0, 1, weights);
    // For Z = 0.5 the dark background gives 0.525 / 1.475 and the light one 0.95 / 1.05, a ratio
    // of about 0.393.
    auto R = [](double g, double Z) { return (g + Z * (1 - g)) / (1 + Z * (1 - g)); };
    EXPECT_NEAR(got, R(0.05, 0.5) / R(0.9, 0.5), 1e-9);
}
