// The outside matching program link against its stand-in (TAVOED, TAVOIN
// in the hand-off folder), and the simulated correction.
#include "tessora/measure/tests/MatchTestEnv.h"

#include "tessora/core/FormulaRec.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"
#include "tessora/measure/MatchExternal.h"
#include "tessora/core/Spectre.h"

#include "platform/process.h"
#include "platform/testing/WaitFor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class ExternalLinkTest : public MatchTestEnv {
protected:
    void SetUp() override
    {
        MatchTestEnv::SetUp();
        folder = work + "TINTAVO/";
        LinkProgram("TAVOED", folder);
        LinkProgram("TAVOIN", folder);
        sample = CardSpectre(0);
    }
    // Builds a new spectre from the sample for each call and frees it afterwards, so a test can
    // run several matches in a row. The return code is passed on as it came: 0, 99 and -1 are told
    // apart by the tests.
    int Run(int mode, CProductRec* p, CFormulaRec& f, const std::string& text, const std::string& name = "Sample")
    {
        SPECTRE* s = Spectre31(sample.data());
        double lab[3] = {90, 1, 5};
        int rc = matchext::MatchWithExternalProgram(*app, mode, text, name, s, lab, p, f);
        SpectreFree(&s);
        return rc;
    }
    void Sim(const std::string& settings) { Write(folder + "TINTAVO.INI", "[Sim]\r\n" + settings); }
    std::string folder;
    std::vector<double> sample;
};

} // namespace

TEST_F(ExternalLinkTest, ProgramAndModeByGroup)
{
    CProductRec* p = Product("INTMATT");
    struct Case {
        int group, mode;
        const char* line;
    } cases[] = {{0, 1, "TAVOED 2;0"}, {0, 2, "TAVOED 2;1"}, {3, 1, "TAVOIN 3;0"}, {3, 2, "TAVOIN 3;1"}};
    std::string expected;
    for (const Case& c : cases) {
        p->m_nGroup = c.group;
        CFormulaRec f;
        // A first match (mode 1) passes only the leading number, a correction (mode 2) the whole
        // record with its semicolons.
        EXPECT_EQ(Run(c.mode, p, f, c.mode == 1 ? "0" : "0;Sample;0;123;50;"), 0);
        expected += std::string(c.line) + "\n";
    }
    // The log gains a line per run, so the expected text follows the order of the cases.
    EXPECT_EQ(Read(folder + "RUNS.LOG"), expected);
    // Only the first 11 characters are checked, "0;Sample;1;": the rest is taken from the file
    // itself. The third field went in as 0 and must come out as 1.
    EXPECT_EQ(Read(folder + "OLVARO.IND"), "0;Sample;1;" + Read(folder + "OLVARO.IND").substr(11));
}

TEST_F(ExternalLinkTest, HandOffFilesAndFirstMatch)
{
    CProductRec* p = Product("INTMATT");
    p->m_nGroup = 0;
    CFormulaRec f;
    // An empty sample name is handed over as "?", never as an empty file.
    ASSERT_EQ(Run(1, p, f, "0", ""), 0);
    EXPECT_EQ(Read(folder + "CAMPFILE.DAT"), "?");
    EXPECT_EQ(Read(folder + "SFM.DAT").size(), 66u);
    EXPECT_EQ(f.m_nAlgorithm, 4);
    EXPECT_EQ(RecText(f.m_Color.Base), "P");    // the base line
    EXPECT_EQ(RecText(f.m_Color.Dye[0]), "YO"); // card 1001: YO 0.5 cc a litre
    // Amounts are in hundredths of a cc here: 0.5 cc x 100 = 50.
    EXPECT_EQ(f.m_Color.Quantity[0], 50u);
    EXPECT_EQ(f.m_Color.BaseQuantity, 1000u);
    EXPECT_EQ(f.m_strPack, "1 L");
    EXPECT_EQ(f.m_strMatchData.substr(0, 2), "0;");
    EXPECT_EQ(f.m_strNote.substr(0, app->GetText(191).size() + 1), app->GetText(191) + "=");

    // A name of 40 characters is cut to 30 in the hand-off file.
    Run(1, p, f, "0", std::string(40, 'N'));
    EXPECT_EQ(Read(folder + "CAMPFILE.DAT"), std::string(30, 'N'));
}

