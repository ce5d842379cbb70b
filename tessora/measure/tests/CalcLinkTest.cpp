// The calculator link against the real MatchCalc on a copy of the demo
// calculator folder, and against a fake one for what a real one seldom does
// (dying without an answer, running past the time limit, reporting an
// error); the simulated matcher beside it.
#include "tessora/measure/tests/MatchTestEnv.h"

#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchLinks.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/measure/CalcFiles.h"
#include "tessora/measure/CalcLink.h"
#include "tessora/measure/MatchLinksInstall.h"
#include "tessora/core/Spectre.h"

#include "tessora/core/TextUtils.h"

#include "platform/testing/WaitFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A calculator that runs `body` on a thread of its own, or never ends.
class FakeJob : public calclink::Job {
public:
    // With a body the job is done when the body returns. Without one it is done at once, as if the
    // program had died, unless `forever` is set.
    explicit FakeJob(std::function<void()> body, bool forever = false) : m_forever(forever)
    {
        if (body)
            m_thread = std::thread([this, body] {
                body();
                m_done = true;
            });
        else
            m_done = !forever;
    }
    // Joining keeps the body from outliving the job and the test's variables it refers to. A body
    // that did not return would hang the test here.
    ~FakeJob() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Wait(int ms) override
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // A job that runs forever leaves this loop only through Kill or the time limit. True means
        // ended or killed, false that `ms` ran out.
        while (!(m_done && !m_forever) && !m_killed) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Only raises a flag that Wait looks at; a running body is not interrupted.
    void Kill() override
    {
        m_killed = true;
        ++kills;
    }
    // Static because the link owns the jobs and a test holds none to ask. It carries over between
    // tests, so a test that checks it sets it to 0 first.
    static inline std::atomic<int> kills{0};

private:
    bool m_forever;
    std::atomic<bool> m_done{false}, m_killed{false};
    std::thread m_thread;
};

class CalcLinkTest : public MatchTestEnv {
protected:
    void SetUp() override
    {
        MatchTestEnv::SetUp();
        // Ends in a slash because file names are appended to it directly.
        calc = work + "MCALC/";
        sample = CardSpectre(0);
    }
    // The fake behind the program check: an executable file of that name.
    void FakeProgram(std::function<void()> body, bool forever = false)
    {
        Write(calc + "MATCHCALC", "#!/bin/sh\n");
        fs::permissions(calc + "MATCHCALC", fs::perms::owner_all);
        // The starter holds its own copy of `body` and makes a new job at each start, so one call
        // serves several runs. What a body captures by reference must stay alive until the last of
        // them.
        calclink::SetStarter([body, forever](const std::string&, const std::string&) {
            return std::make_unique<FakeJob>(body, forever);
        });
    }
    // Fills in by hand what an information run would bring, so a match can start at once. Tests
    // rely on the positions: one size, so index 1 is out of range, and colorant 0 is TW, 1 is YO.
    CProductRec* Loaded(const char* code)
    {
        CProductRec* p = Product(code);
        p->CalcInfoLoaded = 1;
        p->CalcUnitDivisor = 192;
        p->CalcSizeCount = 1;
        p->CalcSizes[0] = 1000;
        p->CalcColorantCount = 2;
        p->CalcColorants[0] = "TW";
        p->CalcColorants[1] = "YO";
        p->CalcBaseCount = 1;
        p->CalcBases[0] = "P";
        return p;
    }
    // Runs the calculator in mode 1, a first match; the tests that correct a batch pass 2
    // themselves.
    int FirstMatch(CProductRec* p, CMatchRequest& r, CFormulaRec& f)
    {
        SPECTRE* s = Spectre31(sample.data());
        double lab[3] = {90, 1, 5};
        int rc = calclink::MatchWithCalculator(*app, 1, p->CalcGroup(), p->CalcProduct(), r, s, lab, p, f);
        SpectreFree(&s);
        return rc;
    }
    std::string calc;
    std::vector<double> sample;
};

} // namespace

