/*
 * Drives the formula page CColorChild through its methods and its numbered controls, inside a test
 * installation with its own settings, texts and products. A fake host records what the page asks
 * of its frame, replaceable seams stand in for the machine and the dosing pages, and scripted
 * answers take the place of the operator at dialogs. The order matters throughout: settings and
 * the current product come first, then the page's flags, then SetFormula, then Create. Messages
 * are recognised by their text number, since the fixture and the tests fill the texts with words
 * such as "T171".
 */
#include "tessora/screens/ColorChild.h"
#include "tessora/screens/ColorSeams.h"
#include "tessora/screens/CustomSave.h"
#include "tessora/screens/tests/DialogDriver.h"
#include "tessora/screens/tests/ScreensTestEnv.h"

#include "tessora/core/ProductRec.h"
#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/StubPageHost.h"
#include "tessora/widgets/PicButton.h"

#include "platform/profile.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Keeps the last state given to each command id. Reading an id that was never set gives FALSE, so
// an expected FALSE doesn't prove that the page set it.
class FakeHost : public StubPageHost {
public:
    void SetCommandState(int id, BOOL on) override { commands[id] = on; }
    std::map<int, BOOL> commands;
};

// The seams as a test sets them, put back afterwards.
struct SeamsGuard {
    // Tests put lambdas into the shared seams that refer to their own local variables. Restoring
    // the copy keeps a later test from calling them after those variables are gone.
    SeamsGuard() : saved(Seams()) {}
    ~SeamsGuard() { Seams() = saved; }
    ColorSeams saved;
};

// Makes a formula in hundredths of unit 1 for a can of 1 L, so a quantity of 250 is 2.5 units. The
// names and the number of dyes must fit the record's arrays, as nothing is checked here. Product
// -1 means none.
CFormulaRec Formula(std::vector<std::pair<const char*, DWORD>> dyes, int product = -1)
{
    CFormulaRec f;
    f.m_nVersion = 1;
    f.m_nProduct = product;
    f.m_dUnit = 1;
    f.m_dFraction = 100;
    f.m_strProduct = "Own paint";
    f.m_Color.BaseQuantity = 1000;
    std::strcpy(f.m_Color.Code, "C1");
    std::strcpy(f.m_Color.Base, "P");
    std::strcpy(f.m_Color.BaseUnit, "L");
    for (size_t i = 0; i < dyes.size(); ++i) {
        std::strcpy(f.m_Color.Dye[i], dyes[i].first);
        f.m_Color.Quantity[i] = dyes[i].second;
    }
    return f;
}

// Holds one page at a time together with its installation, host and saved seams. The web view is
// switched off before a page can be created.
class ColorChildTest : public ::testing::Test {
protected:
    ColorChildTest() { CWebWnd::s_webEnabled = false; }
    void SetUp() override
    {
        for (int n : {134, 153, 171, 172, 244})
            inst.App().m_Texts.SetText(n, "T" + std::to_string(n));
        // Replaces the "T134" of the loop with a real format, so that the precision warning shows
        // the sizes filled in.
        inst.App().m_Texts.SetText(134, "%g %s from %g %s");
    }
    // Sets the editable flag before the page is built and leaves the page in the fixture. A test
    // that opens a second page must delete the first, since the pointer is simply overwritten.
    CColorChild* Open(const CFormulaRec& f, int group = 1, long id = 0, BOOL editable = TRUE)
    {
        page = new CColorChild;
        page->m_bEditable = editable;
        EXPECT_TRUE(page->SetFormula(&f, group, id));
        EXPECT_TRUE(page->Create(&host, 2000, nullptr));
        return page;
    }
    // Runs before the fixture's members are destroyed, so the page goes while its host and
    // installation still exist.
    void TearDown() override { delete page; }
    ScreensInstallation inst;
    FakeHost host;
    CColorChild* page = nullptr;
    SeamsGuard seams;
};

} // namespace

TEST_F(ColorChildTest, SetColorNeedsARecordAndAProduct)
{
    CColorChild p;
    COLORREC rec{};
    // Without a current product even a good record is refused; the null record is refused as well.
    inst.App().m_nCurProduct = -1;
    EXPECT_FALSE(p.SetColor(&rec));
    EXPECT_FALSE(p.SetColor(nullptr));
    EXPECT_FALSE(p.SetFormula(nullptr, 1, 0));
    inst.App().m_nCurProduct = 2; // the enamel, by weight in group 2
    std::strcpy(rec.Code, "E1");
    ASSERT_TRUE(p.SetColor(&rec));
    EXPECT_EQ(p.m_formula.m_nProduct, 2);
    EXPECT_TRUE(p.m_formula.m_bWeight);
    // The group comes from the product, as SetColor takes none.
    EXPECT_EQ(p.m_nGroup, 2);
}

