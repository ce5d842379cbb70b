// The search and correction sequences on stand-in pages: every step back,
// the home command in the middle, the matching step's answers, the
// corrected formula handed to the colour page.
#include "tessora/measure/ui/SpecSequence.h"
#include "tessora/core/MatchLinks.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/Spectre.h"
#include "tessora/measure/ui/MeasPageNames.h"
#include "tessora/measure/ui/tests/SpecTestHost.h"
#include "tessora/screens/ColorChild.h"

#include "platform/clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ctime>

using namespace spectest;
using specmenu::CSpecSequence;
using specmenu::PickedFormula;

namespace {

const char* kSpec = measpages::kSpecChild;
const char* kQuality = measpages::kQualityChild;

// The formula step answered from the script as well: the pick page is a
// stand-in, and what it "picked" comes from the test.
class TestSequence : public CSpecSequence {
public:
    using CSpecSequence::CSpecSequence;
    PickedFormula pick;

protected:
    // Runs the page through Run like the other steps, so it appears in host.runs and takes its
    // answer from the script. -1 means back and leaves out untouched; another answer counts as a
    // choice and hands over pick.
    int PickFormula(PickedFormula& out) override
    {
        std::unique_ptr<CChildWnd> page(CreatePageByName("CManListChild"));
        int r = Run(page.get());
        if (r == -1)
            return -1;
        out = pick;
        return 0;
    }
};

// One set-up of the measurement list. refL is the first lab value passed, which shows which
// standard the batches are ordered by.
struct PickerCall {
    int type;
    bool batchPick;
    double refL;
};

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = specmenu::TheLinks();
        savedMatch = TheMatchLinks();
        // Derives the sample from its id: 5 becomes M5 with a first lab value of 5, so a text or
        // number seen later tells which measurement it came from. The id is recorded before the
        // unreadable one is refused.
        specmenu::TheLinks().readMeasure = [this](long id, specmenu::Sample& out) {
            reads.push_back(id);
            if (id == kUnreadable)
                return false;
            out.id = id;
            out.description = "M" + std::to_string(id);
            out.lab[0] = double(id);
            SpectreAlloc(&out.spectre, 400, 700, 10);
            return true;
        };
        // Reads lab[0] on each call, so the sequence has to pass a valid lab for the list of
        // standards as well.
        specmenu::TheLinks().setupPicker = [this](CChildWnd*, int type, bool batch, const double lab[3]) {
            pickers.push_back({type, batch, lab[0]});
        };
        specmenu::TheLinks().setupQuality = [this](CChildWnd*, const SPECTRE* s, const SPECTRE* b,
                                                   const std::string& st, const std::string& bt) {
            qualityTexts.push_back(st + "/" + bt);
            EXPECT_TRUE(s && b);
        };
        // Id 42 and group 7 differ from each other and from the sequence's own group 3, so a
        // mix-up shows.
        sequence.pick.id = 42;
        sequence.pick.group = 7;
        sequence.pick.formula.m_nProduct = -1;
        SetRecText(sequence.pick.formula.m_Color.Dye[0], "RED");
        // An amount above zero keeps the formula from counting as empty; the matching test sets it
        // to 0 to get an empty one.
        sequence.pick.formula.m_Color.Quantity[0] = 10;
        sequence.pick.formula.m_strMatchData = "match-data";
        sequence.pick.product = &product;
        product.CalcGroup() = "G1";
        product.CalcProduct() = "P1";
    }
    void TearDown() override
    {
        specmenu::TheLinks() = saved;
        TheMatchLinks() = savedMatch;
        plat::ResetClock();
    }
    // Sets the answers a page gives on its successive runs, replacing what an earlier case left
    // over. For the measurement page an answer is the chosen id, and -1 is back.
    void Answers(const std::string& page, std::deque<int> a) { host.answers[page] = std::move(a); }

    static constexpr long kUnreadable = 666;
    Installation inst;
    StandIns standIns{{kSpec, kQuality, "CManListChild", "CProdChild"}};
    ScriptedHost host;
    Prompts prompts;
    CProductRec product;
    TestSequence sequence{&host, 3, "TRADE"};
    specmenu::Links saved;
    MatchLinks savedMatch;
    std::vector<long> reads;
    std::vector<PickerCall> pickers;
    std::vector<std::string> qualityTexts;
};