TEST_F(CalcLinkTest, RealCalculatorListsMatchesAndCorrects)
{
    LinkProgram("MatchCalc", calc);
    // Cleared so that the groups expected below can only come from the load.
    for (auto& p : app->m_Products)
        p->CalcGroup().clear();
    ASSERT_TRUE(calclink::LoadCalculatorProducts(*app));
    EXPECT_TRUE(Exists(calc + "INFO.LST"));
    EXPECT_EQ(Product("INTMATT")->CalcGroup(), "0");
    EXPECT_EQ(Product("ENAMEL")->CalcProduct(), "2");

    CProductRec* p = Product("INTMATT");
    ASSERT_EQ(calclink::GetCalculatorProductInfo(*app, p), 0);
    EXPECT_EQ(p->CalcSizes[0], 1000u);
    EXPECT_EQ(p->CalcSizeUnit, "L");
    EXPECT_EQ(p->CalcBases[0], "P");
    ASSERT_GE(p->CalcColorantCount, 4);
    // Loaded once: a second call writes nothing.
    fs::remove(calc + "GETINFO.DAT");
    EXPECT_EQ(calclink::GetCalculatorProductInfo(*app, p), 0);
    EXPECT_FALSE(Exists(calc + "GETINFO.DAT"));

    CMatchRequest r;
    r.SizeIndex = 0;
    r.BaseFixed = 0;
    // Marks every colorant as allowed for the match.
    for (int i = 0; i < p->CalcColorantCount; ++i)
        r.Colorants[i] = 1;
    CFormulaRec f;
    ASSERT_EQ(FirstMatch(p, r, f), 0) << Read(calc + "ERROR.DAT");
    EXPECT_FALSE(f.IsEmpty());
    EXPECT_EQ(f.m_Color.BaseQuantity, 1000u);
    EXPECT_EQ(f.m_strPack, "1 L");
    EXPECT_EQ(f.m_strMatchData.substr(0, 2), "1;");
    EXPECT_NE(f.m_strNote.find(app->GetText(191)), std::string::npos);
    // With no base fixed in the request the list holds only its end mark, -1.
    EXPECT_EQ(Read(calc + "ACTBASE.DAT"), "ACTUALBASE=-1,");

    // Correct a batch that came out short of its first colorant.
    CFormulaRec batch = f;
    std::vector<double> off = sample;
    // Every value is raised by 3 %, so the batch reads lighter than the sample and needs more
    // colorant.
    for (double& v : off)
        v *= 1.03;
    SPECTRE* b = Spectre31(off.data());
    double lab[3] = {91, 1, 5};
    CMatchRequest cr;
    int rc = calclink::MatchWithCalculator(*app, 2, p->CalcGroup(), p->CalcProduct(), cr, b, lab, p, batch);
    SpectreFree(&b);
    ASSERT_EQ(rc, 0) << Read(calc + "ERROR.DAT");
    // The request started empty: the correction itself fixed the base and set the largest size.
    EXPECT_EQ(cr.BaseFixed, 1u);
    EXPECT_GT(cr.MaxSize, 0);
    EXPECT_EQ(Read(calc + "GETINFO.DAT"), "GETINFO=3\n");
    EXPECT_EQ(Read(calc + "SPETTRO.DAT").substr(0, 8), "SPETTRO=");
    // Colorant already in the batch cannot be taken out, so no quantity may fall below the first
    // formula's.
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(batch.m_Color.Quantity[i], f.m_Color.Quantity[i]);
}

TEST_F(CalcLinkTest, StaleErrorFileIsNotTheAnswer)
{
    CProductRec* p = Loaded("INTMATT");
    Write(calc + "ERROR.DAT", "Tinvar Error cod. = 7.\nDescription = old\n");
    FakeProgram([] {}); // dies without writing anything
    CMatchRequest r;
    CFormulaRec f;
    // A run that leaves no answer gives 99 and no message; a 7 here would mean that the old file
    // had been read.
    EXPECT_EQ(FirstMatch(p, r, f), 99);
    EXPECT_TRUE(f.IsEmpty());
    EXPECT_TRUE(asked.empty());
}

