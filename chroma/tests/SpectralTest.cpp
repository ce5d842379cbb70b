/*
 * Checks how reflectance spectra become XYZ and Lab under D65. Two paths are covered: weight
 * tables for 400 to 700 nm at 10 or 20 nm with the 10-degree observer, and integration over 5 nm
 * CIE tables, scaled so that a perfect white has Y exactly 100. ovSpectreTo3Stim gives the
 * contribution of each wavelength to that integral. XYZ results travel in a LabValue, with X, Y
 * and Z in L, a and b.
 */
#include "chroma/tests/SpectreFixture.h"

#include "chroma/ChromaInternal.h"
#include "chroma/CieTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// CIE 15: D65 white for the 10-degree observer 94.811, 100, 107.304 and for
// the 2-degree observer 95.047, 100, 108.883.
constexpr double kD65w10[3] = {94.811, 100.0, 107.304};
constexpr double kD65w2[3] = {95.047, 100.0, 108.883};

TEST(SpectreToXyz, PerfectWhiteMatchesThePublishedWhitePoint)
{
    // NaN in x marks rows without an exact figure, where X and Z are compared with the published
    // white alone. The tolerance follows the range covered: at 5 nm, 400 to 700 gets 0.5 but 380
    // to 780 gets 0.05, because the shorter range leaves out the ends.
    struct Case {
        int first, last, step;
        double x, y, z; // exact where the weights decide
        double tolPublished;
    } cases[] = {
        {400, 700, 10, 94.78161, 99.99998, 107.34946, 0.05},
        {400, 700, 20, 94.821942, 99.999993, 107.382063, 0.1},
        {400, 700, 5, NAN, 100.0, NAN, 0.5},  // integration path: Y exactly 100
        {380, 780, 5, NAN, 100.0, NAN, 0.05},
        {380, 780, 10, NAN, 100.0, NAN, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "-" << c.last << "/" << c.step);
        auto s = White(c.first, c.last, c.step);
        LabValue xyz{};
        ASSERT_EQ(ovSpectreToXYZ(&xyz, s.get()), 1);
        if (!std::isnan(c.x)) {
            EXPECT_NEAR(xyz.L, c.x, 1e-9);
            EXPECT_NEAR(xyz.b, c.z, 1e-9);
        }
        // Y also shows which path ran: 99.99998 comes from the 10 nm weights, exactly 100 from the
        // integration.
        EXPECT_NEAR(xyz.a, c.y, 1e-9);
        EXPECT_NEAR(xyz.L, kD65w10[0], c.tolPublished);
        EXPECT_NEAR(xyz.b, kD65w10[2], c.tolPublished);
    }
}

TEST(SpectreToXyz, TwoDegreeWhite)
{
    auto s = White(380, 780, 5);
    LabValue xyz{};
    ASSERT_EQ(ovSpectreToXYZ2deg(&xyz, s.get()), 1);
    EXPECT_NEAR(xyz.L, kD65w2[0], 0.05);
    EXPECT_NEAR(xyz.a, 100.0, 1e-9);
    EXPECT_NEAR(xyz.b, kD65w2[2], 0.05);
    // Not the weight tables: those are 10-degree only.
    auto w = White(400, 700, 10);
    ASSERT_EQ(ovSpectreToXYZ2deg(&xyz, w.get()), 1);
    // The 10-degree call gives Y 99.99998 on this same grid, so exactly 100 here shows that the
    // integration ran.
    EXPECT_NEAR(xyz.a, 100.0, 1e-9);
}

TEST(SpectreToXyz, PerfectReflectorIsLabWhite)
{
    for (int step : {5, 10, 20}) {
        auto s = White(400, 700, step);
        LabValue xyz{}, lab{};
        ASSERT_EQ(ovSpectreToXYZ(&xyz, s.get()), 1);
        ovXYZToLab(&lab, &xyz);
        EXPECT_NEAR(lab.L, 100.0, 0.01) << step;
        // The library's white is that of the full 360 to 830 nm range.
        EXPECT_NEAR(lab.a, 0.0, 0.15) << step;
        EXPECT_NEAR(lab.b, 0.0, 0.15) << step;
    }
}

