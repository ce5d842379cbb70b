// The GECSLAVE driver against its stand-in (sim/gecslave) in a temporary
// folder: FORMULA.GEC byte for byte, the program's end, levels and the log.
#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/machines/DispGecSlave.h"
#include "tessora/machines/GecSlaveFiles.h"
#include "tessora/machines/MachineFactory.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"

#include "platform/prompt.h"
#include "platform/testing/WaitFor.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed columns, filled from the right: P, ten for the colour code, forty for the description, six
// for the colorant, eight for the amount, then N. "A12" therefore follows seven blanks.
const std::string kLine1 = "P" + std::string(7, ' ') + "A12" + std::string(40, ' ') + " BLU01   18750N";
// The base code ends in column 47 and its quantity takes the next eight.
const std::string kLine2 = std::string(46, ' ') + "W    1000";

COLORREC Example()
{
    COLORREC r{};
    SetRecText(r.Code, "A12");
    SetRecText(r.Base, "W");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = 1000;
    SetRecText(r.Dye[0], "BLU01");
    r.Quantity[0] = 125;
    return r;
}

// Fixture for a machine whose simulated program lies in the temporary folder gec. What the program
// got is read from its RECEIVED.LOG, what the driver booked from the machine file and the dispense
// log.
class GecSlave : public MachineEnv {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        ::mkdir((dir / "gec").c_str(), 0700);
        ASSERT_EQ(::symlink(TESSORA_SIM_DIR "/GECSLAVE", (dir / "gec/GECSLAVE").c_str()), 0);
        // Scaled works in milliseconds and WaitAsk in seconds, hence the division.
        Ini(plat::test::Scaled(60000) / 1000);
        Machines("[Machine 0]\r\nCod=GECSLAVE\r\nCanisters=3\r\n1=BLU01;2000;200;1500\r\n2=RED;2000;200;1500\r\n"
                 "3=NOTLISTED;2000;200;1500\r\n");
        // NOTLISTED is in a canister but stays out of this list, so a formula using it finds no
        // colorant record and no density.
        for (auto [code, density] : {std::pair{"BLU01", 1.5}, std::pair{"RED", 1.0}}) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            c->m_dDensity = density;
            app.m_Colorants.push_back(std::move(c));
        }
        m.reset(CreateMachine("GECSLAVE"));
        m->m_nMachine = 0;
        m->m_nCanisters = 3;
    }
    // How many seconds the program runs before the operator is asked whether
    // to keep waiting: short only where the program hangs on purpose, since
    // a slow machine must not have a working program abandoned.
    void Ini(int waitAsk)
    {
        // The / binds tighter than +, so the folder path is joined first and the rest is appended
        // to it.
        dir.Write("TESSORA.INI", "[GECSLAVE]\nPath=" + dir / "gec/" + "\nWaitAsk=" + std::to_string(waitAsk) + "\n");
    }
    std::string Received()
    {
        // The log exists only once the program has run, so a missing file reads as empty. The
        // failure cases use this to tell whether it was started.
        struct stat st {};
        return ::stat((dir / "gec/RECEIVED.LOG").c_str(), &st) == 0 ? dir.Read("gec/RECEIVED.LOG") : std::string();
    }
    std::vector<std::pair<std::string, DWORD>> Log(int type)
    {
        std::vector<DISPENSELOG_REC> out;
        app.ReadDispenseLog(out, type, 0, 0, 99999999);
        std::vector<std::pair<std::string, DWORD>> r;
        for (auto& x : out)
            r.emplace_back(x.Name(), x.quantity);
        return r;
    }
    // Looks through every prompt shown so far, so the order of the messages does not matter.
    bool Saw(const plat::ScriptedPrompts& p, const std::string& piece)
    {
        for (auto& a : p.Asked())
            if (a.text.find(piece) != std::string::npos)
                return true;
        return false;
    }
    std::unique_ptr<CMachine> m;
};

} // namespace

TEST(GecSlaveFile, ColumnsAndRefusals)
{
    gecslave::FormulaInput in;
    in.color = "A12";
    in.groups = {{"BLU01", 18750}};
    in.base = "W";
    in.baseQuantity = 1000;
    gecslave::FormulaFile f = gecslave::WriteFormula(in);
    EXPECT_EQ(f.bytes, kLine1 + "\r\n" + kLine2 + "\r\n");
    gecslave::FormulaInput back;
    std::string why;
    // Reading the written bytes back shows that writer and reader agree on the columns.
    ASSERT_TRUE(gecslave::ParseFormula(f.bytes, back, why)) << why;
    EXPECT_EQ(back.groups[0].amount, 18750);

    // The description is cut and cleaned; codes and numbers are refused.
    in.product = "Wall\npaint " + std::string(50, 'x');
    f = gecslave::WriteFormula(in);
    EXPECT_EQ(f.bytes.substr(11, 40), "Wall paint " + std::string(29, 'x'));
    struct Case {
        std::string color, code, base;
        long amount, quantity;
        std::string refused;
    };
    // Each case is one character too wide for its field, such as 11 for the colour's 10 or 48 for
    // the base's 47, except "K\r", which has a control character. The refused text is the
    // offending value, with the colorant code before a bad amount.
    const Case cases[] = {
        {"A1234567890", "K", "W", 1, 1, "A1234567890"},
        {"A", "BLUE001", "W", 1, 1, "BLUE001"},
        {"A", "K", "W", 123456789, 1, "K 123456789"},
        {"A", "K", "W", 1, 123456789, "123456789"},
        {"A", "K\r", "W", 1, 1, "K\r"},
        {"A", "K", std::string(48, 'B'), 1, 1, std::string(48, 'B')},
    };
    for (const Case& c : cases) {
        gecslave::FormulaInput x{c.color, "", {{c.code, c.amount}}, c.base, c.quantity};
        f = gecslave::WriteFormula(x);
        EXPECT_EQ(f.refused, c.refused);
        // A refusal gives no bytes at all, so no partly filled formula can reach the program.
        EXPECT_TRUE(f.bytes.empty());
    }
    // The base line is required, and a line with one character too many is not accepted either.
    EXPECT_FALSE(gecslave::ParseFormula(kLine1 + "\r\n", back, why));
    EXPECT_FALSE(gecslave::ParseFormula(kLine1 + "X\r\n" + kLine2 + "\r\n", back, why));
}

