// The formula record: quantity text in every unit mode, conversions between
// can sizes, unit systems, weight and volume, and the split helpers.
#include "tessora/core/FormulaRec.h"
#include "tessora/core/TessoraApp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include <cstring>
#include <limits>

namespace {

MachineUnits Machine(const char* flags, double fraction = 1.0, int special = 0)
{
    MachineUnits m;
    m.flagD = std::strpbrk(flags, "Dd") != nullptr;
    m.flagY = std::strpbrk(flags, "Yy") != nullptr;
    m.flagYI = m.flagY && std::strpbrk(flags, "Ii") != nullptr;
    m.fraction = fraction;
    m.special = special;
    return m;
}

TEST(FormatQuantity, EveryUnitMode)
{
    CFormulaRec volume;
    CFormulaRec weight;
    weight.m_bWeight = TRUE;
    weight.m_dFraction = 100;
    MachineUnits grams = Machine("");
    grams.weight = true;
    grams.unit = 2;
    grams.fraction = 10;
    // For fraction 192, 203 steps are one whole of 192 and 11 left over. One Y is 192 / 48 = 4
    // steps, so 11 gives 2 Y and 3/4. With 384 a Y is 8 steps, which turns 389 into 1, 0 and 5/8.
    // The YI machines show the bare count of leftover steps in place of the fraction.
    const MachineUnits d = Machine("D"), y192 = Machine("Y", 192), yi192 = Machine("YI", 192),
                       y384 = Machine("y", 384), yi384 = Machine("Yi", 384), y192s = Machine("Y", 192, 1),
                       y96 = Machine("Y", 96), y3 = Machine("Y", 3), y0 = Machine("Y", 0), plain = Machine("");
    // For the D machine the last two digits are weighed against the cuts: 1250 leaves 50, between
    // them, and reads "12,5", while 1210 leaves 10, under the lower cut, and reads "12". In the
    // special 192 mode steps are halved into 96ths: 101 becomes 50.5, shown as 48 and 2.5.
    struct Case {
        const CFormulaRec& f;
        DWORD q;
        BOOL dec;
        const MachineUnits* m;
        const char* text;
    } cases[] = {
        {volume, 37, FALSE, nullptr, "37"},
        {volume, 1234, TRUE, nullptr, "12.34"},
        {weight, 250, FALSE, nullptr, "2.50"},
        {volume, 15, FALSE, &grams, "3.00"}, // the machine's weight and units count
        {weight, 37, FALSE, &plain, "37"},   // a volume machine: whole steps
        // Y units with a half step (cuts 25 and 75).
        {volume, 4870, FALSE, &d, "1Y+1"},
        {volume, 4850, FALSE, &d, "1Y+1"},
        {volume, 4880, FALSE, &d, "1Y+1"},
        {volume, 4810, FALSE, &d, "1Y"},
        {volume, 1250, FALSE, &d, "12,5"},
        {volume, 1210, FALSE, &d, "12"},
        {volume, 0, FALSE, &d, "0"},
        // Ounce, Y and fraction columns.
        {volume, 200, FALSE, &y192, "1\t2\t0"},
        {volume, 203, FALSE, &y192, "1\t2\t3/4"},
        {volume, 201, FALSE, &y192, "1\t2\t1/4"},
        {volume, 203, FALSE, &yi192, "1\t2\t3"},
        {volume, 389, FALSE, &y384, "1\t0\t5/8"},
        {volume, 389, FALSE, &yi384, "1\t0\t5"},
        {volume, 383, FALSE, &y384, "0\t47\t7/8"},
        // 96ths: the Y column in steps of eight.
        {volume, 200, FALSE, &y192s, "1\t0\t4"},
        {volume, 100, FALSE, &y192s, "0\t48\t2"},
        {volume, 101, FALSE, &y192s, "0\t48\t2.5"},
        {volume, 40, FALSE, &y192s, "0\t0\t20"},
        // Any other fraction: whole, pairs, odd.
        {volume, 200, FALSE, &y96, "2\t4\t0"},
        {volume, 7, FALSE, &y3, "2\t0\t1"},
        {volume, 7, FALSE, &y0, "7"}, // no usable fraction: plain steps
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.f.FormatQuantity(c.q, c.dec, c.m), c.text) << c.q << " " << c.text;
    std::string out;
    // A bare nullptr has no machine type, so the cast names the one meant.
    volume.FormatQuantity(out, 5, FALSE, static_cast<const MachineUnits*>(nullptr));
    EXPECT_EQ(out, "5");
}

TEST(FormatQuantity, PointUnderACommaLocale)
{
    // Qt sets the C library's locale from the environment; an Italian shop
    // must still see "12.34", never "12,34". The install script generates
    // it_IT.UTF-8, so in CI this test always runs.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "it_IT.UTF-8")) {
        if (std::getenv("CI"))
            FAIL() << "it_IT.UTF-8 is not installed (scripts/install-deps.sh generates it)";
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    CFormulaRec volume;
    CFormulaRec weight;
    weight.m_bWeight = TRUE;
    weight.m_dFraction = 100;
    const MachineUnits y192s = Machine("Y", 192, 1);
    // These checks are EXPECT, not ASSERT, so a failure still reaches the line that restores the
    // locale for the tests after this one.
    EXPECT_EQ(volume.FormatQuantity(1234, TRUE, nullptr), "12.34");
    EXPECT_EQ(weight.FormatQuantity(250, FALSE, nullptr), "2.50");
    EXPECT_EQ(volume.FormatQuantity(101, FALSE, &y192s), "0\t48\t2.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// A stand-in for a dispenser: what the quantity text reads of a machine.
struct FakeMachine {
    BOOL HasFlagD() const { return FALSE; }
    BOOL HasFlagY() const { return TRUE; }
    BOOL HasFlagsYI() const { return FALSE; }
    double m_dUnit = 1, m_dFraction = 384;
    BOOL m_bWeight = 0;
    int m_nCutL = 25, m_nCutH = 75, m_nSpecial = 0;
};

// Any class with these member names can stand for the machine, without being a MachineUnits. 389
// is 384 + 5, hence 5/8; a null machine gives plain steps.
TEST(FormatQuantity, ReadsAMachineClass)
{
    CFormulaRec f;
    FakeMachine m;
    EXPECT_EQ(f.FormatQuantity(389, FALSE, &m), "1\t0\t5/8");
    EXPECT_EQ(f.FormatQuantity(389, FALSE, static_cast<const FakeMachine*>(nullptr)), "389");
}

TEST(SplitHelpers, Parts)
{
    int w, p, o;
    // 7 steps at 3 to the whole are 2 wholes with 1 left, which makes no pair and one odd step.
    EXPECT_TRUE(SplitUnits(7, 3.0, &w, &p, &o));
    EXPECT_EQ((std::vector<int>{w, p, o}), (std::vector<int>{2, 0, 1}));
    EXPECT_FALSE(SplitUnits(0, 3.0, &w, &p, &o));
    // A quantity of 0 is reported as FALSE, yet the outputs are still written: the 2, 0, 1 from
    // the call before must be gone.
    EXPECT_EQ(w + p + o, 0);
    EXPECT_FALSE(SplitUnits(5, 0.0, &w, &p, &o));

    int parts[5];
    // The parts are wholes, Y units, then halves, quarters and so on of a Y. 203 leaves 3 of 4
    // steps, a half and a quarter; 389 leaves 5 of 8, a half and an eighth. Each further halving
    // needs one more part.
    EXPECT_TRUE(SplitBinaryFraction(203, 192, 4, parts));
    EXPECT_EQ((std::vector<int>(parts, parts + 4)), (std::vector<int>{1, 2, 1, 1}));
    EXPECT_TRUE(SplitBinaryFraction(389, 384, 5, parts));
    EXPECT_EQ((std::vector<int>(parts, parts + 5)), (std::vector<int>{1, 0, 1, 0, 1}));
    EXPECT_FALSE(SplitBinaryFraction(10, 0, 4, parts));

    // The lower cut starts the half and the upper cut starts the next full step. 4775 is 47 with
    // 75 left, so it becomes 48, which is 1 Y; 4774 stays at 47 and a half.
    struct Y {
        DWORD q;
        int units, rem, half;
    } ys[] = {{4850, 1, 0, 1}, {4880, 1, 1, 0}, {4810, 1, 0, 0}, {4775, 1, 0, 0}, {4774, 0, 47, 1}};
    for (const Y& y : ys) {
        int u, r, h;
        SplitYUnits(y.q, 25, 75, &u, &r, &h);
        EXPECT_EQ((std::vector<int>{u, r, h}), (std::vector<int>{y.units, y.rem, y.half})) << y.q;
    }
}

TEST(ConvertQuantity, UnitSystemsWeightAndLoss)
{
    // Both outputs start with wrong values, so the checks prove that the call wrote them.
    DWORD r = 99;
    BOOL loss = TRUE;
    EXPECT_TRUE(ConvertQuantity(7, 1, 1, FALSE, &r, 1, 1, FALSE, 0, &loss));
    EXPECT_EQ(r, 7u);
    EXPECT_FALSE(loss);

    // Volume to weight without a density: refused, result untouched.
    r = 99;
    EXPECT_FALSE(ConvertQuantity(7, 1, 1, FALSE, &r, 1, 1, TRUE, 0, &loss));
    EXPECT_EQ(r, 99u);
    EXPECT_FALSE(ConvertQuantity(7, 1, 0, FALSE, &r, 1, 1, FALSE, 1, &loss)); // source fraction 0
    EXPECT_FALSE(ConvertQuantity(7, 1, 1, FALSE, &r, 0, 1, FALSE, 1, &loss)); // target unit 0

    // The source amount is q * su / sf, changed by density if needed, then multiplied by df / du.
    // 1250 at 1/100 is 12.5; 12.5 / 31.2 * 192 is 76.9, rounded to 77. Loss means the result does
    // not convert back to q: 77 returns about 1251.
    struct Case {
        DWORD q;
        double su, sf;
        BOOL sw;
        double du, df;
        BOOL dw;
        double density;
        DWORD result;
        BOOL loss;
    } cases[] = {
        {200, 1, 100, FALSE, 1, 100, TRUE, 1.5, 300, FALSE}, // 2 cc at 1.5 g/cc: 3 g
        {300, 1, 100, TRUE, 1, 100, FALSE, 1.5, 200, FALSE}, // and back
        {5, 1, 2, FALSE, 1, 1, FALSE, 0, 2, TRUE},           // 2.5 rounds down, 2 converts back to 4
        {1250, 1, 100, FALSE, 31.2, 192, FALSE, 0, 77, TRUE}, // cc to Y units
        {192, 31.2, 192, FALSE, 1, 100, FALSE, 0, 3120, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ConvertQuantity(c.q, c.su, c.sf, c.sw, &r, c.du, c.df, c.dw, c.density, &loss));
        EXPECT_EQ(r, c.result) << c.q;
        EXPECT_EQ(loss, c.loss) << c.q;
    }
    // This overload takes one more number after the quantity. Here the result is the same 300 as
    // in the first row of the table.
    EXPECT_TRUE(ConvertQuantity(200, 1000, 1, 100, FALSE, &r, 1, 100, TRUE, 1.5, &loss));
    EXPECT_EQ(r, 300u);
    // Exactly 2.5 goes down and a little more goes up, which decides the borderline cases in the
    // conversions.
    EXPECT_EQ(RoundQuantity(2.5), 2u);
    EXPECT_EQ(RoundQuantity(2.5000011), 3u);
}

// The formula is set for a base of 1000 with 100 steps to the unit. ZD has density 0 on purpose,
// so that weight conversions involving it can be refused.
class FormulaTest : public ::testing::Test {
protected:
    FormulaTest()
    {
        Add("BL", 1.2);
        Add("TW", 2.0);
        Add("ZD", 0.0);
        f.m_Color.BaseQuantity = 1000;
        f.m_dUnit = 1;
        f.m_dFraction = 100;
    }
    void Add(const char* code, double density)
    {
        auto c = std::make_unique<CColorantRec>();
        c->m_strCode = code;
        c->m_dDensity = density;
        app.m_Colorants.push_back(std::move(c));
    }
    // Slots keep their content until set again, so later steps of a test still see the earlier
    // colorants.
    void Set(int slot, const char* code, DWORD q)
    {
        SetRecText(f.m_Color.Dye[slot], code);
        f.m_Color.Quantity[slot] = q;
    }
    CTessoraApp app;
    CFormulaRec f;
};

TEST_F(FormulaTest, ConvertDyesBetweenCansAndSystems)
{
    // Lower case on purpose: the code must still find the colorant listed as BL.
    Set(0, "bl", 100);
    Set(1, "TW", 33);
    DWORD out[5] = {9, 9, 9, 9, 9};
    BOOL loss = TRUE;
    DWORD missing = 7;
    // A 2.5 L can in the same units.
    ASSERT_TRUE(f.ConvertDyes(2500, 1, 100, FALSE, out, &loss, &missing));
    EXPECT_EQ(out[0], 250u);
    EXPECT_EQ(out[1], 82u);
    EXPECT_EQ(out[2], 0u);
    EXPECT_FALSE(loss);
    EXPECT_EQ(missing, 0u);
    // A tenth of the can loses the small quantity.
    Set(1, "TW", 4);
    ASSERT_TRUE(f.ConvertDyes(100, 1, 100, FALSE, out, &loss));
    EXPECT_EQ(out[1], 0u);
    EXPECT_TRUE(loss);
    // Volume to grams by each colorant's density.
    ASSERT_TRUE(f.ConvertDyes(1000, 1, 100, TRUE, out, &loss));
    EXPECT_EQ(out[0], 120u);
    EXPECT_EQ(out[1], 8u);
    EXPECT_FALSE(loss);
    // And a weight formula back to volume.
    f.m_bWeight = TRUE;
    // Now the densities divide: 100 / 1.2 is 83.3, stored as 83, and 4 / 2.0 is 2.
    ASSERT_TRUE(f.ConvertDyes(1000, 1, 100, FALSE, out, &loss));
    EXPECT_EQ(out[0], 83u);
    EXPECT_EQ(out[1], 2u);
}

TEST_F(FormulaTest, ConvertDyesRefusals)
{
    Set(0, "BL", 100);
    DWORD out[5] = {9, 9, 9, 9, 9};
    f.m_Color.BaseQuantity = 0;
    EXPECT_FALSE(f.ConvertDyes(1000, 1, 100, FALSE, out));
    // A formula without a base quantity is refused before the output is touched, so the 9 remains.
    EXPECT_EQ(out[0], 9u);
    f.m_Color.BaseQuantity = 1000;
    EXPECT_FALSE(f.ConvertDyes(1000, 0, 100, FALSE, out));

    // A colorant that the list does not hold: the slot is 0 and the caller
    // is told which one.
    Set(1, "XX", 50);
    Set(2, "TW", 10);
    DWORD missing = 0;
    // The unknown colorant in slot 1 is reported as 2, and 0 means none is missing. The call
    // fails, but the slots on either side are converted all the same.
    EXPECT_FALSE(f.ConvertDyes(1000, 1, 100, FALSE, out, nullptr, &missing));
    EXPECT_EQ(missing, 2u);
    EXPECT_EQ(out[0], 100u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 10u);

    // A density of 0 stops a weight change at that slot.
    Set(1, "ZD", 50);
    EXPECT_FALSE(f.ConvertDyes(1000, 1, 100, TRUE, out));
    EXPECT_TRUE(f.ConvertDyes(1000, 1, 100, FALSE, out)); // no density needed
}

TEST_F(FormulaTest, CheckConversionRoundTrip)
{
    Set(0, "BL", 1);
    Set(1, "TW", 2);
    Set(2, "BL", 3);
    // A can of a tenth turns 1, 2 and 3 into less than half a step each, so they round to 0 and
    // cannot return. Ten times as much gives 1, 2 and 3, which convert back exactly.
    EXPECT_FALSE(f.CheckConversion(100, 1, 100));
    Set(0, "BL", 10);
    Set(1, "TW", 20);
    Set(2, "BL", 30);
    EXPECT_TRUE(f.CheckConversion(100, 1, 100));
    EXPECT_TRUE(f.CheckConversion(100));
    f.m_Color.BaseQuantity = 0;
    EXPECT_FALSE(f.CheckConversion(100));
}

TEST_F(FormulaTest, ClearAndEmpty)
{
    f.m_strPack = "2.5 L";
    f.m_strCustomer = "Smith";
    f.m_nProduct = 3;
    // A slot counts only with both a code and a quantity. BL with 0 and 10 without a code each
    // leave the formula empty; TW with 1 does not.
    Set(0, "BL", 0);
    Set(1, "", 10);
    EXPECT_TRUE(f.IsEmpty());
    Set(2, "TW", 1);
    EXPECT_FALSE(f.IsEmpty());
    CFormulaRec copy;
    f.CopyTo(copy);
    EXPECT_EQ(copy.m_strCustomer, "Smith");
    f.Clear();
    // Clear keeps the pack text but drops the customer and the dyes, and the product goes to -1,
    // not 0.
    EXPECT_EQ(f.m_strPack, "2.5 L");
    EXPECT_EQ(f.m_nProduct, -1);
    EXPECT_EQ(f.m_dUnit, 1.0);
    EXPECT_TRUE(f.m_strCustomer.empty());
    EXPECT_TRUE(f.IsEmpty());
}

} // namespace

TEST(FormatQuantity, MachineUnitsOutOfRangeFallBackToPlainSteps)
{
    CFormulaRec f;
    // With 1e10 steps to the whole, 7 gives no whole, 3 pairs and 1 odd step. Infinite, NaN and
    // tiny fractions give no usable split, so the plain number is shown. Zero at a valid fraction
    // still gets its three columns.
    struct Case {
        DWORD q;
        double fraction;
        const char* text;
    } cases[] = {
        {7, 1e10, "0\t3\t1"},
        {7, std::numeric_limits<double>::infinity(), "7"},
        {7, std::numeric_limits<double>::quiet_NaN(), "7"},
        {7, 1e-300, "7"},
        {0xFFFFFFFFu, 0.5, "4294967295"},
        {0, 3.0, "0\t0\t0"},
    };
    for (const Case& c : cases) {
        MachineUnits m;
        m.flagY = true;
        m.fraction = c.fraction;
        EXPECT_EQ(f.FormatQuantity(c.q, FALSE, &m), c.text) << c.fraction;
    }
    int w, p, o;
    // Half a step to the whole would make 8589934590 wholes, more than an int holds, so the split
    // is refused.
    EXPECT_FALSE(SplitUnits(0xFFFFFFFFu, 0.5, &w, &p, &o));
}