TEST(SpectreToXyz, TablesHoldTheCieValues)
{
    // D65 at 560 nm is the normalisation point; spot values of the CIE tables.
    EXPECT_EQ(chroma::kD65[(560 - 380) / 5], 100.0);
    EXPECT_EQ(chroma::kD65[(500 - 380) / 5], 109.35);
    EXPECT_EQ(chroma::kObserver10[(555 - 380) / 5][1], 0.9991);
    EXPECT_EQ(chroma::kObserver2[(555 - 380) / 5][1], 1.0);
    EXPECT_EQ(chroma::kObserver2[(600 - 380) / 5][0], 1.0622);
}

TEST(SpectreToXyz, OnlyWavelengthsFrom380To780Count)
{
    // The huge value below 380 nm would swamp the result if even one such sample were counted.
    auto ramp = [](int nm) { return nm < 380 ? 1e6 : 20.0 + (nm - 380) * 0.1; };
    auto wide = MakeSpectre(360, 740, 10, ramp); // the first two samples lie below 380
    auto inner = MakeSpectre(380, 740, 10, ramp);
    LabValue a{}, b{};
    ASSERT_EQ(ovSpectreToXYZ(&a, wide.get()), 1);
    ASSERT_EQ(ovSpectreToXYZ(&b, inner.get()), 1);
    EXPECT_DOUBLE_EQ(a.L, b.L);
    EXPECT_DOUBLE_EQ(a.a, b.a);
    EXPECT_DOUBLE_EQ(a.b, b.b);

    auto infrared = White(800, 900, 10);
    LabValue xyz{1, 1, 1};
    EXPECT_EQ(ovSpectreToXYZ(&xyz, infrared.get()), 0);
    EXPECT_EQ(xyz.L, 0);
    EXPECT_EQ(xyz.a, 0);
    EXPECT_EQ(xyz.b, 0);
}

