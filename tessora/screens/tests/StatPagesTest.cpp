// The statistics pages on a copy of the demo installation with a dispense
// log written by the test: the period dialog's checks, and the results of
// each kind.
#include "tessora/screens/StatChild.h"

#include "tessora/screens/tests/FormulasTestEnv.h"

#include "controls/host/RowPanel40.h"

#include "platform/codepage.h"

#include <QLineEdit>
#include <QRadioButton>

#include <cstdlib>

namespace {

// Log appends records to the DISPENSE.LOG in the test's folder, and Open shows a results page over
// it directly, with no period dialog. Records must be logged before the page that should count
// them is opened.
class StatPagesTest : public DemoInstallation {
protected:
    // A failed ASSERT_TRUE leaves only this helper; the test that called it goes on.
    void Log(DWORD date, DWORD kind, const char* name, DWORD q)
    {
        DISPENSELOG_REC r;
        r.date = date;
        r.kind = kind;
        r.SetName(name);
        r.quantity = q;
        ASSERT_TRUE(dispenselog::Add(dir + "DISPENSE.LOG", r));
    }
    // The caller owns the page. Create is checked with EXPECT_TRUE because the ASSERT macros need
    // a function that returns void.
    std::unique_ptr<CStatResChild> Open(int kind, int mode, long from, long to)
    {
        auto page = std::make_unique<CStatResChild>();
        page->SetArgs(PageArgs().Set("kind", kind).Set("mode", mode).Set("from", int(from)).Set("to", int(to)));
        EXPECT_TRUE(page->Create(&host, 2000, nullptr));
        page->OnActivate(TRUE);
        return page;
    }
};

} // namespace

TEST_F(StatPagesTest, PeriodDialogChecksItsFields)
{
    // The driver has to exist before DoModal is called, since DoModal does not return until the
    // dialog is closed.
    FillDialogDriver d([](QWidget* w) {
        auto* dlg = static_cast<CStatPeriodDlg*>(w);
        // The dialog was given 20250315, so the month field starts at 03. Field 1023 stays
        // disabled until the third radio button is chosen.
        EXPECT_EQ(dlg->Field(1004)->text(), "1");
        EXPECT_EQ(dlg->Field(1024)->text(), "03");
        EXPECT_FALSE(dlg->Field(1023)->isEnabled());
        dlg->m_pRadio[2]->click();
        dlg->Field(1023)->setText("1");
        // A day that is not a number makes OnOK refuse, and the dialog stays open for correction.
        // With days 1 and 31 in March 2025 the period becomes 20250301 to 20250331.
        dlg->Field(1026)->setText("x");
        EXPECT_FALSE(dlg->OnOK());
        dlg->Field(1026)->setText("31");
        if (dlg->OnOK())
            dlg->accept();
    });
    CStatPeriodDlg dlg(nullptr, 20250315);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nMode, 2);
    EXPECT_EQ(dlg.m_nFrom, 20250301);
    EXPECT_EQ(dlg.m_nTo, 20250331);
}

TEST_F(StatPagesTest, ResultsOfEachKind)
{
    Log(20250305, 1, "BK", 12351);
    Log(20250306, 1, "TW", 40000);
    Log(20250220, 1, "TW", 99999); // outside the period
    Log(20250305, 4, "INTMATT;P", 2500);
    Log(20250305, 2, "SUNNY HALL", 2500);
    Log(20250306, 2, "SUNNY HALL", 2500);
    Log(20250305, 3, "2.5 L", 2);

    // Two colorants fall in March, TW with 40000 and BK with 12351, and the larger quantity is
    // expected in row 0.
    auto col = Open(stats::kColorants, 2, 20250301, 20250331);
    ASSERT_EQ(col->List()->GetCount(), 2);
    EXPECT_EQ(col->List()->GetCellText(0, 0), "TW");
    EXPECT_EQ(col->List()->GetCellText(0, 1), "Titanium white");
    // The logged quantity is shown divided by 1000 with one decimal: 12351 gives 12.351, shown as
    // 12.4.
    EXPECT_EQ(col->List()->GetCellText(1, 2), "12.4");
    EXPECT_NE(col->Title().find("2025"), std::string::npos);

    auto bas = Open(stats::kBases, 1, 3, 0);
    ASSERT_EQ(bas->List()->GetCount(), 1);
    EXPECT_EQ(bas->List()->GetCellText(0, 1), "Interior matt emulsion");

    // Two records share one name, so they are expected as a single row with the sum, 2500 + 2500 =
    // 5000.
    auto form = Open(stats::kFormulas, 0, 0, 0);
    ASSERT_EQ(form->List()->GetCount(), 1);
    EXPECT_EQ(form->List()->GetCellText(0, 1), "5000");

    // Nothing in the period: the one row of text 125.
    auto none = Open(stats::kColorants, 2, 20200101, 20200131);
    ASSERT_EQ(none->List()->GetCount(), 1);
    EXPECT_EQ(none->List()->GetCellText(0, 0), app->GetText(125));
}

TEST_F(StatPagesTest, TheDemoLogOfAYear)
{
    std::string cmd = "python3 \"" + std::string(std::getenv("TESSORA_SOURCE_DIR")) +
                      "/data/tools/make_dispense_log.py\" \"" + dir + "\" --today 20260315 > /dev/null";
    // A non-zero exit status of the script stops the test here, before the counts are compared
    // with a log that was not made.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto col = Open(stats::kColorants, 0, stats::MonthsBack(20260315, 12), 20260315);
    EXPECT_EQ(col->List()->GetCount(), 16);
    auto bas = Open(stats::kBases, 1, 3, 0);
    EXPECT_EQ(bas->List()->GetCount(), 6);
    // The first two rows are compared as numbers below; as text, "9" would rank above "10".
    auto cans = Open(stats::kCans, 0, 0, 0);
    EXPECT_EQ(cans->List()->GetCount(), 9); // seven sizes in litres, two in kilograms
    // Most dispensed first.
    EXPECT_GE(std::stol(cans->List()->GetCellText(0, 1)), std::stol(cans->List()->GetCellText(1, 1)));
}