TEST_F(ColorChildTest, APageShowsItsGroupFormulaAndCans)
{
    inst.App().m_nCurProduct = 0;
    CFormulaRec f = Formula({{"TW", 250}, {"BK", 40}}, 0);
    Open(f);
    EXPECT_EQ(page->m_nCanisters, 16);
    // Canister controls are numbered from their index: 2200 is the button of canister 0 and 2300
    // its quantity, so 2201 below is the canister of BK.
    auto* tw = static_cast<CCanButton*>(page->Control(2200));
    ASSERT_TRUE(tw);
    EXPECT_EQ(tw->GetCheck(), 1);
    EXPECT_EQ(tw->geometry(), QRect(10, 120, 39, 175));
    EXPECT_EQ(static_cast<CPicButton*>(page->Control(2300))->GetWindowText(), "250");
    ASSERT_EQ(page->ListRowsShown().size(), 2u);
    // A list row is text with tabs between its columns, the colorant code first.
    EXPECT_EQ(page->ListRowsShown()[0].substr(0, 3), "TW\t");
    // The interior matt's sizes: 1, 2.5, 5, 10, 14 L; the formula's can is 1 L.
    EXPECT_FALSE(page->Control(2401)->isHidden());
    // 2401 is the product's first size. 2400 is checked instead when the formula's can is none of
    // the product's sizes.
    EXPECT_EQ(static_cast<CPicButton*>(page->Control(2401))->GetCheck(), 1);
    EXPECT_EQ(static_cast<CPicButton*>(page->Control(2400))->GetCheck(), 0);
    page->OnActivate(TRUE);
    // Tool tips are read after the activation; the canister's tip is the colorant's full name, not
    // its code.
    EXPECT_EQ(page->ToolTipText(2201), inst.App().FindColorant("BK")->m_strName);
    EXPECT_EQ(page->ToolTipText(2110), "");
    EXPECT_TRUE(host.commands[2027]);
    EXPECT_FALSE(host.commands[2025]);
}

// Clicking a canister works as a switch: a colorant in the formula is taken out, one that isn't
// there is added at the end.
TEST_F(ColorChildTest, CanistersAddAndRemoveColorants)
{
    Open(Formula({{"TW", 10}, {"BK", 20}, {"YO", 30}}));
    DialogDriver ok({IDOK});
    page->OnCanisterClick(1); // BK: removed after the question
    // Removal closes the gap. YO moves from slot 2 to slot 1 and takes its quantity 30 along, and
    // slot 2 becomes empty.
    EXPECT_STREQ(page->m_formula.m_Color.Dye[1], "YO");
    EXPECT_EQ(page->m_formula.m_Color.Quantity[1], 30u);
    EXPECT_STREQ(page->m_formula.m_Color.Dye[2], "");
    EXPECT_TRUE(page->m_bModified);
    page->OnCanisterClick(3); // RO: added with quantity 0, its dialog asked
    EXPECT_STREQ(page->m_formula.m_Color.Dye[2], "RO");
    EXPECT_EQ(ok.Asked().back().dialog, "CQuantityDlg");

    // A formula whose five slots hold a colorant no canister shows: the
    // sixth is refused, nothing overwritten.
    delete page;
    page = nullptr;
    Open(Formula({{"TW", 1}, {"BK", 2}, {"YO", 3}, {"SRO", 4}, {"RO", 5}}));
    DialogDriver refuse;
    page->OnCanisterClick(4);
    ASSERT_EQ(refuse.Messages().size(), 1u);
    // The refusal is a message, not a beep, and the slots after it are as they were.
    EXPECT_EQ(refuse.Messages()[0], "T171");
    EXPECT_STREQ(page->m_formula.m_Color.Dye[3], "SRO");
    EXPECT_STREQ(page->m_formula.m_Color.Dye[4], "RO");
}

TEST_F(ColorChildTest, NotEditableRefusesWithABeep)
{
    Open(Formula({{"TW", 10}}), 1, 0, FALSE);
    DialogDriver d;
    page->OnCanisterClick(0);
    page->OnQuantityClick(0);
    // Index 20 lies beyond the 16 canisters of the group, yet it gets the same beep as the valid
    // clicks.
    page->OnCanisterClick(20);
    EXPECT_EQ(d.Beeps(), 3);
    EXPECT_EQ(page->m_formula.m_Color.Quantity[0], 10u);
}