TEST_F(CalcLinkTest, CalculatorErrorIsShown)
{
    CProductRec* p = Loaded("INTMATT");
    const std::string dir = calc;
    // Both files are written, so the test shows that an error outweighs a formula lying beside it.
    FakeProgram([dir] {
        std::ofstream(dir + "ERROR.DAT") << "Tinvar Error cod. = 5.\nDescription = bad product\n";
        std::ofstream(dir + "FORMULA.DAT") << "YO=10\n";
    });
    CMatchRequest r;
    CFormulaRec f;
    // A marker: if it is still there afterwards, the failed match did not touch the formula.
    std::strcpy(f.m_Color.Dye[0], "KEEP");
    EXPECT_EQ(FirstMatch(p, r, f), 5);
    EXPECT_EQ(RecText(f.m_Color.Dye[0]), "KEEP");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("5"), std::string::npos);
    // The parenthesis is not in the file but in the message around it; finding it right behind the
    // text shows that the line end was cut off.
    EXPECT_NE(asked[0].text.find("bad product)"), std::string::npos);
    EXPECT_EQ(asked[0].style & MB_ICONSTOP, MB_ICONSTOP);
}

// A unit the calculator's amounts cannot be counted in is refused: the
// product's information stays unloaded, so no correction file is written
// with amounts converted through it.
TEST_F(CalcLinkTest, ProductInformationWithAUnitOutOfRangeIsRefused)
{
    const std::string dir = calc;
    std::string info;
    // `info` is captured by reference, so each case below changes what the same fake writes.
    FakeProgram([dir, &info] { std::ofstream(dir + "INFO.DAT") << info << "PEZZATURE\n0=1 L\nCOLORANTI\n0=TW\n"; });
    const struct {
        const char* units;
        int result;
    } cases[] = {
        {"UM=192\nOUNCE=29.57\n", 0}, {"UM=-192\n", -4},        {"UM=0\n", -4},
        {"UM=99999999999\n", -4},      {"OUNCE=-30\n", -4},      {"OUNCE=1e400\n", -4},
        {"OUNCE=1e-300\n", -4},        {"UM=192\nOUNCE=nan\n", -4},
    };
    for (const auto& c : cases) {
        CProductRec* p = Product("INTMATT");
        // Without this reset the call would return at once for a product already loaded, and the
        // case would not be run.
        p->CalcInfoLoaded = 0;
        info = c.units;
        EXPECT_EQ(calclink::GetCalculatorProductInfo(*app, p), c.result) << c.units;
        EXPECT_EQ(p->CalcInfoLoaded, c.result == 0 ? 1 : 0) << c.units;
        if (c.result != 0) {
            // The file does list TW, so a count of 0 shows that a refused file is not taken in by
            // half.
            EXPECT_EQ(p->CalcColorantCount, 0) << c.units;
        }
    }
}

TEST_F(CalcLinkTest, CalculatorPastTheLimitIsEnded)
{
    CProductRec* p = Loaded("INTMATT");
    const std::string dir = calc;
    FakeProgram(nullptr, true);
    // Three rounds of 20 ms in place of the normal limits, so the fake that does not end is given
    // up quickly.
    calclink::TheLimits().rounds = 3;
    calclink::TheLimits().roundMs = 20;
    calclink::TheLimits().listMs = 50;
    Write(calc + "FORMULA.DAT", "YO=10\n"); // what a half-done run might leave
    FakeJob::kills = 0;
    CMatchRequest r;
    CFormulaRec f;
    std::strcpy(f.m_Color.Dye[0], "KEEP");
    EXPECT_EQ(FirstMatch(p, r, f), calclink::kTimedOut);
    EXPECT_EQ(RecText(f.m_Color.Dye[0]), "KEEP");
    EXPECT_EQ(FakeJob::kills, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, app->GetText(2901));

    // Loading the product list gives up in the same way, under its own limit, and kills a second
    // job.
    EXPECT_FALSE(calclink::LoadCalculatorProducts(*app));
    EXPECT_EQ(FakeJob::kills, 2);
    // Marked as not loaded so that the call has to start the program.
    p->CalcInfoLoaded = 0;
    EXPECT_EQ(calclink::GetCalculatorProductInfo(*app, p), calclink::kTimedOut);
}

