// The batch correction engine, through its results: the batch component's K
// and S, what it adds to a batch that misses its standard, and its file.
#include "matchcalc/Math_Tinvar/tests/TinvarTestUtil.h"
#include "matchcalc/Math_Tinvar/Calcor.h"
#include "matchcalc/Math_Tinvar/Calric.h"
#include "matchcalc/Math_Tinvar/paintfx.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace mtest;

namespace {

// Two tinting colorants (a yellow and a blue) over a white base.
class CalcorTest : public ::testing::Test {
protected:
    // The range 400 to 700 in steps of 20 gives 16 wavelengths, which is why the loops in these
    // tests run to 16.
    void SetUp() override
    {
        InitMathLib(400, 700, 20);
        table_ = SmoothTable();
        tables_[0] = tables_[1] = tables_[2] = &table_;
        // Yellow absorbs at indices 0 to 5 (400 to 500 nm) and blue from index 10 (600 nm) up, so
        // their effects on the spectrum are easy to tell apart.
        yellow_ = Pack([](int w) { return w < 6 ? 30.0 : 1.0; }, [](int) { return 2.0; });
        blue_ = Pack([](int w) { return w > 9 ? 25.0 : 2.0; }, [](int) { return 1.5; });
        white_ = Pack([](int) { return 0.05; }, [](int) { return 20.0; });
        for (ColPack_K2* p : {&yellow_, &blue_, &white_})
            p->PasteFactor = 1.0;
        old_ = std::filesystem::current_path();
        // The engine's overlap.dat is opened by relative name, so each test works in a folder
        // named after itself. The previous directory is saved first so that TearDown can go back
        // to it.
        std::filesystem::current_path(TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    // Reflectance of the recipe (fractions of yellow, blue, white).
    std::vector<double> Mix(double y, double b, double w)
    {
        const ColPack_K2* packs[] = {&yellow_, &blue_};
        // The parts are divided by their total, so they need not sum to 1. White is not passed as
        // a concentration: the model gives the base whatever the two colorants leave.
        double conc[8] = {y / (y + b + w), b / (y + b + w)};
        std::vector<double> refl(kMathMaxWl);
        double diff = 0;
        // With two colorants and f_DERes off, type 0 scores against the stored Lab values, so this
        // flat spectrum does not affect the result. The score itself is dropped.
        std::vector<double> dummy(kMathMaxWl, 50.0);
        PaintCalcfx(2, 0, 0, conc, diff, dummy.data(), refl.data(), packs, &white_, tables_, 0, 0.04, 0.6, 1, 1, -1,
                    nullptr, nullptr);
        return refl;
    }
    // Plain Lab distance over the first three values that valcol delivers, so the check does not
    // depend on the engine's own prediction.
    double DeltaE(const std::vector<double>& a, const std::vector<double>& b)
    {
        double v1[10], v2[10];
        valcol(a.data(), table_, v1);
        valcol(b.data(), table_, v2);
        return std::sqrt(std::pow(v1[0] - v2[0], 2) + std::pow(v1[1] - v2[1], 2) + std::pow(v1[2] - v2[2], 2));
    }

    RangeGuard guard_;
    IlluminantTable table_;
    const IlluminantTable* tables_[8] = {};
    ColPack_K2 yellow_, blue_, white_;
    std::filesystem::path old_;
};

} // namespace

TEST_F(CalcorTest, BatchAsItsRecipePredictsKeepsTheRecipesKAndS)
{
    const std::vector<double> batch = Mix(0.02, 0.01, 0.97);
    ColPack_K2* tint[] = {&yellow_, &blue_};
    const double fr[] = {0.02, 0.01, 0.97};
    // The count of 3 includes the white, which is passed separately; tint holds only the two
    // colorants, while fr lists the white last.
    CalcoloKSBatch(batch.data(), tint, &white_, 3, fr, 0.04, 0.6);
    for (int w = 0; w < 16; ++w) {
        // At index 0 the expected K is 0.02·30 + 0.01·2 + 0.97·0.05 = 0.6685. S is about 19.5,
        // hence the wider tolerance on the next line.
        EXPECT_NEAR(KBatch[w], 0.02 * yellow_.K[0][w] + 0.01 * blue_.K[0][w] + 0.97 * white_.K[0][w], 1e-3) << w;
        EXPECT_NEAR(SBatch[w], 0.02 * yellow_.S[0][w] + 0.01 * blue_.S[0][w] + 0.97 * white_.S[0][w], 1e-2) << w;
    }
    std::ifstream in("overlap.dat");
    std::string line;
    std::getline(in, line);
    std::string expected;
    // A batch that matches its recipe needs no adjustment, so the line holds the factor 1.000 for
    // each wavelength, including a tab after the last one.
    for (int w = 0; w < 16; ++w)
        expected += "1.000\t";
    EXPECT_EQ(line, expected);
}

// Additions can only dilute a surplus. In the third case blue is too strong, so yellow and white
// have to grow around it.
TEST_F(CalcorTest, BatchMissingColorantGetsItBackWithoutNegativeAdditions)
{
    struct Case {
        const char* what;
        double y, b; // the batch; the standard is 0.02, 0.01
    } cases[] = {
        {"short of yellow", 0.012, 0.01},
        {"short of blue", 0.02, 0.004},
        {"too much blue: the others are added", 0.02, 0.016},
    };
    const std::vector<double> standard = Mix(0.02, 0.01, 0.97);
    for (const Case& c : cases) {
        const std::vector<double> batch = Mix(c.y, c.b, 0.97);
        const double before = DeltaE(standard, batch);
        ColPack_K2* tint[] = {&yellow_, &blue_};
        const double s = c.y + c.b + 0.97;
        // The amounts are normalised to a batch of 1, so the additions are in units of the batch.
        // In the first case s = 0.992.
        const double amounts[] = {c.y / s, c.b / s, 0.97 / s};
        double predicted[kMathMaxWl] = {}, add[3] = {}, recipe[3] = {};
        ASSERT_EQ(PaintCalcorPOS(standard.data(), batch.data(), tint, &white_, 3, amounts, 0, tables_, 1, 1, 0.04,
                                 0.6, predicted, add, recipe),
                  0.0)
            << c.what;
        for (double a : add)
            EXPECT_GE(a, 0.0) << c.what;
        // The batch with the additions, as the model mixes it.
        const std::vector<double> corrected = Mix(amounts[0] + add[0], amounts[1] + add[1], amounts[2] + add[2]);
        // The remaining difference must fall below a quarter of the starting one, but 0.5 is
        // always accepted. A start of 4 allows 1.0; a start of 1.2 allows 0.5, not 0.3.
        EXPECT_LT(DeltaE(standard, corrected), std::max(0.5, before / 4)) << c.what << " before " << before;
        double sum = recipe[0] + recipe[1] + recipe[2];
        EXPECT_NEAR(sum, 1.0, 1e-9) << c.what;
    }
}

// Failing to write the file must not fail the correction: the result is still 0.0, and yellow,
// short at 0.012 against 0.02, is still added.
TEST_F(CalcorTest, FolderWithoutOverlapFileStillCorrects)
{
    std::filesystem::create_directory("overlap.dat"); // cannot be opened for appending
    const std::vector<double> standard = Mix(0.02, 0.01, 0.97);
    const std::vector<double> batch = Mix(0.012, 0.01, 0.97);
    ColPack_K2* tint[] = {&yellow_, &blue_};
    const double amounts[] = {0.012 / 0.992, 0.01 / 0.992, 0.97 / 0.992};
    double predicted[kMathMaxWl] = {}, add[3] = {}, recipe[3] = {};
    EXPECT_EQ(PaintCalcorPOS(standard.data(), batch.data(), tint, &white_, 3, amounts, 0, tables_, 1, 1, 0.04, 0.6,
                             predicted, add, recipe),
              0.0);
    EXPECT_GT(add[0], 0.0);
}

TEST_F(CalcorTest, BatchWithoutColorFails)
{
    const std::vector<double> standard = Mix(0.02, 0.01, 0.97);
    // Zero reflectance at every wavelength gives no colour values to work from, and the engine
    // answers -1.0 instead of additions.
    std::vector<double> batch(kMathMaxWl, 0.0);
    ColPack_K2* tint[] = {&yellow_, &blue_};
    const double amounts[] = {0.02, 0.01, 0.97};
    double predicted[kMathMaxWl] = {}, add[3] = {}, recipe[3] = {};
    EXPECT_EQ(PaintCalcorPOS(standard.data(), batch.data(), tint, &white_, 3, amounts, 0, tables_, 1, 1, 0.04, 0.6,
                             predicted, add, recipe),
              -1.0);
}