TEST_F(ExternalLinkTest, PackNearestTheBatch)
{
    CProductRec* p = Product("INTMATT"); // packs 1, 2.5, 5, 10, 14
    // A batch of 2400 lies 100 from the 2.5 L pack and 1400 from the 1 L one, so 2.5 L is chosen.
    Sim("Size=2400\r\n");
    CFormulaRec f;
    ASSERT_EQ(Run(1, p, f, "0"), 0);
    EXPECT_EQ(f.m_Color.BaseQuantity, 2500u);
    EXPECT_EQ(f.m_strPack, "2.5 L");
    EXPECT_EQ(f.m_Color.Quantity[0], 120u); // 500 x 2.4 / 1000 x 100: amounts are for the batch
}

TEST_F(ExternalLinkTest, CorrectionAddsToTheFormula)
{
    CProductRec* p = Product("INTMATT");
    CFormulaRec f;
    std::strcpy(f.m_Color.Dye[0], "yo");
    // "yo" must be found by "YO" whatever the case: 40 + 5 = 45. BK is new and takes the next free
    // place with 5, and the unknown name takes none.
    f.m_Color.Quantity[0] = 40;
    f.m_dUnit = 1;
    f.m_dFraction = 100;
    Write(folder + "CORRECT.DAT", "YO\nBK\nNOTACOLORANT\n");
    ASSERT_EQ(Run(2, p, f, " 17 ;Sample;0;ignored"), 0);
    EXPECT_EQ(Read(folder + "OLVARO.IND"), "17;Sample;1;" + Read(folder + "OLVARO.IND").substr(12));
    EXPECT_EQ(f.m_Color.Quantity[0], 45u);
    EXPECT_EQ(RecText(f.m_Color.Dye[1]), "BK");
    EXPECT_EQ(f.m_Color.Quantity[1], 5u);
    EXPECT_TRUE(IsBlank(f.m_Color.Dye[2]));
    EXPECT_TRUE(IsBlank(f.m_Color.Base));
}

TEST_F(ExternalLinkTest, NoAnswerMalformedAndEscape)
{
    CProductRec* p = Product("INTMATT");
    CFormulaRec f;
    Sim("NoAnswer=1\r\n");
    EXPECT_EQ(Run(1, p, f, "0"), 99);
    Sim("Malformed=1\r\n");
    // A malformed answer still returns 0, so a caller has to look at IsEmpty as well as at the
    // return code.
    EXPECT_EQ(Run(1, p, f, "0"), 0);
    EXPECT_TRUE(f.IsEmpty());

    // Esc, pressed while the program runs, ends the wait and the program:
    // once it has ended, its late answer can no longer come.
    Sim("Delay=" + std::to_string(plat::test::Scaled(5000)) + "\r\n");
    const std::string pidFile = folder + "TINTAVO.PID";
    // A file left by an earlier run would trigger Esc before this program has started.
    std::remove(pidFile.c_str());
    matchext::SetEscapeCheck([this, pidFile] { return Exists(pidFile); });
    CFormulaRec g;
    EXPECT_EQ(Run(1, p, g, "0"), 99);
    // atol gives 0 for text that is no number, and the assertion stops the test before such a pid
    // is waited for.
    const long pid = std::atol(Read(pidFile).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(plat::test::WaitFor([pid] { return !plat::IsPidRunning(pid); }));
    EXPECT_FALSE(Exists(folder + "OLVARO.DAT"));
}

TEST_F(ExternalLinkTest, Failures)
{
    CProductRec* p = Product("INTMATT");
    CFormulaRec f;
    SPECTRE* narrow = nullptr;
    SpectreAlloc(&narrow, 420, 680, 10);
    double lab[3] = {};
    // A spectre of 420 to 680 is refused with -1, the code a program that won't start gives too;
    // only the box tells them apart.
    EXPECT_EQ(matchext::MatchWithExternalProgram(*app, 1, "0", "x", narrow, lab, p, f), -1);
    SpectreFree(&narrow);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text, "Invalid spectre");
    WriteProfileString("Merin", "Group1", "NOSUCHPROGRAM.EXE 3;0", app->m_strIniFile);
    EXPECT_EQ(Run(1, p, f, "0"), -1);
    EXPECT_EQ(asked.back().text, "Can't run Tintavo");
}

TEST_F(ExternalLinkTest, SimulatedCorrection)
{
    CFormulaRec f;
    std::strcpy(f.m_Color.Dye[0], "YO");
    std::strcpy(f.m_Color.Dye[2], "BK");
    f.m_Color.Quantity[0] = 10;
    matchext::SimulateCorrection(*app, f);
    EXPECT_GE(f.m_Color.Quantity[0], 10u);
    EXPECT_LE(f.m_Color.Quantity[0], 110u);
    // The empty place between the two colorants must get no amount.
    EXPECT_EQ(f.m_Color.Quantity[1], 0u);
}