TEST_F(ColorChildTest, QuantityTypedInMachineUnitsIsStoredInFormulaUnits)
{
    // The machine measures in whole units while the formula counts hundredths, so a quantity
    // stored without conversion would show up as 3. The list must be loaded after the file is
    // written.
    inst.WriteFile("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\nDescr=Demo\r\nUnit=1\r\nFraction=1\r\nColGroup=1\r\n");
    inst.App().m_Machines.Load(inst.App().Settings());
    inst.WriteFile("TESSORA.CFG", "[Options]\r\nFormulaUnit=0\r\n");
    Open(Formula({{"BK", 100}})); // 1/100 units
    ASSERT_EQ(page->m_nFormulaUnit, 0);
    DialogDriver d;
    d.On("CQuantityDlg", [](QDialog& dlg) {
        auto* units = dlg.findChild<QComboBox*>("1150");
        // Picks the unit by the data behind the entry, so the order of the entries in the box
        // doesn't matter.
        units->setCurrentIndex(units->findData(1)); // whole units
        dlg.findChild<QLineEdit*>("1147")->setText("3");
        dlg.findChild<QPushButton*>("1")->click();
    });
    // The argument is a canister, not a slot: BK sits at canister 1 but in slot 0 of this formula.
    page->OnQuantityClick(1);
    // 3 machine units are 300 hundredths of the formula's unit.
    EXPECT_EQ(page->m_formula.m_Color.Quantity[0], 300u);
}

TEST_F(ColorChildTest, SaveChecksItsFieldsAndWritesTheDatabase)
{
    Open(Formula({{"TW", 10}}));
    DialogDriver d({IDOK});
    // A description of blanks counts as empty.
    static_cast<QLineEdit*>(page->Control(2101))->setText("  ");
    EXPECT_FALSE(page->SaveFormula(TRUE));
    EXPECT_EQ(d.Messages().back(), "T244");
    static_cast<QLineEdit*>(page->Control(2101))->setText("Kitchen");
    // An empty base is refused too, here with the other value of the flag.
    static_cast<QLineEdit*>(page->Control(2105))->setText("");
    EXPECT_FALSE(page->SaveFormula(FALSE));
    static_cast<QLineEdit*>(page->Control(2105))->setText("P");
    ASSERT_TRUE(page->SaveFormula(TRUE));
    EXPECT_FALSE(page->m_bModified);
    // The page was opened with id 0; a successful save gives it the id of the stored record, by
    // which the formula is read back.
    ASSERT_GT(page->m_nStoredId, 0);
    CFormulaRec back;
    ASSERT_TRUE(ReadCustomFormula(back, 1, page->m_nStoredId));
    EXPECT_EQ(back.m_strProduct, "Kitchen");
    EXPECT_EQ(back.m_Color.Quantity[0], 10u);
}

TEST_F(ColorChildTest, AStoredFormulaIsSavedBackToItsOwnGroup)
{
    // Gives each group its own database, so that the same id can occur in two of them.
    inst.WriteFile("TESSORA.CFG", "[Options]\r\nGroupDir=1\r\n");
    CFormulaRec other = Formula({{"SBK", 5}});
    other.m_strProduct = "Group two's";
    long otherId = WriteCustomFormula(other, 1, 0); // id 1 in group 1's database
    CFormulaRec mine = Formula({{"STW", 7}}, 2);
    long id = WriteCustomFormula(mine, 2, 0); // id 1 in group 2's database
    // The test rests on equal ids: only then would a save to the wrong group overwrite the other
    // record.
    ASSERT_EQ(otherId, id);
    inst.App().m_nCurProduct = 2;
    Open(mine, 2, id);
    DialogDriver d({IDOK});
    static_cast<QLineEdit*>(page->Control(2101))->setText("Changed");
    ASSERT_TRUE(page->SaveFormula(FALSE));
    CFormulaRec a, b;
    ASSERT_TRUE(ReadCustomFormula(a, 1, otherId));
    // Group 1's record with the same id keeps its description; the change is found in group 2.
    EXPECT_EQ(a.m_strProduct, "Group two's");
    ASSERT_TRUE(ReadCustomFormula(b, 2, id));
    EXPECT_EQ(b.m_strProduct, "Changed");
}