TEST(CorrectionDateTest, DayMonthYearWithoutLeadingZeros)
{
    EXPECT_EQ(specmenu::CorrectionDate(5, 3, 2026), "5/3/2026");
    EXPECT_EQ(specmenu::CorrectionDate(25, 12, 2026), "25/12/2026");
    // tm counts years from 1900 and months from 0, so this is 9 January 2027. Noon keeps the local
    // date away from a change of day.
    std::tm t{};
    t.tm_year = 2027 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 9;
    t.tm_hour = 12;
    plat::SetClock(plat::Clock::from_time_t(std::mktime(&t)));
    EXPECT_EQ(specmenu::TodayCorrectionDate(), "9/1/2027");
    plat::ResetClock();
}

TEST_F(SequenceTest, SearchGoesBackOneStepAtATime)
{
    // Measurement 5, back from the product page, measurement 6, on to the formula page, back to
    // the product page, and on again to the end. Each -1 leads one page back, and the product
    // page's third answer, 2, counts as a choice.
    Answers(kSpec, {5, 6});
    Answers("CProdChild", {-1, 0, 2});
    Answers("CFormulaChild", {-1, 0});
    sequence.RunSearch();
    const std::vector<std::string> expected = {kSpec,           "CProdChild", kSpec,          "CProdChild",
                                               "CFormulaChild", "CProdChild", "CFormulaChild"};
    EXPECT_EQ(host.runs, expected);
    EXPECT_EQ(reads, (std::vector<long>{5, 6}));
    ASSERT_EQ(pickers.size(), 2u);
    EXPECT_EQ(pickers[0].type, 0);
    EXPECT_FALSE(pickers[0].batchPick);
    // A finished search leaves 3, past its measurement, product and formula pages; one that ends
    // on the first page leaves 0.
    EXPECT_EQ(sequence.LastStep(), 3);
    ASSERT_FALSE(host.titles.empty());
    EXPECT_EQ(host.titles.back(), ""); // the main window restored
    EXPECT_EQ(inst.App().m_nColorReturn, 0);
    EXPECT_EQ(host.commands[2028], TRUE);
}

TEST_F(SequenceTest, SearchEndsWhenNoMeasurementCanBeHad)
{
    for (int id : {-1, int(kUnreadable)}) {
        host.runs.clear();
        Answers(kSpec, {id});
        sequence.RunSearch();
        EXPECT_EQ(host.runs, std::vector<std::string>{kSpec}) << id;
        EXPECT_EQ(sequence.LastStep(), 0);
        EXPECT_EQ(host.titles.back(), "");
    }
    EXPECT_TRUE(host.main.posted.empty());
}

