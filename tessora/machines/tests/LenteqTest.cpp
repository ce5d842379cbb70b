// The LENTEQ driver against its stand-in HLD (sim/hld), a real process in
// a temporary folder: the command files, the busy-file hand-over,
// RESULTS.DAT, cancel before and after the hand-over.
#include "tessora/machines/tests/ExchangeTestEnv.h"

#include "tessora/machines/DispLenteq.h"
#include "tessora/machines/LenteqFiles.h"
#include "tessora/machines/MachineFactory.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"

#include "platform/busyfile.h"
#include "platform/prompt.h"

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every formula here carries a base quantity of 2500, which is where the "2.5 L" and 2500 of the
// @CAN line and the 2500 in the log come from.
COLORREC Formula(std::vector<std::pair<const char*, DWORD>> lines)
{
    return ExchangeFormula(2500, lines);
}

class Lenteq : public ExchangeEnv<CDispLenteq> {
protected:
    // The driver is created last, once the program, TESSORA.INI and the machine table are in
    // place. Six canisters are configured; K5 and K6 start at 1;1;1 so that a test can see them
    // change to 0.
    void SetUp() override
    {
        MachineEnv::SetUp();
        // A fatal assertion inside the helper only leaves the helper; this wrapper ends SetUp as
        // well, so no driver is built without its program.
        ASSERT_NO_FATAL_FAILURE(LinkStandIn("hld", {"hld/FLINK"}, "HLD", "HLD"));
        dir.Write("TESSORA.INI", "[LENTEQ]\nPath=" + dir / "hld/" + "\nModule=" + program + "\n");
        Machines("[Machine 0]\r\nCod=LENTEQ\r\nCanisters=6\r\n1=K1;2000;200;1500\r\n2=K2;2000;200;1500\r\n"
                 "3=K3;2000;200;1500\r\n4=K4;2000;200;1500\r\n5=K5;1;1;1\r\n6=K6;1;1;1\r\n");
        RecordCancelWait();
        CreateDriver("LENTEQ", 6);
    }
    // The newest command as one string, its lines joined by " | " and without @RUN and @END.
    // Before the first command it is empty, so a comparison fails instead of back() being called
    // on an empty vector.
    std::string Last()
    {
        auto r = Received();
        return r.empty() ? std::string() : r.back();
    }
};

} // namespace

TEST(LenteqFile, CommandAndDispenseLines)
{
    // @RUN and @END frame the commands, and each line ends in CR LF.
    EXPECT_EQ(lenteq::CommandFile({"@EXT RESET"}), "@RUN\r\n@EXT RESET\r\n@END\r\n");
    lenteq::DispenseInput in;
    in.base = "B1";
    in.baseQuantity = 2500;
    in.unitText = "L";
    in.items = {{"K1", 100}, {"K2", 30}};
    lenteq::Lines l = lenteq::DispenseLines(in);
    // No unit was set in the input, so @UNT shows the default 31.2 192. The can text is the
    // quantity in thousands with the unit text: 2500 / 1000 gives "2.5 L". An empty product still
    // sends its quotes.
    EXPECT_EQ(l.lines, (std::vector<std::string>{"@WGH 0", "@UNT 31.2 192", "@LQT 1", "@PRD \"\"", "@BAS \"B1\"",
                                                 "@CAN \"2.5 L\" 2500", "@CNT K1 100 K2 30"}));
    in.product = "Wall \"matt\"";
    // Quotes inside a quoted field would end it early, so each becomes a space: two spaces after
    // Wall, one after matt.
    EXPECT_EQ(lenteq::DispenseLines(in).lines[3], "@PRD \"Wall  matt \"");
    // Codes stand unquoted in @CNT, where a space, a quote or a line break would change how the
    // line is read. Such a code is not altered but refused, and `refused` names it.
    for (const char* bad : {"K 1", "K\"1", "K\n1"}) {
        in.items = {{bad, 1}};
        EXPECT_EQ(lenteq::DispenseLines(in).refused, bad);
    }
    std::vector<std::string> lines;
    std::string why;
    EXPECT_TRUE(lenteq::ParseCommand("@RUN\r\n@EXT RESET\r\n@END\r\n", lines, why));
    // Without the closing @END the text counts as incomplete and is not accepted.
    EXPECT_FALSE(lenteq::ParseCommand("@RUN\r\n@EXT RESET\r\n", lines, why));
}