// Runs one page against a series of fake machines, to see where a dispense goes and which message
// follows.
TEST_F(ColorChildTest, DispenseGoesToTheMachineAndReportsItsResult)
{
    struct Case {
        int result;
        const char* message;
    };
    // Results of the dispense and the text shown for each. Result 3 shows nothing, which is why
    // the later steps return it.
    const Case cases[] = {{0, "T65"}, {2, "T77"}, {1, "T66"}, {3, nullptr}};
    for (int n : {65, 66, 77})
        inst.App().m_Texts.SetText(n, "T" + std::to_string(n));
    Open(Formula({{"TW", 10}, {"BK", 3}}));
    for (const Case& c : cases) {
        std::vector<COLORREC> sent;
        MachineView m;
        m.m_dFraction = 100;
        m.m_strDescr = "Fake";
        m.canDispense = true;
        // The machine is captured by value, so the seam stays usable after this round's variable
        // is gone.
        Seams().currentMachine = [m] { return std::optional<MachineView>(m); };
        // This one refers to the round's own variables and is replaced before the next dispense
        // after the round.
        Seams().dispense = [&](const COLORREC& rec, const CProductRec*, QWidget*, bool) {
            sent.push_back(rec);
            return c.result;
        };
        page->m_bModified = FALSE;
        DialogDriver d;
        page->OnDispense();
        ASSERT_EQ(sent.size(), 1u);
        // Machine and formula both count in hundredths, so the 3 arrives unchanged.
        EXPECT_EQ(sent[0].Quantity[1], 3u);
        if (c.message)
            EXPECT_EQ(d.Messages(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(d.Messages().empty());
    }
    // A correction reaches the machine as one, so that it books no new can.
    bool correction = false;
    Seams().dispense = [&](const COLORREC&, const CProductRec*, QWidget*, bool c) {
        correction = c;
        return 3;
    };
    page->m_bCorrection = TRUE;
    // The can holds exactly its maximum, so the correction fits.
    page->m_match.ActSize = page->m_match.MaxSize = 1000;
    {
        DialogDriver d({IDOK, IDOK});
        page->OnDispense();
    }
    EXPECT_TRUE(correction);
    // Makes the dispenses that follow ordinary ones again.
    page->m_bCorrection = FALSE;
    // A machine with the D flag goes to the manual tinting page only with
    // ManualDispense set.
    MachineView manual;
    manual.m_dFraction = 100;
    manual.m_strFlags = "D";
    manual.canDispense = true;
    Seams().currentMachine = [manual] { return std::optional<MachineView>(manual); };
    std::vector<std::string> pages;
    int dispensed = 0;
    Seams().openDosingPage = [&](const char* kind, const CFormulaRec&) {
        pages.push_back(kind);
        return true;
    };
    // Counts the call and returns 3, the result without a message.
    Seams().dispense = [&](const COLORREC&, const CProductRec*, QWidget*, bool) { return ++dispensed, 3; };
    page->m_bModified = FALSE;
    inst.WriteFile("TESSORA.CFG", "[Options]\r\nManualDispense=0\r\n"); // the demo sets it
    page->OnDispense();
    EXPECT_EQ(dispensed, 1);
    inst.WriteFile("TESSORA.CFG", "[Options]\r\nManualDispense=1\r\n");
    // The same page now takes the other way, so the setting is read at the time of the dispense
    // and not kept from the opening.
    page->OnDispense();
    EXPECT_EQ(pages, std::vector<std::string>{"manual"});
    // A balance that does not dispense by itself: the weighing page, with
    // the formula in the balance's units.
    MachineView balance;
    // canDispense is left unset here, which sends the formula to the weighing page instead of the
    // dispense seam.
    balance.balance = true;
    balance.m_bWeight = TRUE;
    balance.m_dFraction = 10;
    Seams().currentMachine = [balance] { return std::optional<MachineView>(balance); };
    CFormulaRec weighed;
    Seams().openDosingPage = [&](const char* kind, const CFormulaRec& f) {
        pages.push_back(kind);
        weighed = f;
        return true;
    };
    page->OnDispense();
    EXPECT_EQ(pages.back(), "balance");
    EXPECT_TRUE(weighed.m_bWeight);
    // The page receives a converted formula: by weight, in tenths, where the original counted
    // hundredths.
    EXPECT_EQ(weighed.m_dFraction, 10);
    // Still the one dispense from before: neither the manual page nor the balance went through
    // that seam.
    EXPECT_EQ(dispensed, 1);
}

// A colorant that the machine's units turn into nothing is named before
// anything is sent: the rest goes out only when the operator says so, and
// a formula left with nothing is not dispensed at all.
TEST_F(ColorChildTest, ColorantsThatRoundToNothingAreNamedBeforeTheDispense)
{
    // Texts 5606 and 5607 take the machine's name, 5608 takes nothing. The first heads the list
    // when part of the formula is lost, the second when nothing is left.
    for (int n : {5606, 5607, 5608})
        inst.App().m_Texts.SetText(n, n == 5608 ? "T5608" : "T" + std::to_string(n) + " %s");
    MachineView m;
    m.m_dUnit = 1;
    m.m_strDescr = "Coarse";
    m.canDispense = true;
    int dispensed = 0;
    COLORREC sent;
    // Captured by reference, so that the fraction set in each round reaches the page.
    Seams().currentMachine = [&m] { return std::optional<MachineView>(m); };
    Seams().dispense = [&](const COLORREC& rec, const CProductRec*, QWidget*, bool) {
        sent = rec;
        return ++dispensed, 0;
    };
    struct Case {
        const char* what;
        double fraction; // of the machine
        int answer;
        std::string asked; // the first words of the box, empty for none
        int dispenses;
    } cases[] = {
        {"fine enough for both", 100, IDOK, "", 1},
        {"BK rounds to 0, the rest is dispensed", 10, IDOK, "T5606 Coarse\nBK\nT5608", 1},
        {"BK rounds to 0, cancelled", 10, IDCANCEL, "T5606 Coarse\nBK\nT5608", 0},
        {"both round to 0", 1, IDOK, "T5607 Coarse\nTW\nBK\n", 0},
    };
    // In hundredths, TW is 0.10 and BK 0.03 of a unit. A machine with fraction 10 gets 1 for TW
    // and 0.3 for BK, which rounds to 0; with fraction 1 they are 0.1 and 0.03, and both vanish.
    Open(Formula({{"TW", 10}, {"BK", 3}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.m_dFraction = c.fraction;
        dispensed = 0;
        page->m_bModified = FALSE;
        DialogDriver d({c.answer});
        page->OnDispense();
        EXPECT_EQ(dispensed, c.dispenses);
        const std::vector<std::string> shown = d.Messages();
        if (c.asked.empty()) {
            // Other messages may appear, such as the one for the result, but none of the three
            // rounding texts.
            EXPECT_TRUE(shown.empty() || shown[0].rfind("T56", 0) != 0);
        } else {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown[0], c.asked);
        }
        // Looked at just after a real dispense, since otherwise sent still holds the record of an
        // earlier round.
        if (c.dispenses > 0 && c.fraction == 10) {
            EXPECT_EQ(sent.Quantity[1], 0u);
            EXPECT_GT(sent.Quantity[0], 0u);
        }
    }
}

// Choosing another can rescales the copy that is to be dispensed and leaves the formula itself
// alone.
TEST_F(ColorChildTest, AnotherCanWarnsWhenTheFormulaLosesPrecision)
{
    inst.App().m_nCurProduct = 0;
    CFormulaRec f = Formula({{"TW", 1}, {"BK", 3}}, 0);
    f.m_Color.BaseQuantity = 3000;
    Open(f);
    EXPECT_EQ(static_cast<CPicButton*>(page->Control(2400))->GetCheck(), 1); // 3 L is no size of the product
    DialogDriver d;
    page->OnCanSize(2401); // 1 L: 1 hundredth in 3 L is none in 1 L
    ASSERT_EQ(d.Messages().size(), 1u);
    // Text 134 with the new size first and the old one second.
    EXPECT_EQ(d.Messages()[0], "1 L from 3 L");
    // The copy is now for 1 L while the formula still describes 3 L, so there is nothing to save
    // and the page isn't modified.
    EXPECT_EQ(page->m_dispense.BaseQuantity, 1000u);
    EXPECT_EQ(page->m_formula.m_Color.BaseQuantity, 3000u);
    EXPECT_FALSE(page->m_bModified);
    EXPECT_EQ(static_cast<CPicButton*>(page->Control(2401))->GetCheck(), 1);
    EXPECT_EQ(static_cast<CPicButton*>(page->Control(2400))->GetCheck(), 0);
    page->OnCanSize(2401); // already selected: nothing
    EXPECT_EQ(d.Messages().size(), 1u);
}

// Covers the three answers to the save question. Each script ends with its block, so no answer is
// left over for the next question.
TEST_F(ColorChildTest, ClosingAModifiedPageAsks)
{
    Open(Formula({{"TW", 10}}));
    EXPECT_TRUE(page->CanClose(FALSE));
    page->m_bModified = TRUE;
    {
        DialogDriver cancel({IDCANCEL});
        EXPECT_FALSE(page->CanClose(FALSE));
    }
    {
        // No closes the page without saving.
        DialogDriver no({IDNO});
        EXPECT_TRUE(page->CanClose(FALSE));
    }
    // Yes closes only if the save succeeds.
    DialogDriver yes({IDYES});
    static_cast<QLineEdit*>(page->Control(2101))->setText("");
    EXPECT_FALSE(page->CanClose(FALSE)); // the save fails on the blank description
}

TEST_F(ColorChildTest, AChosenProductTakesTheFormulaToItsFirstSizeWithR)
{
    // The exterior acrylic (product 1) has the "R" flag and sizes 1, 4, 10, 15 L.
    CFormulaRec f = Formula({{"TW", 40}, {"BK", 8}});
    // At 2 L the can is none of the product's sizes, so the move to the first size shows in the
    // numbers: 40 for 2000 becomes 20 for 1000.
    f.m_Color.BaseQuantity = 2000;
    Open(f);
    // The notification carries no product, so the current one must be set before it is sent.
    inst.App().m_nCurProduct = 1;
    // Cleared so that the flag checked at the end can only come from the notification.
    page->m_bModified = FALSE;
    EXPECT_TRUE(page->OnNotify(WM_USER + 4, 0));
    EXPECT_EQ(page->m_formula.m_nProduct, 1);
    EXPECT_EQ(page->m_formula.m_Color.BaseQuantity, 1000u);
    EXPECT_EQ(page->m_formula.m_Color.Quantity[0], 20u);
    EXPECT_EQ(static_cast<QLineEdit*>(page->Control(2107))->text(), "1 L");
    // The description takes the product's name.
    EXPECT_EQ(static_cast<QLineEdit*>(page->Control(2101))->text(), "Exterior acrylic masonry paint");
    EXPECT_TRUE(page->m_bModified);
    // A notification that the page doesn't handle returns FALSE.
    EXPECT_FALSE(page->OnNotify(WM_USER + 6, 0));
}

TEST_F(ColorChildTest, ACorrectionThatFitsSaysSoAndOneThatOverflowsOffersTheRescaledFormula)
{
    for (int n : {273})
        inst.App().m_Texts.SetText(n, "T" + std::to_string(n));
    CFormulaRec f = Formula({{"TW", 55}});
    struct Case {
        double act, max;
        int answer;
        bool message, replaced;
    };
    // 1000 in a can of 1000 fits and gets a plain message. 1200 is over it: yes replaces the 55
    // with the rescaled 44 and ends the correction, cancel keeps both as they were.
    const Case cases[] = {
        {1000, 1000, IDOK, true, false}, {1200, 1000, IDYES, false, true}, {1200, 1000, IDCANCEL, false, false}};
    for (const Case& c : cases) {
        delete page;
        // Built by hand rather than with Open, because the correction data must be in the page
        // before SetFormula and Create.
        page = new CColorChild;
        page->m_bCorrection = TRUE;
        page->m_match.ActSize = c.act;
        page->m_match.MaxSize = c.max;
        std::strcpy(page->m_match.Correction.Dye[0], "TW");
        page->m_match.Correction.Quantity[0] = 44;
        page->m_match.Correction.BaseQuantity = 1000;
        ASSERT_TRUE(page->SetFormula(&f, 1, 0));
        ASSERT_TRUE(page->Create(&host, 2000, nullptr));
        plat::ScriptedPrompts answers({c.answer});
        page->OnActivate(TRUE);
        // Exactly one question, whichever kind it is.
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].kind == plat::PromptRequest::Message, c.message) << c.act;
        EXPECT_EQ(page->m_formula.m_Color.Quantity[0], c.replaced ? 44u : 55u) << c.act;
        EXPECT_EQ(page->m_bCorrection, c.replaced ? FALSE : TRUE);
        page->OnActivate(FALSE); // only the first activation asks
        EXPECT_EQ(answers.Asked().size(), 1u);
    }
}

TEST_F(ColorChildTest, SavingACorrectionAsksWhichVersion)
{
    // The three versions have different quantities, so the result tells which was saved: 40 is
    // stored, 48 is the reformulated one, 55 the corrected one on the page.
    CFormulaRec stored = Formula({{"TW", 40}});
    long id = WriteCustomFormula(stored, 1, 0);
    ASSERT_GT(id, 0);
    page = new CColorChild;
    page->m_bCorrection = TRUE;
    std::strcpy(page->m_match.Correction.Dye[0], "TW");
    page->m_match.Correction.Quantity[0] = 48;
    page->m_match.Correction.BaseQuantity = 1000;
    std::strcpy(page->m_match.Correction.Code, "C1");
    std::strcpy(page->m_match.Correction.Base, "P");
    CFormulaRec corrected = Formula({{"TW", 55}});
    ASSERT_TRUE(page->SetFormula(&corrected, 1, id));
    // Given an id, SetFormula also reads the stored record, beside the formula that it is handed.
    EXPECT_EQ(page->m_stored.m_Color.Quantity[0], 40u);
    ASSERT_TRUE(page->Create(&host, 2000, nullptr));
    {
        plat::ScriptedPrompts cancel({IDCANCEL});
        // Cancelling the choice of version makes the whole save fail.
        EXPECT_FALSE(page->SaveFormula(FALSE));
        EXPECT_EQ(cancel.Asked().back().dialog, "CSaveCorrectionDlg");
    }
    plat::ScriptedPrompts reformulated({IDYES});
    ASSERT_TRUE(page->SaveFormula(FALSE));
    EXPECT_FALSE(page->m_bCorrection);
    CFormulaRec back;
    ASSERT_TRUE(ReadCustomFormula(back, 1, id));
    // Yes wrote the reformulated version over the stored record and not the 55 of the page, and
    // the page is no longer a correction.
    EXPECT_EQ(back.m_Color.Quantity[0], 48u);
}

TEST_F(ColorChildTest, HiddenColorCodesShowTheNameOnAColorCardColor)
{
    // Written before the page exists, so that the setting is in force when it is laid out.
    inst.WriteFile("TESSORA.CFG", "[Options]\r\nHideColorCode=1\r\n");
    CFormulaRec f = Formula({{"TW", 10}});
    std::strcpy(f.m_Color.Name, "Morning mist");
    f.m_Color.Quality = 1;
    page = new CColorChild;
    page->m_bEditable = FALSE;
    page->m_bArchiveColor = TRUE;
    page->m_bFromColorCard = TRUE;
    ASSERT_TRUE(page->SetFormula(&f, 1, 0));
    ASSERT_TRUE(page->Create(&host, 2000, nullptr));
    auto* code = static_cast<QLineEdit*>(page->Control(2103));
    // The field for the code shows the name, and "C1" doesn't appear in it.
    EXPECT_EQ(code->text(), "Morning mist");
    // right() of a QRect is the last pixel inside it, so one more gives the true edge.
    EXPECT_EQ(code->geometry().right() + 1, 345);
    EXPECT_TRUE(page->Control(2108)->isHidden());
    EXPECT_TRUE(code->isReadOnly());
    // Its buttons are inactive: the commands do nothing.
    DialogDriver d;
    // On an editable page OnChooseProduct sets this to 1, so a value still 0 shows that the
    // command did nothing.
    inst.App().m_nColorReturn = 0;
    page->OnChooseProduct();
    EXPECT_EQ(inst.App().m_nColorReturn, 0);
    page->OnFormulaSize();
    page->OnReferenceColor();
    EXPECT_TRUE(d.Asked().empty());
    EXPECT_TRUE(host.named.empty());
}

TEST_F(ColorChildTest, TheReferenceColorButtonOpensItsDialogOnAnEditablePage)
{
    Open(Formula({{"TW", 10}}));
    plat::ScriptedPrompts ok({IDOK});
    page->OnReferenceColor();
    ASSERT_EQ(ok.Asked().size(), 1u);
    EXPECT_EQ(ok.Asked()[0].dialog, "CReferenceColorDlg");
    // An OK counts as a change even though nothing was altered in the dialog.
    EXPECT_TRUE(page->m_bModified);
    EXPECT_FALSE(page->Control(2109)->isHidden());
}

TEST_F(ColorChildTest, TypingADescriptionDropsTheProduct)
{
    inst.App().m_nCurProduct = 0;
    Open(Formula({{"TW", 10}}, 0));
    ASSERT_TRUE(page->Control(2102)->isEnabled());
    // Setting the text by program has the same effect as typing it.
    static_cast<QLineEdit*>(page->Control(2101))->setText("My own paint");
    EXPECT_EQ(page->m_formula.m_nProduct, -1);
    // The product is dropped for the whole application, not just in this formula.
    EXPECT_EQ(inst.App().m_nCurProduct, -1);
    EXPECT_FALSE(page->Control(2102)->isEnabled());
    EXPECT_FALSE(page->Control(2104)->isEnabled());
    EXPECT_TRUE(page->m_bModified);
    // The product button asks before the formula goes, then waits for the
    // product page's choice.
    plat::ScriptedPrompts yes({IDYES});
    page->OnChooseProduct();
    EXPECT_EQ(inst.App().m_nColorReturn, 1);
    EXPECT_EQ(host.named, std::vector<std::string>{"CProdChild"});
}

TEST_F(ColorChildTest, TheNextGroupEmptiesTheFormulaAndLaysOutItsCanisters)
{
    Open(Formula({{"TW", 10}}));
    ASSERT_TRUE(page->Control(2121));
    {
        // Answering no keeps both the group and the formula.
        plat::ScriptedPrompts no({IDNO});
        page->OnNextGroup();
        EXPECT_EQ(page->m_nGroup, 1);
        EXPECT_STREQ(page->m_formula.m_Color.Dye[0], "TW");
    }
    plat::ScriptedPrompts yes({IDYES});
    page->OnNextGroup();
    EXPECT_EQ(page->m_nGroup, 2);
    EXPECT_TRUE(page->m_formula.IsEmpty());
    // The first canister button carries the colorant of group 2 after the change.
    EXPECT_EQ(static_cast<CPicButton*>(page->Control(2200))->GetWindowText(), "STW");
    page->OnNextGroup(); // no group 3: back to group 0
    EXPECT_EQ(page->m_nGroup, 0);
    // Group 0 has no canisters, so the page must cope with an empty row of them.
    EXPECT_EQ(page->m_nCanisters, 0);
}

TEST_F(ColorChildTest, AChosenColorReplacesTheFormulasColor)
{
    inst.App().m_nCurProduct = 0;
    Open(Formula({{"TW", 10}}, 0));
    COLORREC chosen{};
    std::strcpy(chosen.Code, "N42");
    std::strcpy(chosen.Base, "M");
    std::strcpy(chosen.BaseUnit, "L");
    std::strcpy(chosen.Dye[0], "YO");
    chosen.Quantity[0] = 12;
    chosen.BaseQuantity = 1000;
    chosen.Quality = 1;
    chosen.Lab[0] = 70;
    page->m_bModified = FALSE;
    // The record travels as a pointer in lParam, so it must stay alive during the call.
    EXPECT_TRUE(page->OnNotify(WM_USER + 5, reinterpret_cast<LPARAM>(&chosen)));
    EXPECT_EQ(static_cast<QLineEdit*>(page->Control(2103))->text(), "N42");
    EXPECT_EQ(static_cast<QLineEdit*>(page->Control(2105))->text(), "M");
    EXPECT_FALSE(page->Control(2109)->isHidden());
    EXPECT_STREQ(page->m_formula.m_Color.Dye[0], "YO");
    // One row is left: the chosen color's dyes replace the old ones and aren't added to them.
    ASSERT_EQ(page->ListRowsShown().size(), 1u);
    EXPECT_EQ(page->ListRowsShown()[0].substr(0, 3), "YO\t");
    EXPECT_TRUE(page->m_bModified); // the page's own writes did not count, the choice does
    EXPECT_TRUE(host.commands[2025]);
}

TEST_F(ColorChildTest, ThePriceLineFollowsItsButtonAndThePriceListDialog)
{
    struct Step {
        int command; // 2118 the price line, 2124 the price list
        int answer;  // of the price list dialog: OK or its hide button
        bool shown;
    };
    struct Case {
        const char* hidePrice;
        bool shownAtStart;
        std::vector<Step> steps;
    };
    // The line's own button toggles it. The price list sets it by its answer, so the same answer
    // twice leaves the state as it is.
    const std::vector<Case> cases = {
        {"0", true, {{2118, 0, false}, {2118, 0, true}, {2124, IDCANCEL, false}, {2124, IDCANCEL, false}}},
        // A shop that hides prices can still show them from the price list.
        {"1", false, {{2124, IDOK, true}, {2124, IDOK, true}, {2118, 0, false}, {2124, IDCANCEL, false}}},
    };
    inst.App().m_nCurProduct = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidePrice);
        // Each case needs a new page after this, because the setting decides how the line starts.
        WritePrivateProfileString("Options", "HidePrice", c.hidePrice, inst.App().m_strIniFile.c_str());
        delete page;
        page = nullptr;
        Open(Formula({{"TW", 250}}, 0));
        QWidget* line = page->Control(2118);
        ASSERT_TRUE(line);
        EXPECT_EQ(!line->isHidden(), c.shownAtStart);
        EXPECT_EQ(page->m_bShowPrices != 0, c.shownAtStart);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.command);
            plat::ScriptedPrompts answers({s.answer});
            // Clicks the real button, so the path from the control to its command is covered too.
            static_cast<QAbstractButton*>(page->Control(s.command))->click();
            if (s.command == 2124) {
                ASSERT_EQ(answers.Asked().size(), 1u);
                EXPECT_EQ(answers.Asked()[0].dialog, "CPriceListDlg");
            }
            EXPECT_EQ(!line->isHidden(), s.shown);
            // The flag and the visible line must agree after every step.
            EXPECT_EQ(page->m_bShowPrices != 0, s.shown);
        }
        if (c.steps.back().shown) {
            EXPECT_NE(static_cast<CPicButton*>(line)->GetWindowText(), "");
        }
    }
}

