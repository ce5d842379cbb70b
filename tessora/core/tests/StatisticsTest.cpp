// Dispense statistics: periods, days, and the rows of each kind from a
// real DISPENSE.LOG.
#include "tessora/core/Statistics.h"

#include "tessora/core/ColorantRec.h"
#include "tessora/core/ProductRec.h"

#include "tessora/core/tests/DbTestFolder.h"

namespace {

class StatisticsTest : public DbTestFolder {};

// Dates are written as year, month and day in one number. The tests below use kind 1 for
// colorants, 3 for cans and 4 for bases.
DISPENSELOG_REC Rec(DWORD date, DWORD kind, const char* name, DWORD q)
{
    DISPENSELOG_REC r;
    r.date = date;
    r.kind = kind;
    r.SetName(name);
    r.quantity = q;
    return r;
}

} // namespace

TEST(StatisticsPeriod, MonthlyBasisAndChecks)
{
    // The day is carried over even where the month lacks it. As a number, 20250231 still sorts
    // after the last day of February and before 20250301.
    EXPECT_EQ(stats::MonthsBack(20250331, 1), 20250231);
    EXPECT_EQ(stats::MonthsBack(20250615, 12), 20240615);
    EXPECT_EQ(stats::MonthsBack(20250615, 14), 20240415);
    EXPECT_EQ(stats::MonthsBack(20250115, 1), 20241215);

    long from = 0, to = 0;
    stats::PeriodFields f;
    f.months = "3";
    EXPECT_EQ(stats::CheckPeriod(0, f, 20250615, &from, &to), 0);
    EXPECT_EQ(from, 20250315);
    EXPECT_EQ(to, 20250615);
    // The whole text must be a number above zero: "2x" is refused, not read as 2.
    for (const char* bad : {"0", "", "x", "2x", "-1"}) {
        f.months = bad;
        EXPECT_EQ(stats::CheckPeriod(0, f, 20250615, &from, &to), 1004) << bad;
    }
    f.month = "13";
    EXPECT_EQ(stats::CheckPeriod(1, f, 20250615, &from, &to), 1029);
    f.month = "3";
    // The months field still holds "-1" from the loop above, so this also shows that mode 1 does
    // not look at it.
    EXPECT_EQ(stats::CheckPeriod(1, f, 20250615, &from, &to), 0);
    EXPECT_EQ(from, 3);

    // Mode 2 reads the two dates as day, month and year. Today's date is not needed, hence the 0.
    stats::PeriodFields d{"", "", "1", "3", "2025", "31", "3", "2025"};
    EXPECT_EQ(stats::CheckPeriod(2, d, 0, &from, &to), 0);
    EXPECT_EQ(from, 20250301);
    EXPECT_EQ(to, 20250331);
    struct Case {
        stats::PeriodFields f;
        int field;
    };
    // Each of the first six cases spoils one field, and the result names it, 1023 to 1025 for the
    // start date and 1026 to 1028 for the end. In the last case both dates are good but the end
    // comes before the start, which is reported on the end day.
    const Case cases[] = {
        {{"", "", "32", "3", "2025", "31", "3", "2025"}, 1023}, {{"", "", "1", "0", "2025", "31", "3", "2025"}, 1024},
        {{"", "", "1", "3", "1997", "31", "3", "2025"}, 1025},  {{"", "", "1", "3", "2025", "x", "3", "2025"}, 1026},
        {{"", "", "1", "3", "2025", "31", "13", "2025"}, 1027}, {{"", "", "1", "3", "2025", "31", "3", "99"}, 1028},
        {{"", "", "2", "3", "2025", "1", "3", "2025"}, 1026},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stats::CheckPeriod(2, c.f, 0, &from, &to), c.field);
}

TEST(StatisticsPeriod, DaysAndMulDiv)
{
    // The difference between the dates, not a count of both ends.
    EXPECT_EQ(stats::DaysBetween(20250301, 20250331), 30);
    EXPECT_EQ(stats::DaysBetween(20240615, 20250615), 365);
    EXPECT_EQ(stats::DaysBetween(20250301, 20250301), 1); // one day still counts
    EXPECT_EQ(stats::MulDiv(10, 31, 30), 10);
    // Halves round away from zero: 7.5 becomes 8 and -7.5 becomes -8. A zero divisor gives -1.
    EXPECT_EQ(stats::MulDiv(15, 1, 2), 8);
    EXPECT_EQ(stats::MulDiv(-15, 1, 2), -8);
    EXPECT_EQ(stats::MulDiv(1, 1, 0), -1);
}

