/*
 * Checks the conversions between CIELAB, XYZ and monitor RGB bytes, and the profile and white
 * point helpers beside them. BuildRgbModel turns the phosphor and white chromaticities of a
 * MonitorProfile into a matrix and its inverse; some tests compare these with published figures,
 * others use them to make XYZ inputs whose RGB result is known beforehand. Several outputs are
 * preset to a value that a correct call would not leave, or must leave, so that a missing or
 * unwanted write shows.
 */
#include "chroma/ChromaInternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

MonitorProfile Hdtv()
{
    MonitorProfile p{};
    ovSetMonitor(&p, 6, 2);
    return p;
}

// BT.709 primaries with the sRGB D65 white (0.3127, 0.3290).
MonitorProfile Srgb()
{
    MonitorProfile p = Hdtv();
    p.xw = 0.3127;
    p.yw = 0.3290;
    return p;
}

uint32_t Rgb(int r, int g, int b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

TEST(RgbModel, SrgbMatrixOfBt709PrimariesAndD65)
{
    // IEC 61966-2-1 linear RGB -> XYZ (Y of white 1) and its inverse, as
    // published with four decimals.
    const double published[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    const double inverse[9] = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570};
    chroma::RgbModel m;
    ASSERT_TRUE(chroma::BuildRgbModel(Srgb(), m));
    for (int i = 0; i < 9; ++i) {
        // The model scales white to Y 100 where the standard uses 1, so the forward matrix is
        // divided by 100 and the inverse multiplied by it. Both are stored row by row.
        EXPECT_NEAR(m.toXyz[i] / 100.0, published[i], 1e-4) << i;
        EXPECT_NEAR(m.fromXyz[i] * 100.0, inverse[i], 6e-4) << i;
    }
}

TEST(RgbModel, LabWhiteOnTheHdtvMonitor)
{
    // The Lab white is the library's, a little off the 6500 K table white.
    chroma::RgbModel m;
    ASSERT_TRUE(chroma::BuildRgbModel(Hdtv(), m));
    // Through the inverse matrix this white gives red and green slightly above 1 and blue below
    // it. That is why Lab 100, 0, 0 counts as out of gamut on this monitor in the next test.
    const double xyz[3] = {chroma::kXn, 100.0, chroma::kZn};
    const double linear[3] = {1.00035, 1.00146, 0.98449};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m.fromXyz[3 * i] * xyz[0] + m.fromXyz[3 * i + 1] * xyz[1] + m.fromXyz[3 * i + 2] * xyz[2],
                    linear[i], 1e-5)
            << i;
}