TEST_F(ColorChildTest, TheDateTakesDigitsOnlyAndTheNoteAtMost255Characters)
{
    inst.App().m_nCurProduct = 0;
    Open(Formula({{"TW", 10}}, 0));
    for (int id : {2113, 2114, 2115}) {
        auto* field = qobject_cast<QLineEdit*>(page->Control(id));
        ASSERT_TRUE(field) << id;
        field->clear();
        for (const char* typed : {"1", "a", "-", "2"}) {
            // The key code is 0, so the field can judge by the text alone. Typing "1", "a", "-"
            // and "2" leaves "12".
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(typed));
            QApplication::sendEvent(field, &key);
        }
        EXPECT_EQ(field->text(), "12") << id;
    }
    auto* note = qobject_cast<QTextEdit*>(page->Control(2117));
    ASSERT_TRUE(note);
    struct Case {
        QString typed;
        QString kept;
    };
    const QString line(100, 'x');
    // A line break counts as two characters against the limit: two lines of 100 with their breaks
    // make 204, which leaves 51 for the third. A note of exactly 255 stays whole.
    for (const Case& c : {Case{QString(300, 'n'), QString(255, 'n')},
                          Case{line + "\n" + line + "\n" + line, line + "\n" + line + "\n" + line.left(51)},
                          Case{QString(255, 'k'), QString(255, 'k')}}) {
        note->setPlainText(c.typed);
        EXPECT_EQ(note->toPlainText(), c.kept);
    }
    EXPECT_TRUE(page->m_bModified);
}
