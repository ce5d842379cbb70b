// The price list's rows, names and the copy between lists, on a real
// Prices.mdb and BASES.DAT.
#include "tessora/core/PriceList.h"

#include "tessora/core/tests/PriceTestFolder.h"

namespace {

// Checks the rows built for the price list page, the copying of one list into another and the
// naming of lists, against a database created anew for each test. SetUp adds can sizes to the base
// fixture's product, then a second product and a colorant in group 2, so that the order of groups
// shows. Keys turns the built rows into short strings to compare, while other tests store prices
// through app and read them back with GetPrice or plain SQL.
class PriceListTest : public PriceTestFolder {
protected:
    void SetUp() override
    {
        PriceTestFolder::SetUp();
        CProductRec& p = *app.m_Products[0];
        p.m_strDescr = "Interior matt";
        p.m_strUnitDescr = "L";
        p.m_strSizes[0] = "0,75";
        p.m_strSizes[1] = "2.5";
        auto q = std::make_unique<CProductRec>();
        q->m_strCode = "ENAMEL";
        q->m_strDescr = "Enamel";
        q->m_strUnitDescr = "KG";
        q->m_strSizes[0] = "1";
        q->m_nGroup = 2;
        app.m_Products.push_back(std::move(q));
        auto c = std::make_unique<CColorantRec>();
        c->m_strCode = "AX";
        c->m_nGroup = 2;
        app.m_Colorants.push_back(std::move(c));
        app.m_Texts.SetText(212, "List");
    }
    static std::string Key(const CPriceRow& r)
    {
        // A row of kind 0 gets no size: a colorant reads 1:BK, a can 1:P@750.
        return std::to_string(r.group) + ":" + r.shownCode + (r.kind ? "@" + std::to_string(r.size) : "");
    }
    std::vector<std::string> Keys(int preselected)
    {
        std::vector<std::string> keys;
        for (const CPriceRow& r : pricelist::BuildPriceRows(app, preselected))
            keys.push_back(Key(r));
        return keys;
    }
};

} // namespace

TEST_F(PriceListTest, RowsOfColorantsAndEveryCanSizeInPageOrder)
{
    // One field only, an unknown product, a product in another case.
    Write("BIN/BASES.DAT", "intmatt\tP\r\nINTMATT\r\nNOSUCH\tX\nENAMEL\tT\nINTMATT\tM\n");
    Price("INTMATT", "P", 750, 1, 8.0);
    Price("INTMATT", "P", 1000, 1, 9.0); // no can of that size: not shown
    // Preselected group 2 comes first. Within a group colorants precede cans, and bases run by
    // name: M stands before P although the file has P first. ENAMEL's size 1 in KG becomes 1000,
    // as 0,75 in L becomes 750.
    EXPECT_EQ(Keys(2), (std::vector<std::string>{"2:AX", "2:T@1000", "1:BK", "1:RO", "1:M@750", "1:M@2500", "1:P@750",
                                                 "1:P@2500"}));
    EXPECT_EQ(Keys(-1)[0], "1:BK");
    auto rows = pricelist::BuildPriceRows(app, 1);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[4].base, "P");
    // The file's line says intmatt, yet the row carries the product's own spelling.
    EXPECT_EQ(rows[4].productCode, "INTMATT");
    EXPECT_DOUBLE_EQ(rows[4].price, 8.0);
    EXPECT_DOUBLE_EQ(rows[5].price, 0.0); // 2500 has no row of its own
    EXPECT_EQ(pricelist::SizeText(rows[4]), "0.75 L");
    EXPECT_EQ(pricelist::SizeText(rows[0]), "");
}

TEST_F(PriceListTest, MissingBasesFileListsColorantsOnly)
{
    EXPECT_EQ(Keys(1), (std::vector<std::string>{"1:BK", "1:RO", "2:AX"}));
}

TEST_F(PriceListTest, EditingASizeAddsExactlyThatRow)
{
    Price("INTMATT", "P", 1000, 1, 9.0);
    // Size 2500 has no row yet, so one is added; list -1 stores the price where GetPrice then
    // reads it.
    ASSERT_TRUE(app.SetPrice("INTMATT", "P", 2500, 1, 7.0, -1));
    EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P", 2500, nullptr, 1), 7.0);
    EXPECT_DOUBLE_EQ(app.GetPrice("INTMATT", "P", 1000, nullptr, 1), 9.0);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT count(*) FROM Prices").m_l, 2);
}

TEST_F(PriceListTest, CopyTouchesOnlyThePreselectedGroup)
{
    Price("INTMATT", "P", 1000, 1, 10.0, 2);
    Price(nullptr, "AX", 0, 2, 20.0, 2);
    // Copies list 2 into list 0 with 10 percent added, for group 1: 10.0 becomes 11.0, while AX in
    // group 2 keeps 0 in Price1.
    ASSERT_TRUE(pricelist::CopyPrices(app, 0, 2, 10, 1));
    auto price1 = [&](int group) {
        return app.m_pPriceDb->QueryValue("SELECT Price1 FROM Prices WHERE \"Group\"=?", {dao::COleVariant::FromLong(group)})
            .m_d;
    };
    EXPECT_DOUBLE_EQ(price1(1), 11.0);
    EXPECT_DOUBLE_EQ(price1(2), 0.0);
    ASSERT_TRUE(pricelist::CopyPrices(app, 0, 2, -100, -1)); // no group: nothing
    EXPECT_DOUBLE_EQ(price1(1), 11.0);
    // Lists run from 0 to 11, so 12 is refused.
    EXPECT_FALSE(pricelist::CopyPrices(app, 12, 2, 10, 1));
}

TEST_F(PriceListTest, ListNamesStoredAndShown)
{
    // No row in Main yet: the first name makes one.
    ASSERT_TRUE(pricelist::WriteListName(app, 1, "Trade \"B\"; DROP TABLE Prices"));
    auto names = pricelist::ReadListNames(app, "PriceChild");
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[1], "Trade \"B\"; DROP TABLE Prices");
    EXPECT_EQ(pricelist::ShownListName(app, names[0], 0), "(List 1)");
    EXPECT_EQ(pricelist::ShownListName(app, names[1], 1), names[1]);
    ASSERT_TRUE(pricelist::WriteListName(app, 99, "Retail")); // out of range: the first
    EXPECT_EQ(pricelist::ReadListNames(app, "PriceChild")[0], "Retail");
    // The second name went into the row that the first one made.
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT count(*) FROM Main").m_l, 1);
}
