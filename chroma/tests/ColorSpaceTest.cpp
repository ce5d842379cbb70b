/*
 * Checks the colour space conversions, the equality tests, the matrix helpers and IsNear against
 * values worked out from the formulas or taken from published figures. Tables of cases feed the
 * conversions one record at a time, and conversions between Lab and the other two spaces are also
 * run there and back. The tests share no state, so a case can be added or changed on its own.
 */
#include "chroma/ChromaInternal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Triple {
    double a, b, c;
};

void ExpectNear(const LabValue& v, const Triple& t, double tol)
{
    EXPECT_NEAR(v.L, t.a, tol);
    EXPECT_NEAR(v.a, t.b, tol);
    EXPECT_NEAR(v.b, t.c, tol);
}

// 3 and 4 give the chroma 5, and -10 on the b axis gives -90 degrees, wrapped to 270. The way back
// is checked too; a grey survives it because its chroma is 0.
TEST(LabToLch, TableOfCases)
{
    struct Case {
        Triple lab, lch;
    } cases[] = {
        {{50, 0, 0}, {50, 0, 0}},       // atan2(0, 0) is 0
        {{50, 0, -10}, {50, 10, 270}},  // negative hues wrap into 0..360
        {{50, -10, 0}, {50, 10, 180}},
        {{60, 3, 4}, {60, 5, 53.13010235415598}},
        {{70, 10, 10}, {70, std::sqrt(200.0), 45}},
    };
    for (const Case& c : cases) {
        LabValue lab{c.lab.a, c.lab.b, c.lab.c}, lch{};
        ovLabToLCH(&lch, &lab);
        ExpectNear(lch, c.lch, 1e-9);
        LabValue back{};
        ovLCHToLab(&back, &lch);
        ExpectNear(back, c.lab, 1e-9);
    }
}

// All inputs must be read before the chroma is written: with 10 already in a, the hue would come
// out as 315 instead of 270.
TEST(LabToLch, SameRecordInAndOut)
{
    LabValue v{50, 0, -10};
    ovLabToLCH(&v, &v);
    ExpectNear(v, {50, 10, 270}, 1e-9);
}