TEST_F(CalcLinkTest, RefusalsBeforeAnyRun)
{
    CProductRec* p = Loaded("INTMATT");
    CMatchRequest r;
    CFormulaRec f;
    // No MatchCalc anywhere.
    EXPECT_EQ(FirstMatch(p, r, f), -2);
    EXPECT_EQ(calclink::GetCalculatorProductInfo(*app, nullptr), -1);
    bool ran = false;
    // Set by the fake if it is ever started; the last line of the test checks that it was not.
    FakeProgram([&ran] { ran = true; });
    r.SizeIndex = 1; // the product has one size
    EXPECT_EQ(FirstMatch(p, r, f), -1);
    // The size is refused before any request file is written.
    EXPECT_FALSE(Exists(calc + "PEZ.DAT"));
    p->CalcInfoLoaded = 0;
    r.SizeIndex = 0;
    EXPECT_EQ(FirstMatch(p, r, f), -1);
    p->CalcInfoLoaded = 1;

    // Corrections whose match data is not a calculator's.
    SPECTRE* s = Spectre31(sample.data());
    double lab[3] = {};
    struct Case {
        const char* data;
        int rc;
    } cases[] = {{"", -17}, {"1;0;0;1;7;400;700;10;", -18}, {"1;0;0;0;400;700;0;", -18}, {"3;", -18}};
    for (const Case& c : cases) {
        asked.clear();
        f.m_strMatchData = c.data;
        EXPECT_EQ(calclink::MatchWithCalculator(*app, 2, "0", "0", r, s, lab, p, f), c.rc) << c.data;
        // Only -18 comes with a message. Empty match data is refused with -17 and nothing is
        // shown.
        EXPECT_EQ(asked.size(), c.rc == -18 ? 1u : 0u);
    }
    SpectreFree(&s);
    EXPECT_FALSE(ran);
}

TEST_F(CalcLinkTest, SimulatedMatcher)
{
    CProductRec* p = Product("INTMATT");
    CMatchRequest r;
    CFormulaRec f;
    double lab[3] = {70, 10, 20};
    // Mode 0 fills in the product's sizes, bases and colorants, which the matches in mode 1 below
    // then use.
    ASSERT_EQ(calclink::MatchSimulated(*app, 0, r, lab, p, f), 0);
    EXPECT_EQ(p->CalcSizeCount, 5);
    EXPECT_EQ(p->CalcSizes[1], 2500u);
    EXPECT_EQ(p->CalcSizeUnit, "L");
    EXPECT_EQ(p->CalcBaseCount, 4); // P, M, D, C from the BASES.DAT list
    EXPECT_EQ(p->CalcBases[0], "P");
    EXPECT_EQ(p->CalcColorantCount, app->CountColorantsOfGroup(p->m_nGroup));

    calclink::SeedRandom(7);
    r.SizeIndex = 1;
    ASSERT_EQ(calclink::MatchSimulated(*app, 1, r, lab, p, f), 0);
    // A set drops duplicates, so a size of 4 proves that no colorant was drawn twice.
    std::set<std::string> codes;
    for (int i = 0; i < 4; ++i) {
        codes.insert(RecText(f.m_Color.Dye[i]));
        EXPECT_GE(f.m_Color.Quantity[i], 1u);
        EXPECT_LE(f.m_Color.Quantity[i], 101u);
    }
    EXPECT_EQ(codes.size(), 4u);
    EXPECT_EQ(f.m_strPack, "2.5 L");
    EXPECT_EQ(RecText(f.m_Color.Base), "P");
    EXPECT_NE(f.m_strNote.find("RANDOM GENERATED"), std::string::npos);

    // Fewer than four colorants: as many as there are.
    p->CalcColorantCount = 2;
    ASSERT_EQ(calclink::MatchSimulated(*app, 1, r, lab, p, f), 0);
    EXPECT_FALSE(IsBlank(f.m_Color.Dye[1]));
    EXPECT_TRUE(IsBlank(f.m_Color.Dye[2]));
    // The product has five sizes, so index 7 is out of range.
    r.SizeIndex = 7;
    EXPECT_EQ(calclink::MatchSimulated(*app, 1, r, lab, p, f), -1);
    EXPECT_EQ(calclink::MatchSimulated(*app, 0, r, lab, nullptr, f), -1);
}