TEST_F(SequenceTest, HomeCommandEndsTheSequenceAndGoesHome)
{
    Answers(kSpec, {5});
    Answers("CProdChild", {ScriptedHost::kHome});
    host.titles.clear();
    sequence.RunSearch();
    // The home command is posted, not sent, so events have to be processed before it shows up in
    // posted.
    QCoreApplication::processEvents();
    ASSERT_EQ(host.main.posted.size(), 1u);
    EXPECT_EQ(host.main.posted[0], std::make_pair(UINT(WM_COMMAND), WPARAM(2010)));
    // Not restored: the home command does that.
    EXPECT_NE(host.titles.back(), "");

    host.main.posted.clear();
    Answers(kSpec, {5, 6});
    Answers(kQuality, {ScriptedHost::kHome});
    sequence.RunCorrection(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(host.main.posted.size(), 1u);
    EXPECT_EQ(host.main.posted[0].second, WPARAM(2010));
}

TEST_F(SequenceTest, CorrectionWithoutQualityGoesBackToTheBatch)
{
    // Standard 1, back from the batch, standard 2, batch 3, back from the formula, batch 4; then
    // formula, back from the colour page, formula and colour again. The measurement page runs five
    // times, for standards and batches alike.
    Answers(kSpec, {1, -1, 2, 3, 4});
    Answers("CManListChild", {-1, 0, 0});
    Answers("CColorChild", {-1, 0});
    sequence.RunCorrection(false);
    const std::vector<std::string> expected = {kSpec, kSpec,           kSpec,         kSpec,           "CManListChild",
                                               kSpec, "CManListChild", "CColorChild", "CManListChild", "CColorChild"};
    EXPECT_EQ(host.runs, expected);
    // Standards list measurements; batches are samples by their distance
    // to the standard chosen last.
    ASSERT_EQ(pickers.size(), 5u);
    EXPECT_EQ(pickers[0].type, 0);
    EXPECT_EQ(pickers[1].type, 1);
    EXPECT_TRUE(pickers[1].batchPick);
    EXPECT_EQ(pickers[1].refL, 1.0);
    EXPECT_EQ(pickers[3].refL, 2.0);
    EXPECT_EQ(sequence.LastStep(), 5);
    EXPECT_EQ(host.titles.back(), "");
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(SequenceTest, CorrectionWithQualityGoesBackToQualityControl)
{
    Answers(kSpec, {1, 2, 3});
    // 3702 is the answer with which the quality page goes on. Batch 2 is left with -1, batch 3
    // passed on, and -1 from the formula step leads to quality control again with the same pair,
    // so the page is set up three times.
    Answers(kQuality, {-1, 3702, 3702});
    Answers("CManListChild", {-1, 0});
    Answers("CColorChild", {0});
    sequence.RunCorrection(true);
    const std::vector<std::string> expected = {kSpec,           kSpec,    kQuality,        kSpec,        kQuality,
                                               "CManListChild", kQuality, "CManListChild", "CColorChild"};
    EXPECT_EQ(host.runs, expected);
    ASSERT_EQ(qualityTexts.size(), 3u);
    EXPECT_EQ(qualityTexts[0], "M1/M2");
    EXPECT_EQ(qualityTexts[1], "M1/M3");
    EXPECT_EQ(host.titles[0], inst.Text(503));
}

TEST_F(SequenceTest, BatchThatCannotBeReadGoesBackToTheStandard)
{
    // An unreadable batch has the effect of a step back: the third run asks for the standard
    // again, and its -1 ends the sequence.
    Answers(kSpec, {1, int(kUnreadable), -1});
    sequence.RunCorrection(false);
    EXPECT_EQ(host.runs, (std::vector<std::string>{kSpec, kSpec, kSpec}));
    EXPECT_EQ(sequence.LastStep(), 0);
}

// The correction by each colour-matching mode, and what the sequence does
// with its answer: 0 goes on to the colour page; 99 or an empty formula
// says text 207, another code text 184 with the code; both go back to the
// formula choice (without quality control).
TEST_F(SequenceTest, MatchingStepAnswers)
{
    struct Case {
        int mode;
        int code;
        bool emptyFormula;
        bool toColorPage;
        std::string message;
    };
    const std::string t184 = inst.Text(184);
    const std::string withCode = t184.substr(0, t184.find("%d")) + "12" + t184.substr(t184.find("%d") + 2);
    const Case cases[] = {
        {0, 0, false, true, ""},
        {0, 0, true, false, inst.Text(207)},
        {1, 0, false, true, ""},
        {2, 0, false, true, ""},
        {2, 99, false, false, inst.Text(207)},
        {2, 12, false, false, withCode},
        {3, 0, false, true, ""},
        {3, 99, false, false, inst.Text(207)},
        {3, 12, false, false, withCode},
        {2, 0, true, false, inst.Text(207)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " code " + std::to_string(c.code));
        inst.App().m_nColorMatching = c.mode;
        std::vector<std::string> calls;
        TheMatchLinks().simulateCorrection = [&](CFormulaRec& f) {
            calls.push_back("simulate");
            if (c.emptyFormula)
                f.m_Color.Quantity[0] = 0;
        };
        TheMatchLinks().getCalculatorProductInfo = [&](CProductRec& p) {
            calls.push_back("info " + p.CalcGroup());
            return 0;
        };
        // Flattens the arguments into one string: "calc 2 G1 P1 M2 2 s" is mode 2, group, product,
        // the batch's description, its first lab value and a spectrum present. They must be those
        // of batch 2, not of standard 1.
        TheMatchLinks().matchWithCalculator = [&](int mode, const std::string& g, const std::string& p, CMatchRequest&,
                                                  const std::string& d, const SPECTRE* s, const double lab[3],
                                                  CProductRec&, CFormulaRec& f) {
            calls.push_back("calc " + std::to_string(mode) + " " + g + " " + p + " " + d + " " +
                            std::to_string(int(lab[0])) + (s ? " s" : ""));
            if (c.emptyFormula)
                f.m_Color.Quantity[0] = 0;
            return c.code;
        };
        // Gets the stored match data in place of group and product. Its first argument is 2
        // although the application's mode is 3.
        TheMatchLinks().matchWithExternalProgram = [&](int mode, const std::string& data, const std::string& d,
                                                       const SPECTRE* s, const double*, CProductRec&, CFormulaRec&) {
            calls.push_back("external " + std::to_string(mode) + " " + data + " " + d + (s ? " s" : ""));
            return c.code;
        };
        // In mode 0 no link runs that could empty the formula, so the pick itself has to be empty.
        // Setting the amount in each case undoes the 0 of an earlier one.
        sequence.pick.formula.m_Color.Quantity[0] = c.emptyFormula && c.mode == 0 ? 0 : 10;
        host.runs.clear();
        prompts.asked.clear();
        // 1 and 2 choose standard and batch. The two -1 answers are used only when the matching
        // fails: they lead from the formula choice back over batch and standard to the end.
        Answers(kSpec, {1, 2, -1, -1});
        if (c.toColorPage) {
            Answers("CManListChild", {0});
            Answers("CColorChild", {0});
        } else {
            // After the message: the formula choice again, then all the way back.
            Answers("CManListChild", {0, -1});
        }
        sequence.RunCorrection(false);
        const bool reachedColor = !host.runs.empty() && host.runs.back() == "CColorChild";
        EXPECT_EQ(reachedColor, c.toColorPage);
        if (c.message.empty())
            EXPECT_TRUE(prompts.Messages().empty());
        else
            EXPECT_EQ(prompts.Messages(), std::vector<std::string>{c.message});
        // Goes by mode alone, for failed cases too: the matching runs once, because the second
        // visit to the formula choice is left with -1.
        const std::vector<std::string> expected = [&]() -> std::vector<std::string> {
            switch (c.mode) {
            case 1:
                return {"simulate"};
            case 2:
                return {"info G1", "calc 2 G1 P1 M2 2 s"};
            case 3:
                return {"external 2 match-data M2 s"};
            default:
                return {};
            }
        }();
        EXPECT_EQ(calls, expected);
    }
}

// The colour page gets the formula as a correction of the stored one, with
// the group of the list it was picked from (not the preselected group), the
// correction's request and today's date.
TEST_F(SequenceTest, CorrectedFormulaGoesToTheColorPageOfItsOwnGroup)
{
    inst.App().m_nColorMatching = 2;
    TheMatchLinks().getCalculatorProductInfo = [](CProductRec&) { return 0; };
    // Changes the request and raises the amount from 10 to 15, so the colour page can have these
    // values only from the matching.
    TheMatchLinks().matchWithCalculator = [](int, const std::string&, const std::string&, CMatchRequest& r,
                                             const std::string&, const SPECTRE*, const double*, CProductRec&,
                                             CFormulaRec& f) {
        r.ActSize = 1234;
        f.m_Color.Quantity[0] = 15;
        return 0;
    };
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 12;
    plat::SetClock(plat::Clock::from_time_t(std::mktime(&t)));
    // Without this flag the test would pass if the colour page were not run, as the expectations
    // sit inside onRun.
    bool seen = false;
    host.onRun = [&](CChildWnd* page) {
        auto* color = dynamic_cast<CColorChild*>(page);
        if (!color)
            return;
        seen = true;
        EXPECT_EQ(color->m_nStoredGroup, 7); // the preselected group is 3
        EXPECT_EQ(color->m_nStoredId, 42);
        EXPECT_TRUE(color->m_bCorrection && color->m_bModified && color->m_bEditable);
        EXPECT_FALSE(color->m_bArchiveColor);
        EXPECT_EQ(color->GetFormula()->m_Color.Quantity[0], 15u);
        EXPECT_EQ(color->GetFormula()->m_strDate, "5/3/2026");
        EXPECT_EQ(color->m_match.ActSize, 1234);
    };
    Answers(kSpec, {1, 2});
    Answers("CManListChild", {0});
    Answers("CColorChild", {0});
    sequence.RunCorrection(false);
    EXPECT_TRUE(seen);
}

} // namespace