// A hundredth apart in one component is already different, in either direction, while 0.0099 is
// still equal. The last row lies 0.009 apart across zero.
TEST(IsLabEqual, TableOfCases)
{
    struct Case {
        Triple a, b;
        int equal;
    } cases[] = {
        {{50, 10, 10}, {50.0099, 10, 10}, 1},
        {{50, 10, 10}, {50.01, 10, 10}, 0},
        {{50, 10, 10}, {50, 9.995, 10}, 1},
        {{50, 10, 10}, {50, 10, 10.02}, 0},
        {{50, 10, 10}, {50, 10, 9.99}, 0},
        {{-0.005, 0, 0}, {0.004, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        LabValue a{c.a.a, c.a.b, c.a.c}, b{c.b.a, c.b.b, c.b.c};
        EXPECT_EQ(ovIsLabEqual(&a, &b), c.equal);
        EXPECT_EQ(ovIsLchEqual(&a, &b), c.equal);
    }
    LabValue a{};
    EXPECT_EQ(ovIsLabEqual(&a, nullptr), 0);
}

// CIELAB with the D65 / 10-degree white (CIE 15: Xn 94.811, Zn 107.304).
TEST(XyzToLab, TableOfCases)
{
    // The tolerance goes with the row: 1e-9 where the expected value follows the formula, wider
    // for rounded published figures.
    struct Case {
        Triple xyz, lab;
        double tol;
    } cases[] = {
        {{chroma::kXn, 100, chroma::kZn}, {100, 0, 0}, 1e-9},
        {{94.811, 100, 107.304}, {100, 0, 0}, 0.05}, // the published white
        {{0, 0, 0}, {0, 0, 0}, 1e-9},
        // Y/Yn = 0.7: L* = 116 * 0.7^(1/3) - 16; Z on the linear segment.
        {{60, 70, 0.8},
         {116 * std::cbrt(0.7) - 16, 500 * (std::cbrt(60 / chroma::kXn) - std::cbrt(0.7)),
          200 * (std::cbrt(0.7) - (7.787 * 0.8 / chroma::kZn + 16.0 / 116))},
         1e-9},
        // 18% grey: L* 49.496 (published for Y = 18).
        {{chroma::kXn * 0.18, 18, chroma::kZn * 0.18}, {49.496, 0, 0}, 0.001},
    };
    for (const Case& c : cases) {
        LabValue xyz{c.xyz.a, c.xyz.b, c.xyz.c}, lab{};
        ovXYZToLab(&lab, &xyz);
        ExpectNear(lab, c.lab, c.tol);
    }
}

// CIE 15: epsilon 216/24389, kappa 24389/27; L* is continuous at epsilon.
TEST(XyzToLab, CieConstants)
{
    // At Y = 0.8 the ratio 0.008 is still under epsilon, about 0.008856. kappa times epsilon is
    // 216 / 27 = 8, the L* expected on both sides of the joint.
    const double epsilon = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    for (double y : {0.1, 0.5, 0.8}) { // dark: L* = kappa * Y/Yn
        LabValue xyz{chroma::kXn * y / 100, y, chroma::kZn * y / 100}, lab{};
        ovXYZToLab(&lab, &xyz);
        EXPECT_NEAR(lab.L, kappa * y / 100, 0.001) << y;
        EXPECT_NEAR(lab.a, 0, 1e-9);
    }
    LabValue below{0, epsilon * 100 - 1e-6, 0}, above{0, epsilon * 100 + 1e-6, 0}, l1{}, l2{};
    ovXYZToLab(&l1, &below);
    ovXYZToLab(&l2, &above);
    EXPECT_NEAR(l1.L, 8.0, 0.001);
    EXPECT_NEAR(l2.L, 8.0, 0.001);
}

// For L 50 the cube root of Y / 100 is 66 / 116; a / 500 adds 0.04 for X, and subtracting b / 200
// adds 0.15 for Z.
TEST(LabToXyz, TableOfCases)
{
    struct Case {
        Triple lab, xyz;
    } cases[] = {
        {{100, 0, 0}, {chroma::kXn, 100, chroma::kZn}},
        {{5, 0, 0}, {chroma::kXn * std::pow(21.0 / 116, 3), 100 * std::pow(21.0 / 116, 3),
                     chroma::kZn * std::pow(21.0 / 116, 3)}}, // no linear segment
        {{50, 20, -30}, {chroma::kXn * std::pow(66.0 / 116 + 0.04, 3), 100 * std::pow(66.0 / 116, 3),
                         chroma::kZn * std::pow(66.0 / 116 + 0.15, 3)}},
    };
    for (const Case& c : cases) {
        LabValue lab{c.lab.a, c.lab.b, c.lab.c}, xyz{};
        ovLabToXYZ(&xyz, &lab);
        ExpectNear(xyz, c.xyz, 1e-9);
    }
}

// (L + 16) / 116 is -4 / 116 here; its cube must come out negative and finite.
TEST(LabToXyz, BelowMinus16StaysANumber)
{
    LabValue lab{-20, 0, 0}, xyz{};
    ovLabToXYZ(&xyz, &lab);
    EXPECT_TRUE(std::isfinite(xyz.L) && std::isfinite(xyz.a) && std::isfinite(xyz.b));
    EXPECT_LT(xyz.a, 0);
}

TEST(LabXyzLab, RoundTripWhereTheCubeApplies)
{
    // L starts at 10 to keep Y above the linear segment, which ends at L 8, so only X and Z need
    // the test below.
    for (double L = 10; L <= 100; L += 15)
        for (double a = -60; a <= 60; a += 30)
            for (double b = -60; b <= 60; b += 30) {
                LabValue lab{L, a, b}, xyz{}, back{};
                ovLabToXYZ(&xyz, &lab);
                if (xyz.L / chroma::kXn <= 0.008856 || xyz.b / chroma::kZn <= 0.008856)
                    continue; // the inverse has no linear segment
                ovXYZToLab(&back, &xyz);
                ExpectNear(back, {L, a, b}, 1e-9);
            }
}

// Sizes 1 to 3 have closed formulas and size 4 goes through the recursion; size 0 answers -1.
TEST(Matrix, DeterminantTable)
{
    const double one[] = {7};
    const double two[] = {1, 2, 3, 4};
    const double three[] = {2, 0, 1, 1, 3, 2, 1, 1, 2};
    const double four[] = {1, 0, 2, -1, 3, 0, 0, 5, 2, 1, 4, -3, 1, 0, 5, 0};
    EXPECT_EQ(MatDeterminant(one, 0), -1.0);
    EXPECT_EQ(MatDeterminant(one, 1), 7.0);
    EXPECT_EQ(MatDeterminant(two, 2), -2.0);
    EXPECT_EQ(MatDeterminant(three, 3), 6.0);
    EXPECT_DOUBLE_EQ(MatDeterminant(four, 4), 30.0);
}

TEST(Matrix, InverseMultipliesToIdentity)
{
    const double a[] = {1, 0, 2, -1, 3, 0, 0, 5, 2, 1, 4, -3, 1, 0, 5, 0};
    double inv[16], prod[16];
    ASSERT_EQ(MatInverse(inv, a, 4, 4), 1);
    ASSERT_EQ(MatMultiply(prod, a, 4, 4, inv, 4, 4), 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(prod[i], i % 5 == 0 ? 1.0 : 0.0, 1e-12) << i;
}

TEST(Matrix, Refusals)
{
    // Row two is twice row one, so the determinant is exactly 0. The 1 by 1 case is refused for
    // its size alone.
    const double singular[] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    double out[9] = {};
    EXPECT_EQ(MatInverse(out, singular, 3, 3), 0);
    EXPECT_EQ(MatInverse(out, singular, 3, 2), 0);
    EXPECT_EQ(MatInverse(out, singular, 1, 1), 0);
    EXPECT_EQ(MatMultiply(out, singular, 3, 3, singular, 1, 2), 0); // columns of A != rows of B
}

TEST(Matrix, TransposeMinorAndRectangularProduct)
{
    const double a[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    double t[9], m[4];
    MatTranspose(t, a, 3);
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[5], 8);
    // Dropping the middle row and column leaves the four corners.
    MatMinor(m, a, 3, 1, 1);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 3);
    EXPECT_EQ(m[2], 7);
    EXPECT_EQ(m[3], 9);
    const double v[] = {1, 0, -1};
    double r[3];
    ASSERT_EQ(MatMultiply(r, a, 3, 3, v, 1, 3), 1);
    EXPECT_EQ(r[0], -2);
    EXPECT_EQ(r[2], -2);
}

// The limit is tested from both sides, at 0.0009 and 0.0011. FindPhosphorSet relies on this
// tolerance to recognise coordinates that were truncated when stored.
TEST(IsNear, ThousandthBoundary)
{
    EXPECT_TRUE(chroma::IsNear(0.3127789, 0.3128));
    EXPECT_TRUE(chroma::IsNear(1.0, 1.0009));
    EXPECT_FALSE(chroma::IsNear(1.0, 1.0011));
}

} // namespace
