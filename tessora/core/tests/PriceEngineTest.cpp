// Prices on a real Prices.mdb: look-ups by exact and nearest size, the
// price list chosen in TESSORA.INI, base and colorant prices, and every
// switch of the price line.
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/PriceEngine.h"
#include "tessora/core/ProductRec.h"

#include "tessora/core/tests/PriceTestFolder.h"

#include "platform/profile.h"

#include <cmath>
#include <memory>

namespace {

class PriceEngineTest : public PriceTestFolder {};

} // namespace

TEST_F(PriceEngineTest, ExactAndNearestSizes)
{
    Price("INTMATT", "P", 750, 1, 7.5);
    Price("INTMATT", "P", 2500, 1, 6.0);
    Price("INTMATT", "P", 5000, 1, 5.0);
    long found = -1;
    EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P", 2500, &found, 1), 6.0);
    EXPECT_EQ(found, 2500);
    EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P", 1000, &found, 1), 7.5);
    EXPECT_EQ(found, 750);
    // Without the nearest size wanted a missing size costs nothing.
    EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P", 1000, nullptr, 1), 0.0);
    // Other group, other base: no row.
    EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P", 1000, &found, 2), 0.0);
    EXPECT_EQ(found, 0);
    EXPECT_DOUBLE_EQ(app.GetPrice("", "", 1000, &found, 1), 0.0);
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(app.SetPrice("", nullptr, 1000, 1, 3.0, 0));
}

TEST_F(PriceEngineTest, TieKeepsTheFirstRowMet)
{
    Price("INTMATT", "P", 900, 1, 9.0);
    Price("INTMATT", "P", 1100, 1, 11.0);
    long found = 0;
    EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P", 1000, &found, 1), 9.0);
    EXPECT_EQ(found, 900);
}

TEST_F(PriceEngineTest, CurrentListOutOfRangeIsTheFirst)
{
    Price("INTMATT", "P", 1000, 1, 1.0, 0);
    Price("INTMATT", "P", 1000, 1, 4.0, 3);
    Price("INTMATT", "P", 1000, 1, 12.0, 11);
    const std::pair<const char*, double> cases[] = {{"3", 4.0}, {"11", 12.0}, {"-1", 1.0}, {"12", 1.0}, {"99", 1.0}};
    for (auto [list, want] : cases) {
        Ini("CurPricelist", list);
        EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P", 1000, nullptr, 1), want) << list;
    }
}

TEST_F(PriceEngineTest, QuotesInCodeAndBaseAreValues)
{
    Price("INT\"MATT", "P\" OR \"1\"=\"1", 1000, 1, 3.0);
    Price("INTMATT", "P", 1000, 1, 5.0);
    EXPECT_DOUBLE_EQ(app.GetPrice("INT\"MATT", "P\" OR \"1\"=\"1", 1000, nullptr, 1), 3.0);
    EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P\" OR \"1\"=\"1", 1000, nullptr, 1), 0.0);
}

TEST_F(PriceEngineTest, BaseAndColorantPrices)
{
    Price("INTMATT", "P", 750, 1, 8.0);
    Price(nullptr, "BK", 0, 1, 50.0);
    Price(nullptr, "RO", 500, 1, 50.0); // a colorant row with a size is no unit price
    CFormulaRec f = Formula();
    long found = 0;
    // Priced at 750 but for the can's own litre, less the colorant share.
    EXPECT_DOUBLE_EQ(f.GetBasePrice(&f.m_Color, &found), 1000 * 8.0 * 0.9 / 1000);
    EXPECT_EQ(found, 750);
    EXPECT_DOUBLE_EQ(f.GetDyesPrice(&f.m_Color), 50.0 * 10 / 1000);
    SetRecText(f.m_Color.Dye[1], "RO");
    f.m_Color.Quantity[1] = 100;
    SetRecText(f.m_Color.Dye[2], "ZZ"); // not a colorant
    f.m_Color.Quantity[2] = 100;
    EXPECT_DOUBLE_EQ(f.GetDyesPrice(&f.m_Color), 0.5);
    f.m_Color.Flags = 2; // hundredths
    EXPECT_DOUBLE_EQ(f.GetDyesPrice(&f.m_Color), 0.005);
    f.m_nProduct = -1;
    EXPECT_DOUBLE_EQ(f.GetBasePrice(&f.m_Color, &found), 0.0);
}