TEST(LabToRgb, OutOfGamutTable)
{
    const MonitorProfile p = Hdtv();
    // Without gammas a byte is linear * 255 + 0.5, truncated. For white, blue is 0.98449 / 1.00146
    // * 255 + 0.5 = 251.2, so 251. For black, (16 / 116)^3 = 0.0026, and times 255 plus 0.5 that
    // is 1.17, so 1.
    struct Case {
        const char* what;
        LabValue lab;
        uint32_t rgb;
        int outOfGamut;
    } cases[] = {
        // The library's Lab white sits a little off the table's D65 point:
        // linear 1.00035, 1.00146, 0.98449, scaled by the largest.
        {"white", {100, 0, 0}, Rgb(255, 255, 251), 1},
        // L* 0 is Y 0.26 (the inverse has no linear segment): one step above black.
        {"black", {0, 0, 0}, Rgb(1, 1, 1), 0},
        // Y 18.42 times the same channel factors.
        {"mid grey", {50, 0, 0}, Rgb(47, 47, 46), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int oog = -1;
        EXPECT_EQ(ovLabToRGB(&c.lab, &p, nullptr, &oog), c.rgb);
        EXPECT_EQ(oog, c.outOfGamut);
        EXPECT_EQ(ovLabToRGB(&c.lab, &p, nullptr, nullptr), c.rgb);
    }
}

TEST(XyzToRgb, PrimariesAndGamma)
{
    const MonitorProfile p = Srgb();
    chroma::RgbModel m;
    ASSERT_TRUE(chroma::BuildRgbModel(p, m));
    // Starts from linear channel values and applies the forward matrix, so the RGB that the
    // conversion should return is known. The LabValue only carries X, Y and Z.
    auto xyzOf = [&m](double r, double g, double b) {
        return LabValue{m.toXyz[0] * r + m.toXyz[1] * g + m.toXyz[2] * b,
                        m.toXyz[3] * r + m.toXyz[4] * g + m.toXyz[5] * b,
                        m.toXyz[6] * r + m.toXyz[7] * g + m.toXyz[8] * b};
    };
    const GammaValues g22{2.2, 2.2, 2.2};
    struct Case {
        LabValue xyz;
        const GammaValues* gamma;
        uint32_t rgb;
    } cases[] = {
        {{41.24564, 21.26729, 1.93339}, nullptr, Rgb(255, 0, 0)}, // published sRGB red
        {xyzOf(0.5, 0.5, 0.5), nullptr, Rgb(128, 128, 128)},
        {xyzOf(0.5, 0.5, 0.5), &g22, Rgb(186, 186, 186)}, // 0.5^(1/2.2) * 255 + 0.5
        {xyzOf(0.2, 0.4, 0.6), nullptr, Rgb(51, 102, 153)},
    };
    for (const Case& c : cases) {
        int oog = 0;
        const uint32_t rgb = ovXYZToRGB(&c.xyz, &p, c.gamma, &oog);
        // 0.5 * 255 + 0.5 is exactly 128, so a last-bit error on the way through the matrices can
        // truncate to 127. Allowing one step per channel absorbs that.
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(double((rgb >> (8 * ch)) & 0xFF), double((c.rgb >> (8 * ch)) & 0xFF), 1.0) << ch;
    }

    // Outside the gamut: scaled down together (the hue kept), then negatives cut.
    struct Gamut {
        LabValue xyz;
        uint32_t rgb;
        int outOfGamut;
    } gamut[] = {
        {xyzOf(2.0, 1.3, 0.44), Rgb(255, 166, 56), 1},
        {xyzOf(0.61, -0.2, 0.33), Rgb(156, 0, 84), 1},
        {xyzOf(1.6, -0.4, 0.64), Rgb(255, 0, 102), 1},
        {xyzOf(0.71, 0.13, 0.22), Rgb(181, 33, 56), 0},
    };
    // The first row is divided by its largest channel: 2.0, 1.3, 0.44 become 1, 0.65, 0.22, which
    // gives 255, 166, 56. The second has no channel above 1, so nothing is scaled and just the
    // negative green goes to 0. Either treatment sets the flag.
    for (const Gamut& c : gamut) {
        int oog = -1;
        EXPECT_EQ(ovXYZToRGB(&c.xyz, &p, nullptr, &oog), c.rgb);
        EXPECT_EQ(oog, c.outOfGamut);
    }
}

TEST(LabRgbLab, RoundTripWithinOneStep)
{
    const MonitorProfile p = Hdtv();
    const GammaValues g{2.2, 2.2, 2.2};
    const LabValue colors[] = {{50, 0, 0}, {70, 20, 30}, {40, -20, -30}, {85, -5, 40}, {30, 25, -20}, {60, 40, 10}};
    int inGamut = 0;
    for (const LabValue& lab : colors) {
        int oog = 1;
        const uint32_t rgb = ovLabToRGB(&lab, &p, &g, &oog);
        // A scaled or cut colour cannot come back to its Lab value, so it is left out.
        if (oog)
            continue;
        ++inGamut;
        LabValue back{};
        ovRGBToLab(&back, rgb, &p, &g);
        // One byte step is worth at most about one CIELAB unit.
        EXPECT_NEAR(back.L, lab.L, 0.5);
        EXPECT_NEAR(back.a, lab.a, 1.0);
        EXPECT_NEAR(back.b, lab.b, 1.0);
    }
    // Keeps the test from passing by skipping nearly every colour.
    EXPECT_GE(inGamut, 4);
}

TEST(RgbToLab, EachChannelWithItsOwnGamma)
{
    const MonitorProfile p = Hdtv();
    const GammaValues g{1.8, 2.2, 2.4};
    // With three different gammas, an exponent applied to the wrong channel changes the bytes.
    // Bytes to Lab and back must be exact, because rounding to the nearest step removes the small
    // arithmetic error.
    for (uint32_t rgb : {Rgb(128, 128, 128), Rgb(200, 60, 90), Rgb(30, 180, 220)}) {
        LabValue lab{};
        ovRGBToLab(&lab, rgb, &p, &g);
        int oog = 1;
        EXPECT_EQ(ovLabToRGB(&lab, &p, &g, &oog), rgb);
        EXPECT_EQ(oog, 0);
    }
    // White stays white whatever the gammas.
    LabValue lab{};
    ovRGBToLab(&lab, Rgb(255, 255, 255), &p, &g);
    EXPECT_NEAR(lab.L, 100, 0.2);
}

TEST(Monitor, SingularProfilesFail)
{
    // Equal red and green phosphors give the matrix two proportional columns and so no inverse. A
    // white with y 0 cannot be scaled to a luminance, since that divides by y.
    MonitorProfile twoEqual = Hdtv();
    twoEqual.xg = twoEqual.xr;
    twoEqual.yg = twoEqual.yr;
    MonitorProfile noWhite = Hdtv();
    noWhite.yw = 0;
    const LabValue lab{50, 10, 10};
    const MonitorProfile* profiles[] = {&twoEqual, &noWhite, nullptr};
    for (const MonitorProfile* p : profiles) {
        // 0 is also the colour black, so failure is told by the out-of-gamut flag. The list call
        // reports failure through its result and leaves its output alone, while ovRGBToLab
        // overwrites its output with zeros.
        int oog = 0;
        EXPECT_EQ(ovLabToRGB(&lab, p, nullptr, &oog), 0u);
        EXPECT_EQ(oog, 1);
        oog = 0;
        EXPECT_EQ(ovXYZToRGB(&lab, p, nullptr, &oog), 0u);
        EXPECT_EQ(oog, 1);
        uint32_t out = 7;
        EXPECT_EQ(ovLabListToRGB(1, &lab, &out, p, nullptr), 0);
        EXPECT_EQ(out, 7u);
        LabValue back{1, 1, 1};
        ovRGBToLab(&back, Rgb(10, 20, 30), p, nullptr);
        EXPECT_EQ(back.L, 0);
        EXPECT_EQ(back.a, 0);
    }
}

TEST(LabListToRgb, SameAsOneByOne)
{
    const MonitorProfile p = Hdtv();
    const GammaValues g{1.8, 2.2, 2.4};
    std::vector<LabValue> labs;
    for (double L = 0; L <= 100; L += 12.5)
        for (double a = -80; a <= 80; a += 40)
            labs.push_back({L, a, -a / 2});
    labs.push_back({NAN, 0, 0});
    std::vector<uint32_t> out(labs.size());
    ASSERT_EQ(ovLabListToRGB(int(labs.size()), labs.data(), out.data(), &p, &g), 1);
    for (size_t i = 0; i + 1 < labs.size(); ++i)
        EXPECT_EQ(out[i], ovLabToRGB(&labs[i], &p, &g, nullptr)) << i;
    // Colours use the low three bytes, so this marker cannot be mistaken for one. A single such
    // entry does not make the whole call fail.
    EXPECT_EQ(out.back(), 0xFFFFFFFFu); // cannot be shown

    EXPECT_EQ(ovLabListToRGB(0, nullptr, nullptr, &p, &g), 1);
    EXPECT_EQ(ovLabListToRGB(-1, labs.data(), out.data(), &p, &g), 0);
    EXPECT_EQ(ovLabListToRGB(2, nullptr, out.data(), &p, &g), 0);
}

TEST(SetMonitor, TableOfIndexes)
{
    // Distinct start values reveal an untouched field: xr stays 1 and yw stays 8. An index of -1
    // means leave that part as it is. Any other index outside 0 to 8 cancels the whole call, so 9
    // with a valid white changes neither part.
    const MonitorProfile start{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        int phosphors, white;
        bool changesPhosphors, changesWhite;
    } cases[] = {
        {-1, -1, false, false}, {6, 2, true, true}, {0, -1, true, false}, {-1, 8, false, true},
        {9, 2, false, false},   {6, 9, false, false}, {-2, -1, false, false}, {-1, -5, false, false},
    };
    for (const Case& c : cases) {
        MonitorProfile p = start;
        ovSetMonitor(&p, c.phosphors, c.white);
        if (c.changesPhosphors)
            EXPECT_EQ(p.xr, chroma::kPhosphorSets[c.phosphors].xr);
        else
            EXPECT_EQ(p.xr, 1);
        if (c.changesWhite)
            EXPECT_EQ(p.yw, chroma::kWhitePoints[c.white].yw);
        else
            EXPECT_EQ(p.yw, 8);
    }
    ovSetMonitor(nullptr, 0, 0); // nothing to write to
}

TEST(FindPhosphorSet, MatchesWithinAThousandth)
{
    MonitorProfile p{};
    ovSetMonitor(&p, 8, 0);
    EXPECT_EQ(chroma::FindPhosphorSet(&p), 8);
    p.xr += 0.0009;
    EXPECT_EQ(chroma::FindPhosphorSet(&p), 8);
    p.xr += 0.01;
    EXPECT_EQ(chroma::FindPhosphorSet(&p), -1);
    ovSetMonitor(&p, 1, -1); // EBU/ITU comes before HDTV, differing in green x only
    EXPECT_EQ(chroma::FindPhosphorSet(&p), 1);
}

// CIE daylight locus, CIE 15 (x by two cubic branches, y from x).
double DaylightX(double t)
{
    // States the formula independently of the library. At 7000 K the two branches differ by about
    // 5e-7, so the 1e-12 tolerance in the table below can tell which branch was used.
    return t <= 7000 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                     : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040;
}

TEST(Temp2WhitePoint, DaylightLocus)
{
    struct Case {
        double kelvin;
        int result;
        double x, y, tol;
    } cases[] = {
        {6504, 1, 0.31271, 0.32902, 2e-4}, // published D65
        {5003, 1, 0.34567, 0.35850, 2e-4}, // published D50
        {7504, 1, 0.29902, 0.31485, 2e-4}, // published D75
        {4000, 1, DaylightX(4000), NAN, 1e-12},
        {7000, 1, DaylightX(7000), NAN, 1e-12}, // the first branch includes 7000 K
        {7001, 1, DaylightX(7001), NAN, 1e-12},
        {25000, 1, DaylightX(25000), NAN, 1e-12},
        {3999, 0, NAN, NAN, 0},
        {25001, 0, NAN, NAN, 0},
        {NAN, 0, NAN, NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kelvin);
        double xy[2] = {-1, -1};
        ASSERT_EQ(ovTemp2WhitePoint(xy, c.kelvin), c.result);
        if (!c.result) {
            // A refused temperature, outside 4000 to 25000 K or NaN, must leave the output
            // unwritten.
            EXPECT_EQ(xy[0], -1);
            continue;
        }
        EXPECT_NEAR(xy[0], c.x, c.tol);
        const double y = std::isnan(c.y) ? -3 * c.x * c.x + 2.87 * c.x - 0.275 : c.y;
        EXPECT_NEAR(xy[1], y, c.tol);
    }
    EXPECT_EQ(ovTemp2WhitePoint(nullptr, 6500), 0);
}

TEST(WhitePoint2Temp, TableOfCases)
{
    double d6500[2];
    ovTemp2WhitePoint(d6500, 6500);
    double d7000[2];
    ovTemp2WhitePoint(d7000, 7000);
    struct Case {
        double x, y;
        double kelvin;
    } cases[] = {
        {d6500[0], d6500[1], 6500},
        {d7000[0], d7000[1], 7000},
        {0.3127789, 0.3291835, 6500}, // the table's D65 white
        {0.4473, 0.4074, 0},          // illuminant A: not daylight
        {0.3333, 0.3333, 0},
    };
    for (const Case& c : cases) {
        const double xy[2] = {c.x, c.y};
        // Compared exactly: the table's D65 is the 6500 K point rounded to seven decimals and must
        // still give 6500, not a figure close to it. 0 lies outside the daylight range, so it can
        // mark a white that is not daylight. At x 0.3333 the locus has y 0.3483, too far from
        // 0.3333 to match.
        EXPECT_EQ(ovWhitePoint2Temp(xy), c.kelvin) << c.x << "," << c.y;
    }
    EXPECT_EQ(ovWhitePoint2Temp(nullptr), 0);
}

} // namespace
