/*
 * Checks the engine's range setting, illuminant file reader, tristimulus and CIELAB conversions,
 * level interpolation, step resampling and combination walker against values worked out by hand or
 * by a second method. The wavelength range is global engine state that decides how many values a
 * spectrum has and which illuminant file is opened, so a test that changes it holds a RangeGuard.
 * The illuminant tests set the range, write a synthetic file into a folder of their own, load it
 * into a Loaded and compare weights and sums. The colour tests instead build a table and a
 * spectrum whose tristimulus values are known beforehand.
 */
#include "matchcalc/Math/tests/MathTestUtil.h"

#include <fstream>
#include <sstream>
#include <vector>

using namespace mtest;

TEST(MathRange, RefusesRangesTheSpectraCannotHold)
{
    // Puts back the range that was active on entry, so that tests running later do not inherit 320
    // to 700.
    RangeGuard guard;
    ASSERT_EQ(InitMathLib(400, 700, 10), 0);
    // Both ends count: (700 - 400) / 10 + 1 = 31, and with step 20 it is 16.
    EXPECT_EQ(MathNumWl(), 31);
    ASSERT_EQ(InitMathLib(400, 700, 20), 0);
    EXPECT_EQ(MathNumWl(), 16);
    EXPECT_EQ(InitMathLib(400, 700, 0), -1);
    EXPECT_EQ(InitMathLib(400, 700, -10), -1);
    EXPECT_EQ(InitMathLib(700, 400, 10), -1);
    EXPECT_EQ(InitMathLib(380, 780, 10), -1); // 41 wavelengths
    EXPECT_EQ(MathNumWl(), 16);               // the last good range stays
    EXPECT_EQ(InitMathLib(320, 700, 10), 0);  // exactly 39
}

// --- illuminant files ---------------------------------------------------

namespace {

// Writes a weighting file of `names.size()` illuminants (declaring `declared`)
// for nwl wavelengths: illuminant i, observer o has WX = 1 + i + 10·o,
// WY = 2 + i + 10·o, WZ = 3 + i + 10·o at every wavelength.
void WriteIllum(const std::filesystem::path& file, int declared, const std::vector<std::string>& names, int nwl)
{
    std::ofstream out(file);
    // The declared count is separate from names.size(), so a file can promise more illuminants
    // than it holds.
    out << declared << " ILLUMINANTS\r\n";
    for (size_t i = 0; i < names.size(); ++i) {
        out << names[i] << "\r\n2 DEGREE\r\n";
        for (int o = 0; o < 2; ++o) {
            if (o == 1)
                out << "10 DEGREE OBS\r\n";
            for (int c = 1; c <= 3; ++c) {
                // Example: the second illuminant (i = 1), first observer, WZ (c = 3) is 3 + 1 + 0
                // = 4 at each wavelength.
                for (int w = 0; w < nwl; ++w)
                    out << (c + static_cast<double>(i) + 10 * o) << (w + 1 < nwl ? " " : "\r\n");
            }
        }
    }
}

// Result of one load, which releases its tables when it leaves scope. The odd starting count lets
// a test see that a failed load really sets it to 0.
struct Loaded {
    int16_t rc = 0;
    int16_t count = -7;
    IlluminantTable* t[kMathMaxIllum] = {};
    ~Loaded() { FreeIlluminantTables(count, t); }
};

} // namespace