TEST_F(Lenteq, TheWholeRoadAgainstTheProgram)
{
    // The program knows 4 canisters while the driver is configured for 6; ReadMachineInfo at the
    // end depends on that difference.
    Sim("Canisters=4\n");
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->Open(), 0);
    EXPECT_EQ(m->m_strVersion, "[1.2.3]");
    ASSERT_GT(m->StartedPid(), 0);

    COLORREC rec = Formula({{"K1", 100}, {"K2", 30}});
    CProductRec product;
    product.m_strCode = "INT";
    product.m_strDescr = "Wall";
    // Unit 1 over fraction 10 makes one unit 0.1, and the product's pair replaces the default in
    // @UNT.
    product.m_dUnit = 1;
    product.m_dFraction = 10;
    ASSERT_EQ(m->Dispense(&rec, &product, nullptr), 0);
    // @PRD carries the product's description, whereas the log below uses its code.
    EXPECT_EQ(Last(),
              "@WGH 0 | @UNT 1 10 | @LQT 1 | @PRD \"Wall\" | @BAS \"B1\" | @CAN \"2.5 L\" 2500 | @CNT K1 100 K2 30");
    // A successful dispense clears the quantities in the caller's record; a failed one leaves
    // them, as the next test shows.
    EXPECT_EQ(rec.Quantity[0], 0u);
    // Colorants are logged in thousandths: 100 units of 0.1 are 10, logged as 10000, and 30 units
    // are 3, logged as 3000.
    EXPECT_EQ(Log(0), (std::vector<std::pair<std::string, DWORD>>{{"K1", 10000}, {"K2", 3000}}));
    EXPECT_EQ(Log(3), (std::vector<std::pair<std::string, DWORD>>{{"INT;B1", 2500}}));

    // The code is turned into its canister number, K4 being 4, and the level is sent in
    // thousandths: 1.25 becomes 1250.
    EXPECT_EQ(m->SetCanisterLevel("K4", 1.25), 0);
    EXPECT_EQ(Last(), "@EXT FILLCANISTER SET 4 1250");
    // PrepareFill counts canisters from 0, the command from 1.
    EXPECT_EQ(m->PrepareFill(0, nullptr), 0);
    EXPECT_EQ(Last(), "@EXT FILLCANISTER PREPARE 1");
    // A count equal to all six canisters, with no positions given, goes out as the single command
    // PURGE 0.
    EXPECT_EQ(m->Purge(6, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Last(), "@EXT PURGE 0");
    // One exchange per canister: every canister the caller lowers is purged.
    const int positions[] = {5, 7};
    size_t before = Received().size();
    EXPECT_EQ(m->Purge(2, positions, nullptr, nullptr), 0);
    auto r = Received();
    EXPECT_EQ(std::vector<std::string>(r.begin() + long(before), r.end()),
              (std::vector<std::string>{"@EXT PURGE 5", "@EXT PURGE 7"}));
    // Without positions the count has to lie within the machine's canisters: -1 and 7 are both
    // refused with 3.
    EXPECT_EQ(m->Purge(-1, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(m->Purge(7, nullptr, nullptr, nullptr), 3);

    // The program reports 4 canisters of 6: the last two read 0, codes kept.
    EXPECT_EQ(m->ReadMachineInfo(), 0);
    // K4 reads back the 1.25 set above. Levels are rewritten with three decimals and a closing
    // semicolon.
    EXPECT_EQ(Entry(0, 4), "K4;2000;200;1.250;");
    EXPECT_EQ(Entry(0, 1), "K1;2000;200;1500.000;");
    EXPECT_EQ(Entry(0, 6), "K6;0;0;0.000;");
}

TEST_F(Lenteq, RefusalsAndFailures)
{
    Sim("");
    {
        plat::ScriptedPrompts prompts({IDOK});
        ASSERT_EQ(m->Open(), 0);
        // A colorant without canister sends nothing.
        size_t before = Received().size();
        // An unknown code returns 1 and a null code 3, both before any exchange.
        EXPECT_EQ(m->SetCanisterLevel("K9", 1.0), 1);
        EXPECT_EQ(m->SetCanisterLevel(nullptr, 1.0), 3);
        EXPECT_EQ(Received().size(), before);
    }
    {
        // A program error is a failure, shown with its number.
        TearDown();
        // A fresh folder and driver, so that the program starts with Result=7 and the log is known
        // to be empty.
        SetUp();
        Sim("Result=7\n");
        plat::ScriptedPrompts prompts({IDOK});
        COLORREC rec = Formula({{"K1", 100}});
        // Dispense is called here without an Open before it.
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        EXPECT_TRUE(Saw(prompts, "Machine error 7: Lenteq High Level Driver"));
        // The quantity stays and nothing is logged, so the same record can be dispensed again.
        EXPECT_EQ(rec.Quantity[0], 100u);
        EXPECT_TRUE(Log(0).empty());
    }
}

TEST_F(Lenteq, CancelBeforeAndAfterTheHandOver)
{
    Sim("");
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->Open(), 0);
    const std::string flink = dir / "hld/FLINK/";

    // Busy (another holder): cancelled while waiting, nothing handed over.
    {
        // The test holds the busy file itself, so the driver has to wait for its turn until the
        // cancel.
        plat::BusyFileHold hold(flink + "BUSY.FLG");
        int polls = 0;
        // True from the sixth poll on, so the driver has really been waiting when it gives up.
        cancel = [&](const std::vector<std::string>&) { return ++polls > 5; };
        size_t before = Received().size();
        EXPECT_EQ(m->Reset(nullptr), 1);
        struct stat st {};
        // No command file may be left behind, or the program could still pick it up once the busy
        // file is free.
        EXPECT_NE(::stat((flink + "FLINK.DAT").c_str(), &st), 0);
        EXPECT_EQ(Received().size(), before);
        EXPECT_FALSE(Saw(prompts, "may still carry it out"));
    }
    // Taken but never answered: cancelled after the hand-over, said so.
    TearDown();
    SetUp();
    Sim("Hang=1\n");
    plat::ScriptedPrompts again({IDOK});
    m->m_strVersion = "[9.9.9]"; // no version question
    int polls = 0;
    // Polls count only once a second text is shown, that is after the hand-over, because && skips
    // the increment before that. The eleventh such poll cancels.
    cancel = [&](const std::vector<std::string>& shown) { return shown.size() >= 2 && ++polls > 10; };
    COLORREC rec = Formula({{"K1", 100}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    // Once the program has taken the command a cancel can't call it back, so the operator is
    // warned; the cancel before the hand-over must not show this text.
    EXPECT_TRUE(Saw(again, "may still carry it out"));
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_NE(texts.back().find("Dispensing..."), std::string::npos);
    EXPECT_TRUE(Log(0).empty());
}

TEST_F(Lenteq, AMissingProgramIsNotOpen)
{
    ::unlink((dir / ("hld/" + program)).c_str());
    plat::ScriptedPrompts prompts({IDOK});
    // The missing program gives 4, and Dispense below returns the same code instead of a
    // dispensing error.
    EXPECT_EQ(m->Open(), 4);
    EXPECT_TRUE(Saw(prompts, "Cannot find or create " + dir / ("hld/" + program)));
    COLORREC rec = Formula({{"K1", 100}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 4);
}
