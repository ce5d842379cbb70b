// The weighing and manual tinting pages in-process, without the web engine:
// a scripted balance, the operator's Enter and links as the panes deliver
// them, the questions asked and what the dispense log gets.
#include "tessora/machines/ui/BalanceChild.h"
#include "tessora/machines/ui/TintoManChild.h"

#include "sim/mettler/MettlerSim.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/machines/Balance.h"
#include "tessora/machines/BalanceMettler.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/tests/DispenseLogTotals.h"
#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/StubPageHost.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using FakeHost = StubPageHost;

// A balance whose final readings the test gives.
class ScriptedBalance : public CBalance {
public:
    int Open(BOOL) override { return openResult; }
    void Close() override { ++closed; }
    int Identify(int) override { return identifyResult; }
    int Configure(int) override { return 0; }
    int Zero() override { return 0; }
    int Tare() override
    {
        ++tares;
        return 0;
    }
    int StartRepeat(ReadingSink) override
    {
        repeating = true;
        ++starts;
        return 0;
    }
    int StopRepeat(double* weight) override
    {
        repeating = false;
        std::pair<int, double> r = readings.empty() ? std::pair{0, 0.0} : readings.front();
        if (!readings.empty())
            readings.pop_front();
        if (weight)
            *weight = r.second;
        return r.first;
    }
    BOOL IsRepeating() override { return repeating; }
    int Initialise() override { return 0; }
    using CBalance::Open;

    std::deque<std::pair<int, double>> readings; // code, grams
    int openResult = 0, identifyResult = 0;
    int closed = 0, tares = 0, starts = 0;
    bool repeating = false;
};

class DosingPages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "machines_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        CWebWnd::s_webEnabled = false;
        app.SetWorkDir(dir.Path());
        plat::ProfileFlushCache();
        for (auto [code, density] : {std::pair{"A", 1.0}, std::pair{"B", 2.0}}) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            c->m_strName = std::string("Name ") + code;
            c->m_dDensity = density;
            app.m_Colorants.push_back(std::move(c));
        }
        auto p = std::make_unique<CProductRec>();
        p->m_strCode = "PRD";
        p->m_strDescr = "Product";
        app.m_Products.push_back(std::move(p));
        formula.m_nProduct = 0;
        formula.m_strProduct = "Product";
        formula.m_dUnit = 1;
        formula.m_dFraction = 100;
        formula.m_bWeight = TRUE;
        SetRecText(formula.m_Color.Code, "C1");
        SetRecText(formula.m_Color.Base, "P");
        SetRecText(formula.m_Color.BaseUnit, "L");
        formula.m_Color.BaseQuantity = 1000;
    }
    void Slot(int i, const char* code, DWORD q)
    {
        SetRecText(formula.m_Color.Dye[i], code);
        formula.m_Color.Quantity[i] = q;
    }
    // The weighing page opened on the scripted balance (or the one given);
    // null when it refuses.
    std::unique_ptr<CBalanceChild> Weighing(CBalance* on = nullptr)
    {
        auto page = std::make_unique<CBalanceChild>();
        page->UseBalance(on ? on : &balance);
        page->SetFormula(formula);
        if (!page->CanOpen() || !page->Create(&host, -1, nullptr))
            return nullptr;
        page->OnActivate(TRUE);
        return page;
    }
    std::map<int, std::map<std::string, long>> Log() { return DispenseLogTotals(app.m_strWorkDir + "DISPENSE.LOG"); }

    plat::test::TempDir dir;
    CTessoraApp app;
    FakeHost host;
    ScriptedBalance balance;
    CFormulaRec formula;
};

} // namespace

TEST_F(DosingPages, WeighingRunsLineByLineWithTheQuestions)
{
    Slot(0, "A", 400); // 4 g
    Slot(1, "B", 200); // 2 g, weighed first
    auto page = Weighing();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->Lines().size(), 2u);
    EXPECT_EQ(page->Lines()[0].slot, 1);
    EXPECT_EQ(page->Rows().size(), 3u);

    page->OnChar(13); // the reading before the first line is not kept
    EXPECT_EQ(page->CurrentLine(), 0);
    EXPECT_EQ(balance.tares, 1);
    balance.readings = {{0, 2.05}};
    page->OnChar(13);
    EXPECT_EQ(page->CurrentLine(), 1);
    EXPECT_DOUBLE_EQ(page->Lines()[0].weighed, 2.05);

    // 3.8 g of 4: the shortfall question; Enter only beeps; a word of
    // another question does nothing.
    balance.readings = {{0, 3.8}};
    page->OnChar(13);
    EXPECT_EQ(page->QuestionOpen(), CBalanceChild::kShortfall);
    {
        plat::ScriptedPrompts prompts;
        page->OnChar(13);
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Beep);
    }
    EXPECT_FALSE(page->OnLink(page->MessagePane(), "REBUILD"));
    EXPECT_TRUE(page->OnLink(page->MessagePane(), "THISCOL"));
    EXPECT_EQ(page->QuestionOpen(), CBalanceChild::kNone);
    EXPECT_EQ(page->CurrentLine(), 1);
    EXPECT_TRUE(balance.IsRepeating());
    balance.readings = {{0, 4.0}};
    page->OnChar(13);
    EXPECT_EQ(page->CurrentLine(), 2); // past the last line: the end pages
    page->OnChar(13);
    EXPECT_EQ(page->CurrentLine(), 2);
    // The weighing page logs nothing.
    EXPECT_TRUE(Log().empty());
    page.reset();
    EXPECT_EQ(balance.closed, 1);
}