class IlluminantFile : public ::testing::Test {
protected:
    // The folder carries the test's name and is emptied first, so no test reads a file left by
    // another.
    void SetUp() override { dir = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    // Takes the selection by value, so the engine gets a writable array while the caller's
    // constant lists stay as they are.
    void Load(Loaded& l, int16_t observer, std::array<int16_t, 8> sel)
    {
        l.rc = Carica_Tristimolo_Illuminanti(l.count, l.t, observer, sel.data(), dir.string());
    }
    std::filesystem::path dir;
    // GoogleTest builds a new fixture for each test, so the range is restored after each one.
    RangeGuard guard;
};

TEST_F(IlluminantFile, TwentyNanometreStepReadsIllumDatWithSixteenValues)
{
    // The range must be set before loading: step 20 leads to illum.dat with 16 values per row,
    // step 10 to illum10.dat with 31.
    InitMathLib(400, 700, 20);
    WriteIllum(dir / "illum.dat", 2, {"D65", "A"}, 16);
    Loaded l;
    // The selection may name more illuminants than the file has; entries past the file's count of
    // 2 are not walked.
    Load(l, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(l.rc, 0);
    ASSERT_EQ(l.count, 2);
    EXPECT_DOUBLE_EQ(l.t[0]->WX[15], 1.0);
    EXPECT_DOUBLE_EQ(l.t[1]->WZ[0], 4.0);
    // Constant weights make the sums plain products: WY = 2 at 16 wavelengths gives 32.
    EXPECT_DOUBLE_EQ(l.t[0]->SumY, 2.0 * 16);
    EXPECT_DOUBLE_EQ(l.t[1]->SumX, 2.0 * 16);
}

TEST_F(IlluminantFile, TenNanometreStepReadsIllum10DatFoundWithoutRegardToCase)
{
    InitMathLib(400, 700, 10);
    WriteIllum(dir / "ILLUM10.DAT", 2, {"D65", "A"}, 31);
    Loaded l;
    Load(l, 1, {1, 2, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(l.rc, 0);
    ASSERT_EQ(l.count, 2);
    // Observer 1 adds 10 to each weight, so WX = 1 + 0 + 10 = 11 and WZ = 13.
    EXPECT_DOUBLE_EQ(l.t[0]->WX[30], 11.0); // second observer
    EXPECT_DOUBLE_EQ(l.t[0]->SumZ, 13.0 * 31);
}

TEST_F(IlluminantFile, SelectionOrdersTheTablesAndTheirNames)
{
    InitMathLib(400, 700, 20);
    WriteIllum(dir / "illum.dat", 3, {"D65", "A", "F11"}, 16);
    Loaded l;
    // Selection entries are 1-based positions in the file and 0 means none. The 3 in fourth place
    // lies beyond the file's three illuminants and is not reached.
    Load(l, 0, {2, 1, 0, 3, 0, 0, 0, 0});
    ASSERT_EQ(l.rc, 0);
    ASSERT_EQ(l.count, 2); // only the first three entries are walked
    // The first table is the file's second illuminant, whose WX is 1 + 1 = 2.
    EXPECT_DOUBLE_EQ(l.t[0]->WX[0], 2.0);
    EXPECT_DOUBLE_EQ(l.t[1]->WX[0], 1.0);
    char name[16];
    // Names follow the selection order, not the file order, and an index past the last slot gives
    // an empty string.
    GetIllumDesc(0, name);
    EXPECT_STREQ(name, "A");
    GetIllumDesc(1, name);
    EXPECT_STREQ(name, "D65");
    GetIllumDesc(8, name);
    EXPECT_STREQ(name, "");
}

TEST_F(IlluminantFile, BadSelectionsAndFilesFail)
{
    InitMathLib(400, 700, 20);
    WriteIllum(dir / "illum.dat", 3, {"D65", "A", "F11"}, 16);
    const std::array<int16_t, 8> bad[] = {
        {1, 1, 0, 0, 0, 0, 0, 0}, // the same illuminant twice
        {0, 2, 0, 0, 0, 0, 0, 0}, // none first
        {1, 4, 0, 0, 0, 0, 0, 0}, // above the file's count
        {1, 2, 9, 0, 0, 0, 0, 0}, // a later entry naming a table not read
        {1, 2, -1, 0, 0, 0, 0, 0},
    };
    for (const auto& sel : bad) {
        // A fresh Loaded for each case, so the count of 0 checked below comes from this failure
        // and not from the previous one.
        Loaded l;
        Load(l, 0, sel);
        EXPECT_EQ(l.rc, -1) << sel[0] << "," << sel[1] << "," << sel[2];
        EXPECT_EQ(l.count, 0);
    }
    Loaded observer;
    // The observer is an index, 0 or 1, not an angle, so 2 is refused.
    Load(observer, 2, {1, 2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(observer.rc, -1);

    // A file for the other step has too few numbers for 31 wavelengths.
    InitMathLib(400, 700, 10);
    WriteIllum(dir / "illum10.dat", 3, {"D65", "A", "F11"}, 16);
    Loaded shortFile;
    Load(shortFile, 0, {1, 2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(shortFile.rc, -1);

    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // opens the file.
    std::ofstream(dir / "illum10.dat") << "2 X\nD65 a b 1 2 oops";
    Loaded garbage;
    Load(garbage, 0, {1, 2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(garbage.rc, -1);

    std::filesystem::remove(dir / "illum10.dat");
    Loaded missing;
    Load(missing, 0, {1, 2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(missing.rc, -1);
}

TEST_F(IlluminantFile, DeclaredCountAboveEightReadsOnlyEight)
{
    InitMathLib(400, 700, 20);
    std::vector<std::string> names;
    for (int i = 1; i <= 8; ++i)
        names.push_back("I" + std::to_string(i));
    WriteIllum(dir / "illum.dat", 12, names, 16); // declares 12, holds 8
    Loaded l;
    // The reversed selection puts I8 first with WX = 1 + 7 = 8 and I1 last with WX = 1. A reader
    // that trusted the declared 12 would run out of data.
    Load(l, 0, {8, 7, 6, 5, 4, 3, 2, 1});
    ASSERT_EQ(l.rc, 0);
    ASSERT_EQ(l.count, 8);
    EXPECT_DOUBLE_EQ(l.t[0]->WX[0], 8.0);
    EXPECT_DOUBLE_EQ(l.t[7]->WX[0], 1.0);
    char name[16];
    GetIllumDesc(7, name);
    EXPECT_STREQ(name, "I1");
}

// --- tristimulus values and CIELAB -----------------------------------------

TEST(Colorimetry, SrgbPrimariesGiveTheirPublishedCielab)
{
    const IlluminantTable t = PointTable();
    struct Case {
        double X, Y, Z, L, a, b;
    } cases[] = {
        {41.24, 21.26, 1.93, 53.24, 80.09, 67.20},   // sRGB red
        {35.76, 71.52, 11.92, 87.73, -86.18, 83.18}, // sRGB green
        {18.05, 7.22, 95.05, 32.30, 79.19, -107.86}, // sRGB blue
    };
    for (const Case& c : cases) {
        // Each of the first three wavelengths feeds one tristimulus value: s[0] = 100·X/Xn,
        // weighted by Xn/100, gives back X. The other wavelengths hold 50 because cie64 refuses a
        // zero even where the weight is zero.
        const Spectrum s = SpectrumForXYZ(c.X, c.Y, c.Z);
        double X, Y, Z;
        // Starts nonzero so that the check proves cie64 clears it on success.
        int16_t err = 1;
        cie64(s.data(), t, X, Y, Z, err);
        ASSERT_EQ(err, 0);
        EXPECT_NEAR(X, c.X, 1e-9);
        double L, a, b, C, h;
        EXPECT_EQ(cie76(t, X, Y, Z, L, a, b, C, h), 0);
        EXPECT_NEAR(L, c.L, 0.02);
        EXPECT_NEAR(a, c.a, 0.03);
        EXPECT_NEAR(b, c.b, 0.03);
        EXPECT_NEAR(C, std::hypot(c.a, c.b), 0.05);
        double v[10];
        ASSERT_EQ(valcol(s.data(), t, v), 0);
        // For the red case x = 41.24 / 64.43 ≈ 0.640 and y = 21.26 / 64.43 ≈ 0.330.
        EXPECT_NEAR(v[CV_x], c.X / (c.X + c.Y + c.Z), 1e-12);
        EXPECT_NEAR(v[CV_y], c.Y / (c.X + c.Y + c.Z), 1e-12);
    }
}

TEST(Colorimetry, DarkColorsTakeTheLinearBranch)
{
    const IlluminantTable t = PointTable();
    double L, a, b, C, h;
    // All three ratios sit on the threshold, where the linear form gives L ≈ 7.9996. The tight
    // tolerance tells it from the cube root form, and equal ratios make a zero.
    cie76(t, kXn * 0.008856, kYn * 0.008856, kZn * 0.008856, L, a, b, C, h);
    EXPECT_NEAR(L, 903.3 * 0.008856, 1e-12);
    EXPECT_NEAR(a, 0.0, 1e-12);
    cie76(t, kXn * 0.004, kYn * 0.002, kZn * 0.002, L, a, b, C, h);
    EXPECT_NEAR(L, 903.3 * 0.002, 1e-12);
    // On the linear branch the offset 16/116 cancels, leaving 500 · 7.787 · (0.004 - 0.002) =
    // 7.787.
    EXPECT_NEAR(a, 500.0 * 7.787 * 0.002, 1e-9);
}

TEST(Colorimetry, HueAngleInEveryQuadrantAndOnTheAxes)
{
    struct Case {
        double a, b, h;
    } cases[] = {{5, 0, 0},  {-5, 0, 180}, {0, 5, 90},    {0, -5, 270}, {0, 0, 0},
                 {1, 1, 45}, {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315}};
    for (const Case& c : cases) {
        // Starts outside the range of valid angles, so a result that was not written shows up.
        double h = -1;
        Cal_h_da_ab(c.a, c.b, h);
        EXPECT_NEAR(h, c.h, 1e-4) << c.a << "," << c.b;
    }
}

TEST(Colorimetry, ZeroReflectanceIsRefusedAndLeavesTheResultAlone)
{
    const IlluminantTable t = PointTable();
    Spectrum s = SpectrumForXYZ(20, 20, 20);
    // PointTable gives this wavelength no weight, yet the spectrum is refused: the check looks at
    // the reflectance, not at its contribution.
    s[9] = 0.0;
    double v[10];
    // Marker values that show whether a refused call wrote to the output.
    for (double& x : v)
        x = 7.0;
    EXPECT_EQ(valcol(s.data(), t, v), -1);
    EXPECT_EQ(v[0], 7.0);
    double X = 3, Y = 3, Z = 3;
    int16_t err = 0;
    cie64(s.data(), t, X, Y, Z, err);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(X, 3.0);
}

// --- interpolation and resampling -------------------------------------------

TEST(Interpolation, BetweenAndBeyondTheLevels)
{
    // Rows are levels and columns are wavelengths; only column 3 is filled, which also shows that
    // the wavelength index is honoured.
    double table[8][kMathMaxWl] = {};
    const double levels[8] = {0.1, 0.2, 0.4};
    table[0][3] = 10;
    table[1][3] = 20;
    table[2][3] = 40;
    EXPECT_DOUBLE_EQ(finter(table, levels, 0.05, 3, 3), 10.0);
    EXPECT_DOUBLE_EQ(finter(table, levels, 0.1, 3, 3), 10.0);
    // Halfway between 0.1 and 0.2 gives halfway between 10 and 20; values outside the levels take
    // the nearest end row instead of extrapolating.
    EXPECT_DOUBLE_EQ(finter(table, levels, 0.15, 3, 3), 15.0);
    EXPECT_DOUBLE_EQ(finter(table, levels, 0.3, 3, 3), 30.0);
    EXPECT_DOUBLE_EQ(finter(table, levels, 0.9, 3, 3), 40.0);
    EXPECT_DOUBLE_EQ(finter(table, levels, 0.3, 3, 1), 10.0);  // one level
    EXPECT_DOUBLE_EQ(finter(table, levels, 0.3, 3, 200), 0.0); // count held to 8 rows
}

TEST(Resampling, TwentyToTenAveragesTheMissingPoints)
{
    double in20[kMathMaxWl], out10[kMathMaxWl] = {}, back[kMathMaxWl] = {};
    // Squares are not linear, so copying a neighbour would not pass for averaging: 10 and 11 give
    // 10.5, then 11 and 14 give 12.5.
    for (int i = 0; i < 16; ++i)
        in20[i] = 10.0 + i * i;
    StratchSpettro(10, out10, 20, in20);
    for (int i = 0; i < 31; ++i) {
        if (i % 2 == 0)
            EXPECT_DOUBLE_EQ(out10[i], in20[i / 2]);
        else
            EXPECT_DOUBLE_EQ(out10[i], (in20[i / 2] + in20[i / 2 + 1]) / 2.0);
    }
    // The way back picks every second point, so the original values return exactly.
    StratchSpettro(20, back, 10, out10);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(back[i], in20[i]);

    double untouched[kMathMaxWl];
    for (double& v : untouched)
        v = -3;
    // For an unsupported step the destination is left as it was.
    StratchSpettro(5, untouched, 10, out10);
    EXPECT_EQ(untouched[0], -3);
}

// --- combinations -----------------------------------------------------------

TEST(Combinations, CountIsTheBinomialCoefficient)
{
    // Builds Pascal's triangle by additions only, so it shares no multiplication or division
    // scheme with the function under test.
    auto binom = [](int n, int k) {
        double r = 1; // Pascal's rule, exact in doubles at this size
        std::vector<std::vector<double>> p(n + 1, std::vector<double>(n + 1, 0));
        for (int i = 0; i <= n; ++i) {
            p[i][0] = 1;
            for (int j = 1; j <= i; ++j)
                p[i][j] = p[i - 1][j - 1] + (j <= i - 1 ? p[i - 1][j] : 0);
        }
        r = p[n][k];
        return static_cast<int32_t>(r);
    };
    // The largest value reached, 34 over 8, is 18156204, which fits the 32-bit result.
    for (int n = 1; n <= 34; ++n)
        for (int k = 1; k <= n && k <= 8; ++k)
            ASSERT_EQ(combin(n, k), binom(n, k)) << n << " " << k;
    EXPECT_EQ(combin(5, 3), 10);
    EXPECT_EQ(combin(28, 3), 3276);
    // Arguments for which no combination exists return -1, not 0.
    EXPECT_EQ(combin(0, 1), -1);
    EXPECT_EQ(combin(5, 0), -1);
    EXPECT_EQ(combin(3, 4), -1);
}

TEST(Combinations, PermutWalksTheCombinationsInLexicographicOrder)
{
    const std::vector<std::array<int16_t, 3>> expected = {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 2, 3}, {0, 2, 4},
                                                          {0, 3, 4}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
    // Protocol of permut: -1 starts a walk, 0 means idx holds a combination, 1 means the walk is
    // over. idx must stay untouched between calls because the next combination is derived from it.
    int16_t state = -1;
    int16_t idx[3];
    for (const auto& e : expected) {
        permut(5, 3, idx, state);
        ASSERT_EQ(state, 0);
        EXPECT_EQ((std::array<int16_t, 3>{idx[0], idx[1], idx[2]}), e);
    }
    // The ten combinations are used up, so the eleventh call reports the end.
    permut(5, 3, idx, state);
    EXPECT_EQ(state, 1);
}

TEST(Combinations, PermutCallsBeforeTheEndMatchCombin)
{
    for (int n = 4; n <= 12; ++n) {
        for (int k = 1; k <= 4; ++k) {
            int16_t state = -1, idx[15];
            int calls = 0;
            for (;;) {
                permut(n, k, idx, state);
                // The end is reported by a call of its own, so state is tested before the call is
                // counted or idx is read.
                if (state == 1)
                    break;
                ++calls;
                // Strictly rising indices rule out a repeated component within one combination.
                for (int i = 1; i < k; ++i)
                    ASSERT_LT(idx[i - 1], idx[i]);
                ASSERT_LT(idx[k - 1], n);
            }
            EXPECT_EQ(calls, combin(n, k)) << n << " " << k;
        }
    }
}

TEST(Combinations, NoCombinationWhenKExceedsNOrTheCounters)
{
    int16_t state = -1, idx[16] = {};
    permut(3, 4, idx, state);
    EXPECT_EQ(state, 1);
    state = -1;
    // Marker: asking for 16 indices must end the walk at once without writing any.
    idx[0] = 42;
    permut(20, 16, idx, state);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(idx[0], 42);
}