TEST(SpectreToXyz, BadSpectresAreRefused)
{
    struct Case {
        const char* what;
        int size, first, last, step;
    } cases[] = {
        {"step 0", 296, 400, 700, 0},
        {"negative step", 296, 700, 400, -10},
        {"last before first", 296, 700, 400, 10},
        {"size too small for the samples", 100, 400, 700, 10},
        {"negative size", -8, 400, 700, 10},
        {"only 780 nm: no white to normalise to", 40, 780, 780, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = White(400, 700, 10); // 296 bytes of valid samples behind the header
        // The header is overwritten after building because MakeSpectre divides by the step and
        // works out a matching size and last wavelength itself, so it could not produce these
        // cases.
        s->size = c.size;
        s->first = c.first;
        s->last = c.last;
        s->step = c.step;
        LabValue xyz{5, 5, 5};
        EXPECT_EQ(ovSpectreToXYZ(&xyz, s.get()), 0);
        EXPECT_EQ(xyz.a, 0);
        EXPECT_EQ(ovSpectreToXYZ2deg(&xyz, s.get()), 0);
        std::vector<double> x(64), y(64), z(64);
        EXPECT_EQ(ovSpectreTo3Stim(x.data(), y.data(), z.data(), s.get()), 0);
    }
    LabValue xyz{};
    EXPECT_EQ(ovSpectreToXYZ(&xyz, nullptr), 0);
    auto s = White(400, 700, 10);
    EXPECT_EQ(ovSpectreToXYZ(nullptr, s.get()), 0);
    EXPECT_EQ(ovSpectreTo3Stim(nullptr, nullptr, nullptr, s.get()), 0);
}

TEST(SpectreToXyz, SizeZeroMeansNotGiven)
{
    // A spectre built by hand without its size converts as one with it.
    auto given = White(400, 700, 10);
    auto bare = White(400, 700, 10);
    bare->size = 0;
    LabValue a{}, b{};
    ASSERT_EQ(ovSpectreToXYZ(&a, given.get()), 1);
    ASSERT_EQ(ovSpectreToXYZ(&b, bare.get()), 1);
    EXPECT_DOUBLE_EQ(a.a, b.a);
    // Looser than the 1e-9 used elsewhere because this grid takes the weights, whose Y for white
    // is 99.99998.
    EXPECT_NEAR(b.a, 100.0, 1e-3);
    std::vector<double> x(31), y(31), z(31);
    EXPECT_EQ(ovSpectreTo3Stim(x.data(), y.data(), z.data(), bare.get()), 1);
}

TEST(SpectreTo3Stim, ContributionsSumToTheIntegral)
{
    auto s = MakeSpectre(360, 800, 5, [](int nm) { return 30.0 + 40.0 * std::sin(nm / 50.0); });
    const int n = (800 - 360) / 5 + 1;
    // -1 marks places that are never written. Of the 89 samples, 380 nm has index 4 and 780 nm
    // index 84, and the call fills that stretch alone.
    std::vector<double> x(n, -1), y(n, -1), z(n, -1);
    ASSERT_EQ(ovSpectreTo3Stim(x.data(), y.data(), z.data(), s.get()), 1);
    EXPECT_EQ(x[0], -1); // 360 nm: not written
    EXPECT_EQ(x[3], -1); // 375 nm
    EXPECT_NE(y[4], -1); // 380 nm
    EXPECT_EQ(y[n - 1], -1); // 800 nm
    double sx = 0, sy = 0, sz = 0;
    for (int i = 4; i <= (780 - 360) / 5; ++i) {
        sx += x[i];
        sy += y[i];
        sz += z[i];
    }
    LabValue xyz{};
    ASSERT_EQ(ovSpectreToXYZ(&xyz, s.get()), 1);
    // The 5 nm step keeps ovSpectreToXYZ on the integration path, so its result is the total of
    // these contributions.
    EXPECT_NEAR(sx, xyz.L, 1e-9);
    EXPECT_NEAR(sy, xyz.a, 1e-9);
    EXPECT_NEAR(sz, xyz.b, 1e-9);

    // ovSpectreToXYZ refuses this same spectrum; here, having nothing to write counts as success.
    auto infrared = White(800, 900, 10);
    EXPECT_EQ(ovSpectreTo3Stim(x.data(), y.data(), z.data(), infrared.get()), 1); // empty range
}

TEST(SpectrumToLab, TableOfCases)
{
    std::vector<double> white(31, 100.0);
    struct Case {
        int first, last, step;
        const double* values;
        int result;
    } cases[] = {
        {400, 700, 10, white.data(), 1},
        {400, 700, 20, white.data(), 1},
        {400, 700, 5, white.data(), 0},
        {380, 700, 10, white.data(), 0},
        {400, 720, 10, white.data(), 0},
        {400, 700, 10, nullptr, 0},
    };
    // The accepted grids are 400 to 700 nm at 10 or 20 nm, the ones with weight tables. Other
    // grids return 0 and do not fall back to integration. The 20 nm row reads 16 of the 31 values.
    for (const Case& c : cases) {
        SpectrumRef ref{c.first, c.last, c.step, c.values};
        LabValue lab{-1, -1, -1};
        EXPECT_EQ(ovSpectrumToLab(&lab, &ref), c.result) << c.first << " " << c.last << " " << c.step;
        if (c.result) {
            EXPECT_NEAR(lab.L, 100, 0.01);
            EXPECT_NEAR(lab.a, 0, 0.1);
        }
    }
    SpectrumRef ref{400, 700, 10, white.data()};
    EXPECT_EQ(ovSpectrumToLab(nullptr, &ref), 1); // computes, writes nothing
    EXPECT_EQ(ovSpectrumToLab(nullptr, nullptr), 0);
}

} // namespace