TEST_F(DosingPages, TooMuchColorantForTheProductAsksBeforeGoingOn)
{
    app.m_Products[0]->m_dColorantPerc = 0.005; // 0.5 %
    Slot(0, "A", 200);                          // 2 g
    Slot(1, "A", 1000);                         // 10 g
    auto page = Weighing();
    ASSERT_TRUE(page);
    page->OnChar(13);
    balance.readings = {{0, 3.0}}; // 2 g asked: overshoot
    page->OnChar(13);
    ASSERT_EQ(page->QuestionOpen(), CBalanceChild::kOvershoot);
    // 3 g of density 1 in a litre is 0.3 %: on to the next line.
    EXPECT_TRUE(page->OnLink(page->MessagePane(), "CONTINUE"));
    EXPECT_EQ(page->CurrentLine(), 1);
    balance.readings = {{0, 12.0}};
    page->OnChar(13);
    ASSERT_EQ(page->QuestionOpen(), CBalanceChild::kOvershoot);
    // 15 g is 1.5 %: the colorant load question, whose CONTINUE goes on.
    EXPECT_TRUE(page->OnLink(page->MessagePane(), "CONTINUE"));
    EXPECT_EQ(page->QuestionOpen(), CBalanceChild::kLoad);
    EXPECT_EQ(page->CurrentLine(), 1);
    EXPECT_FALSE(page->OnLink(page->MessagePane(), "THISCOL"));
    EXPECT_TRUE(page->OnLink(page->MessagePane(), "CONTINUE"));
    EXPECT_EQ(page->CurrentLine(), 2);
}

// A colorant the balance cannot weigh (below its precision) is named before
// the page opens: the rest is weighed only when the operator says so, and a
// formula with nothing left to weigh does not open.
TEST_F(DosingPages, ColorantsBelowThePrecisionAreNamedBeforeWeighing)
{
    Slot(0, "A", 5); // 0.05 g, below the precision
    {
        plat::ScriptedPrompts prompts({IDOK});
        EXPECT_FALSE(Weighing());
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].text, MachineTextFilled(5607, {balance.m_strDescr}) + "\nA\n");
    }
    Slot(1, "B", 400);
    for (int answer : {IDCANCEL, IDOK}) {
        plat::ScriptedPrompts prompts({answer});
        auto page = Weighing();
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].text, MachineTextFilled(5606, {balance.m_strDescr}) + "\nA\n" + MachineText(5608));
        ASSERT_EQ(page != nullptr, answer == IDOK);
        if (page) {
            ASSERT_EQ(page->Lines().size(), 1u);
            EXPECT_EQ(page->Lines()[0].slot, 1);
        }
    }
}

TEST_F(DosingPages, AFormulaWithoutLinesGoesStraightToTheEnd)
{
    // A base without colorants: nothing to weigh, nothing left out.
    auto page = Weighing();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->Lines().empty());
    page->OnChar(13);
    EXPECT_EQ(page->CurrentLine(), 0); // the number of lines: the end
    EXPECT_EQ(balance.tares, 0);
}

TEST_F(DosingPages, ABalanceErrorRecordsNothingAndKeepsTheLineOpen)
{
    Slot(0, "A", 1000);
    auto page = Weighing();
    ASSERT_TRUE(page);
    page->OnChar(13);
    ASSERT_EQ(page->CurrentLine(), 0);
    // An error reading answered Cancel: no weight taken, no question.
    balance.readings = {{0x1003, 10.0}};
    {
        plat::ScriptedPrompts prompts({IDCANCEL});
        page->OnChar(13);
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].style & MB_ICONSTOP, MB_ICONSTOP);
    }
    EXPECT_EQ(page->CurrentLine(), 0);
    EXPECT_EQ(page->Lines()[0].weighed, 0);
    EXPECT_TRUE(balance.IsRepeating());
    // An unstable reading answered Cancel takes the weight that came.
    balance.readings = {{0x1000, 10.0}};
    {
        plat::ScriptedPrompts prompts({IDCANCEL});
        page->OnChar(13);
    }
    EXPECT_EQ(page->CurrentLine(), 1);
    EXPECT_DOUBLE_EQ(page->Lines()[0].weighed, 10.0);
}