TEST_F(CalcLinkTest, InstalledIntoTheSeam)
{
    // The configuration page's partner import goes through the seam too:
    // nothing is taken in before the links are installed.
    const std::string partner = work + "PARTNER/";
    fs::create_directories(partner);
    Write(partner + "EXPORT.TXT", "PRODOTTO=INTMATT;;;;\r\nCOLORANTI=YO\r\nP-1;P;1;;50;1;1;YO;5\r\n");
    EXPECT_FALSE(ImportPartnerExport(partner));
    EXPECT_TRUE(Exists(partner + "EXPORT.TXT"));
    InstallMatchLinks(*app);
    EXPECT_TRUE(ImportPartnerExport(partner));
    EXPECT_FALSE(Exists(partner + "EXPORT.TXT"));
    CProductRec* p = Product("INTMATT");
    // The link's own refusal arrives, which shows that the call went through the seam.
    EXPECT_EQ(GetCalculatorProductInfo(*p), -2); // no program in the folder
    CFormulaRec f;
    EXPECT_EQ(MatchSimulated(0, *p, f), 0);
    EXPECT_TRUE(app->m_Hooks.loadCalcProducts != nullptr);
    // The links are shared by the whole process; left in place, they would still refer to this
    // test's app in later tests.
    TheMatchLinks() = MatchLinks();
}

TEST_F(CalcLinkTest, ProgressAndCurvesReachTheMeasuringDialog)
{
    CProductRec* p = Loaded("INTMATT");
    const std::string dir = calc;
    // The fake writes each stage once the link has shown the one before, so
    // that every stage is seen however slowly either side runs.
    std::atomic<int> shown{0};
    auto after = [&shown](int what) {
        // The wait is bounded, so a stage that is not shown ends in a failed comparison and not in
        // a hang.
        plat::test::WaitFor([&] { return shown >= what; }, 30000);
    };
    FakeProgram([dir, after] {
        std::ofstream(dir + "TOTPERM.DAT") << "PERMUTAZIONI=120\n";
        after(1);
        std::ofstream(dir + "ACTPERM.DAT") << "ACTPERM=60\nSPETTRO TEORICO=50;51;52\n";
        after(2);
        std::ofstream(dir + "FORMULA.DAT") << "BASE USATA=0,BASE P\nYO=192\n";
    });
    calclink::TheLimits().roundMs = 20;
    std::vector<std::string> calls;
    int plainDepth = 0;
    // Counts openings less closings; 0 at the end means each opening was matched by a closing.
    app->m_Hooks.plainWait = [&](bool open) { plainDepth += open ? 1 : -1; };
    app->m_Hooks.measureWait = [&](int what, int value, const SPECTRE* s) {
        if (what == 0)
            shown = std::max(shown.load(), 1); // the count of permutations
        else if (what == 5)
            shown = 2; // the theoretical curve
        std::string c = std::to_string(what) + ":" + std::to_string(value);
        if (s)
            c += ":" + std::to_string(s->first) + "-" + std::to_string(s->last);
        // How often a stage is reported depends on timing, so only the first of equal calls is
        // kept and the list can be compared exactly.
        if (std::find(calls.begin(), calls.end(), c) == calls.end())
            calls.push_back(c);
        if (what == 0) {
            EXPECT_EQ(plainDepth, 0); // the plain dialog gives way
        }
    };
    CMatchRequest r;
    // Index 1 is YO, so ACTCOL.DAT holds "1" and then the end mark -1.
    r.Colorants[1] = 1;
    CFormulaRec f;
    ASSERT_EQ(FirstMatch(p, r, f), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"0:120", "4:0:400-700", "2:60", "5:0:400-700", "3:0"}));
    EXPECT_EQ(plainDepth, 0);
    EXPECT_EQ(Read(calc + "ACTCOL.DAT"), "ACTUALCOLORS=1,-1,");
    EXPECT_EQ(RecText(f.m_Color.Dye[0]), "YO");
    // FORMULA.DAT says 192 and the unit divisor is 192, so the amount is one whole unit, held as
    // 100.
    EXPECT_EQ(f.m_Color.Quantity[0], 100u);
    EXPECT_EQ(RecText(f.m_Color.Base), "P");
}