TEST_F(GecSlave, DispenseWritesTheFileRunsTheProgramAndLogs)
{
    // The single OK answers the question that comes before dispensing.
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    ASSERT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(dir.Read("gec/FORMULA.GEC"), kLine1 + "\r\n" + kLine2 + "\r\n");
    // Written by the simulated program from what it read in the file, so it shows that the file
    // was complete when the program started.
    EXPECT_EQ(Received(), "OK A12 BLU01=18750 base W 1000\n");
    EXPECT_EQ(Entry(0, 1), "BLU01;2000;200;1375");
    // 125 cc in thousandths.
    EXPECT_EQ(Log(0), (std::vector<std::pair<std::string, DWORD>>{{"BLU01", 125000}}));
    // The colour is logged under its code with the base quantity.
    EXPECT_EQ(Log(1), (std::vector<std::pair<std::string, DWORD>>{{"A12", 1000}}));
    EXPECT_FALSE(m->HasAgitation());
    EXPECT_EQ(m->Purge(1, nullptr, nullptr, nullptr), 3);
}

TEST_F(GecSlave, FailuresLeaveLevelsAndLogUntouched)
{
    struct Case {
        const char* what;
        std::string sim;
        std::vector<int> answers;
        const char* dye;
        const char* shown; // a piece of the last message
        bool ran;
        bool hangs = false;
    };
    // The order counts: the last two cases remove the program and then point to a folder that does
    // not exist, and neither is undone. New cases belong before them. The last one also shows that
    // writing the file comes before running the program, as its message is about the file although
    // the program is gone too.
    const Case cases[] = {
        {"operator cancels", "", {IDCANCEL}, "BLU01", "", false},
        {"non-zero exit", "Exit=3\n", {IDOK}, "BLU01", "ended with code 3", true},
        {"never ends", "Hang=3\n", {IDOK, IDNO}, "BLU01", "may still be running", true, true},
        {"colorant not in the list", "", {IDOK}, "NOTLISTED", "NOTLISTED", false},
        {"program missing", "", {IDOK}, "BLU01", "Can't run", false},
        {"folder missing", "", {IDOK}, "BLU01", "Can't create FORMULA.GEC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("gec/SIM.INI", "[Sim]\n" + c.sim);
        ::unlink((dir / "gec/RECEIVED.LOG").c_str());
        // A limit of one second brings up the waiting question soon; the IDNO in that case ends
        // the wait. The program has already logged the formula by then, so it counts as run.
        Ini(c.hangs ? 1 : plat::test::Scaled(60000) / 1000);
        if (std::string(c.what) == "program missing")
            ::unlink((dir / "gec/GECSLAVE").c_str());
        // Replaces the settings just written by Ini, so it has to come after that call.
        if (std::string(c.what) == "folder missing")
            dir.Write("TESSORA.INI", "[GECSLAVE]\nPath=" + dir / "nowhere/" + "\n");
        plat::ScriptedPrompts prompts(c.answers);
        COLORREC rec = Example();
        SetRecText(rec.Dye[0], c.dye);
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        if (*c.shown) {
            EXPECT_TRUE(Saw(prompts, c.shown));
        }
        EXPECT_EQ(!Received().empty(), c.ran);
        // Both canisters are checked because the colorant used differs from case to case.
        EXPECT_EQ(Entry(0, 1), "BLU01;2000;200;1500");
        EXPECT_EQ(Entry(0, 3), "NOTLISTED;2000;200;1500");
        EXPECT_TRUE(Log(0).empty());
        EXPECT_TRUE(Log(1).empty());
    }
}

TEST_F(GecSlave, DebugDispensesWithoutFileOrProgram)
{
    dir.Write("TESSORA.CFG", "[Options]\nDebug=1\n");
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    ASSERT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    struct stat st {};
    // In Debug neither the formula file nor the program's log may appear, yet the level falls by
    // the same 125 as in a real run.
    EXPECT_NE(::stat((dir / "gec/FORMULA.GEC").c_str(), &st), 0);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(Entry(0, 1), "BLU01;2000;200;1375");
}