// A Mettler balance refuses the tare of the first colorant while a late
// weight line reaches the port first: the page says so and reads nothing
// until a tare is taken, so the container never counts as colorant.
TEST_F(DosingPages, ARefusedTareIsToldAndNothingIsWeighedGross)
{
    Slot(0, "A", 205); // 2.05 g
    auto device = std::make_shared<sim::MettlerSim>();
    CBalanceMettler mettler;
    mettler.SetTransport(std::make_shared<plat::serial::VirtualLine>(device));
    mettler.SetDefaultSettings();
    device->SetLoad(40); // the empty can
    auto page = Weighing(&mettler);
    ASSERT_TRUE(page);
    device->PlantFault({.command = "T", .reply = "T I", .delay = 20, .stray = "S S     40.00 g\r\n"});
    {
        plat::ScriptedPrompts prompts({IDCANCEL});
        page->OnChar(13); // starts the first colorant, whose tare is refused
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].style & MB_ICONSTOP, MB_ICONSTOP);
    }
    EXPECT_EQ(page->CurrentLine(), 0);
    EXPECT_TRUE(page->TareOwed());
    EXPECT_FALSE(mettler.IsRepeating());
    // Enter tares again; the balance takes it and the weighing starts.
    page->OnChar(13);
    EXPECT_FALSE(page->TareOwed());
    EXPECT_TRUE(mettler.IsRepeating());
    EXPECT_DOUBLE_EQ(device->Tare(), 40);
    device->AddLoad(2.05);
    page->OnChar(13);
    EXPECT_EQ(page->CurrentLine(), 1);
    EXPECT_DOUBLE_EQ(page->Lines()[0].weighed, 2.05);
    page.reset();
}

TEST_F(DosingPages, WeighingRefusals)
{
    Slot(0, "A", 400);
    Slot(2, "NOPE", 400); // after a blank slot: still seen
    {
        plat::ScriptedPrompts prompts({IDNO});
        EXPECT_FALSE(Weighing());
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_NE(prompts.Asked()[0].text.find("NOPE"), std::string::npos);
    }
    {
        plat::ScriptedPrompts prompts({IDYES});
        auto page = Weighing();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->Lines().size(), 1u);
    }
    // A volume formula, a balance that does not identify.
    Slot(2, "", 0);
    formula.m_bWeight = FALSE;
    EXPECT_FALSE(Weighing());
    formula.m_bWeight = TRUE;
    balance.identifyResult = 5;
    const int closed = balance.closed;
    EXPECT_FALSE(Weighing());
    EXPECT_EQ(balance.closed, closed + 1);
}

TEST_F(DosingPages, ThePriceLineTogglesAndHidePriceStartsItHidden)
{
    dir.Write("TESSORA.INI", "[Options]\r\nHidePrice=1\r\n");
    plat::ProfileFlushCache();
    Slot(0, "A", 400);
    auto page = Weighing();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->IsPriceShown());
    page->TogglePrice();
    EXPECT_TRUE(page->IsPriceShown());
}

TEST_F(DosingPages, ManualTintingStepsThroughEverySlotAndLogsOnce)
{
    formula.m_bWeight = FALSE;
    formula.m_dFraction = 1;
    Slot(0, "A", 150);
    Slot(2, "B", 20); // after a blank slot
    Slot(3, "ZZ", 5); // not in the colorant list: shown by its code
    auto page = std::make_unique<CTintoManChild>();
    page->SetFormula(formula);
    ASSERT_TRUE(page->Create(&host, -1, nullptr));
    EXPECT_EQ(page->Count(), 3);
    EXPECT_EQ(page->Rows()[3], "4\t5\tZZ\t$(COL)8323072");
    page->OnActivate(TRUE); // the default start: the first colorant
    EXPECT_EQ(page->CurrentStep(), 0);
    page->OnChar(13);
    page->OnChar(13);
    EXPECT_TRUE(Log().empty());
    page->OnChar(13);
    EXPECT_EQ(page->CurrentStep(), 3);
    EXPECT_TRUE(page->Logged());
    {
        plat::ScriptedPrompts prompts;
        page->OnChar(13);
        ASSERT_EQ(prompts.Asked().size(), 1u); // a beep
    }
    page->OnActivate(FALSE); // back on the page: the end again, not logged twice
    const auto log = Log();
    EXPECT_EQ(log.at(1).at("A"), 150000);
    EXPECT_EQ(log.at(1).at("B"), 20000);
    EXPECT_EQ(log.at(1).at("ZZ"), 5000);
    EXPECT_EQ(log.at(2).at("C1"), 1000);
    EXPECT_EQ(log.at(4).at("PRD;P"), 1000);
    EXPECT_EQ(log.at(3).at("1 L"), 1);

    // A weight formula is not for this page.
    auto weight = std::make_unique<CTintoManChild>();
    formula.m_bWeight = TRUE;
    weight->SetFormula(formula);
    EXPECT_FALSE(weight->Create(&host, -1, nullptr));
}

TEST_F(DosingPages, DataSetIntoAPageIsEscaped)
{
    EXPECT_EQ(CDosingPage::HtmlEscape("<a href=\"EVENT:CMD.1\">x</a> & 'y'"),
              "&lt;a href=&quot;EVENT:CMD.1&quot;&gt;x&lt;/a&gt; &amp; &#39;y&#39;");
}