TEST_F(PriceEngineTest, ZeroDensityOrFractionAddsNothing)
{
    Price(nullptr, "BK", 0, 1, 50.0);
    Price(nullptr, "RO", 0, 1, 50.0);
    CFormulaRec f = Formula();
    SetRecText(f.m_Color.Dye[1], "RO"); // density 0
    f.m_Color.Quantity[1] = 10;
    f.m_bWeight = TRUE;
    double p = f.GetDyesPrice(&f.m_Color);
    EXPECT_TRUE(std::isfinite(p));
    EXPECT_DOUBLE_EQ(p, 50.0 * 10 / 2.0 / 1000);
    f.m_dFraction = 0;
    EXPECT_DOUBLE_EQ(f.GetDyesPrice(&f.m_Color), 0.0);

    // A current machine's units replace the formula's.
    ConfiguredMachine m;
    m.kind = "NONE";
    m.unit = 2;
    m.fraction = 4;
    app.m_Machines.Add(m);
    app.SetCurrentMachine(0);
    f.m_bWeight = FALSE;
    EXPECT_DOUBLE_EQ(f.GetDyesPrice(&f.m_Color), 2 * 50.0 * 10 * 2 / 4 / 1000);
}

TEST_F(PriceEngineTest, PriceLineSwitches)
{
    Price("INTMATT", "P", 1000, 1, 10.0);
    Price(nullptr, "BK", 0, 1, 100.0);
    Ini("Currency", "EUR");
    Ini("Cents", "1");
    CFormulaRec f = Formula(); // base 9.00, colorants 1.00
    auto line = [&] { return f.FormatPrices(&f.m_Color); };
    // Default: total, per unit, no size note.
    EXPECT_EQ(line(), "Can 10.00 EUR Per unit 10.00 EUR");
    Ini("Cents", "0");
    f.m_Color.BaseQuantity = 2000;
    // 2 litres priced at the 1-litre row: the size note.
    EXPECT_EQ(line(), "Can 19 EUR Per unit 10 EUR (1 L)");
    Cfg("PrLt", "0");
    Cfg("PrConf", "0");
    EXPECT_EQ(line(), "(1 L)");
    Cfg("PrDyes", "1");
    EXPECT_EQ(line(), "Colorants 1 EUR, base 18 EUR");
    Cfg("PrBase", "1");
    EXPECT_EQ(line(), "Colorants 1 EUR, base 18 EUR (1 L)");
    Cfg("PrTotal", "1");
    EXPECT_EQ(line(), "Colorants 1 + base 18 (1 L) = 19 EUR");
    f.m_Color.BaseQuantity = 1000;
    EXPECT_EQ(line(), "Colorants 1 + base 9 = 10 EUR");
    EXPECT_EQ(f.FormatPrices(nullptr), "");
}

TEST_F(PriceEngineTest, NoBasePriceAndNoSize)
{
    Price(nullptr, "BK", 0, 1, 100.0);
    Ini("Currency", "EUR");
    CFormulaRec f = Formula();
    EXPECT_EQ(f.FormatPrices(&f.m_Color), "Can 1 EUR Per unit 1 EUR No base price");
    // A can of no size gets no price per unit.
    f.m_Color.BaseQuantity = 0;
    EXPECT_EQ(f.FormatPrices(&f.m_Color), "Can 1 EUR No base price");
}

// The size is part of the match even when it is 0: a colorant price never
// lands on a product row whose base is named like the colorant, and a
// price for one size never changes another size's row.
TEST_F(PriceEngineTest, SetPriceMatchesTheSizeAlways)
{
    Price("INTMATT", "BK", 1000, 1, 8.0);
    Price("INTMATT", "P", 2500, 1, 6.0);
    struct Case {
        const char* code;
        const char* base;
        long size;
        double price;
    } cases[] = {{"", "BK", 0, 50.0}, {"INTMATT", "P", 0, 1.0}, {"INTMATT", "BK", 1000, 9.0}};
    for (const auto& c : cases)
        Price(c.code, c.base, c.size, 1, c.price);
    auto price = [&](const char* code, const char* base, long size) {
        return app.m_pPriceDb
            ->QueryValue(
                "SELECT Price1 FROM Prices WHERE Code=? AND Base=? AND Size=?",
                {dao::COleVariant::FromText(code), dao::COleVariant::FromText(base), dao::COleVariant::FromLong(size)})
            .m_d;
    };
    EXPECT_DOUBLE_EQ(price("", "BK", 0), 50.0);
    EXPECT_DOUBLE_EQ(price("INTMATT", "BK", 1000), 9.0);
    EXPECT_DOUBLE_EQ(price("INTMATT", "P", 2500), 6.0);
    EXPECT_DOUBLE_EQ(price("INTMATT", "P", 0), 1.0);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT count(*) FROM Prices").m_l, 4);
}