TEST_F(StatisticsTest, RowsOfEachKind)
{
    auto c = std::make_unique<CColorantRec>();
    c->m_strCode = "BK";
    c->m_strName = "Carbon black";
    app.m_Colorants.push_back(std::move(c));
    auto p = std::make_unique<CProductRec>();
    p->m_strCode = "INTMATT";
    p->m_strDescr = "Interior matt";
    app.m_Products.push_back(std::move(p));

    // Rounding of colorant totals: 12349 and 12350 give 12.3, 12351 12.4.
    std::vector<DISPENSELOG_REC> col = {Rec(20250310, 1, "BK", 12351), Rec(20250311, 1, "ZZ", 12350),
                                        Rec(20250312, 1, "YO", 12349)};
    auto rows = stats::BuildRows(app, stats::kColorants, 1, 3, 0, col);
    ASSERT_EQ(rows.size(), 3u);
    // Each share is rounded by itself, 12351 of 37050 being 33 %, so the three add up to 99. Over
    // a single month the average equals the total.
    EXPECT_EQ(rows[0], "BK\tCarbon black\t12.4\t12.4\t33 %");
    // ZZ is not among the application's colorants: its row stays, with the name left blank.
    EXPECT_EQ(rows[1], "ZZ\t\t12.3\t12.3\t33 %");
    EXPECT_EQ(rows[2], "YO\t\t12.3\t12.3\t33 %");
    // Over 30 days the average is per 31.
    rows = stats::BuildRows(app, stats::kColorants, 2, 20250301, 20250331, {Rec(0, 1, "BK", 30000)});
    // 30000 * 31 / 30 = 31000, shown as 31.0.
    EXPECT_EQ(rows[0], "BK\tCarbon black\t30.0\t31.0\t100 %");
    // Nothing dispensed: a share of 0, never 0 / 0.
    rows = stats::BuildRows(app, stats::kColorants, 2, 20250301, 20250301, {Rec(0, 1, "BK", 0)});
    EXPECT_EQ(rows[0], "BK\tCarbon black\t0.0\t0.0\t0 %");

    rows = stats::BuildRows(app, stats::kBases, 2, 20250301, 20250331,
                            {Rec(0, 4, "intmatt;P", 3000), Rec(0, 4, "GONE;W", 1000), Rec(0, 4, "NOBASE", 0)});
    // The logged name is product and base joined by a semicolon, and the product is found without
    // regard to case. Quantities stay whole here: 3000 * 31 / 30 = 3100, and 3000 of 4000 is 75 %.
    EXPECT_EQ(rows[0], "P\tInterior matt\t3000\t3100\t75 %");
    EXPECT_EQ(rows[1], "W\t\t1000\t1033\t25 %");
    // Without a semicolon there is no base to show, yet the row is kept.
    EXPECT_EQ(rows[2], "\t\t0\t0\t0 %");

    // Cans have neither average nor share, so the period can be left at zero.
    rows = stats::BuildRows(app, stats::kCans, 0, 0, 0, {Rec(0, 3, "2.5 L", 4)});
    EXPECT_EQ(rows[0], "2.5 L\t4");
}

TEST_F(StatisticsTest, TruncatedLogAndUnknownKindsFromARealFile)
{
    std::string path = work + "DISPENSE.LOG";
    ASSERT_TRUE(dispenselog::Add(path, Rec(20250310, 1, "BK", 1000)));
    ASSERT_TRUE(dispenselog::Add(path, Rec(20250310, 1, "BK", 500)));
    ASSERT_TRUE(dispenselog::Add(path, Rec(20250311, 9, "??", 7)));
    ASSERT_TRUE(dispenselog::Add(path, Rec(20250312, 1, "RO", 3000)));
    // The stray tail plays a record cut short: it must neither make Read fail nor turn up as a
    // row.
    Write("DISPENSE.LOG", Read("DISPENSE.LOG") + std::string(20, 'x'));
    std::vector<DISPENSELOG_REC> recs;
    ASSERT_TRUE(dispenselog::Read(path, recs, 0, 2, 20250301, 20250331));
    auto rows = stats::BuildRows(app, stats::kColorants, 2, 20250301, 20250331, recs);
    ASSERT_EQ(rows.size(), 2u);
    // RO was logged last but comes first with 3000, ahead of the two BK records added up to 1500.
    // The record of kind 9 yields no row.
    EXPECT_EQ(rows[0].substr(0, 3), "RO\t");
    EXPECT_EQ(rows[1].substr(0, 3), "BK\t");
}
