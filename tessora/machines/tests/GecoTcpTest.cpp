// The GECOTCP driver: its link code alone (frames, stream cutting, answers,
// the formula file), then against the dosing server stand-in on loopback,
// in-process and once started as the program the driver runs.
#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/machines/DispGecoTcp.h"
#include "tessora/machines/GecoProtocol.h"
#include "tessora/machines/MachineFactory.h"

#include "sim/gecodosa/GecoDosaSim.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"

#include "platform/prompt.h"
#include "platform/socketowner.h"
#include "platform/systemname.h"
#include "platform/testing/WaitFor.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Log = std::vector<std::pair<std::string, DWORD>>;

TEST(GecoProtocol, FramesAndChecksums)
{
    // A frame is sender 02, a two-digit sequence number, a two-digit code, the data and "@" with a
    // checksum. The character values of "020718@" add up to 370, which is 0x172, and the low byte
    // gives "72".
    EXPECT_EQ(geco::Frame(18, 7, ""), "020718@72");
    EXPECT_EQ(geco::Frame(0, 3, ""), "020300@65");
    // The checksum covers the header, the data and the "@" itself. The data "03" stands between
    // the code and the "@".
    EXPECT_EQ(geco::Frame(6, 12, "03"), "02120603@" + geco::Checksum("02120603@"));
    EXPECT_EQ(geco::Checksum(""), "00");

    geco::Message m;
    ASSERT_TRUE(geco::ParseMessage("011219 (0)(RED,15) @A1", m));
    EXPECT_EQ(m.sender, 1);
    EXPECT_EQ(m.seq, 12);
    EXPECT_EQ(m.code, 19);
    EXPECT_TRUE(m.hasAt);
    EXPECT_EQ(m.data, "(0)(RED,15)");
    EXPECT_FALSE(geco::ParseMessage("010700", m)); // six characters
    EXPECT_FALSE(geco::ParseMessage("01x700@00", m));
    // Seven characters are the shortest text that parses here: six header digits and one character
    // more. The "@" may be missing, and hasAt tells the caller so.
    ASSERT_TRUE(geco::ParseMessage("0107000", m));
    EXPECT_FALSE(m.hasAt);

    for (auto [code, ack, name] : {std::tuple{0, true, "ACK"},
                                   {99, true, "NACK"},
                                   {98, true, "BUSY"},
                                   {93, true, "UNK"},
                                   {89, false, ""},
                                   {19, false, ""}}) {
        EXPECT_EQ(geco::IsAckCode(code), ack) << code;
        if (ack) {
            EXPECT_STREQ(geco::AckName(code), name);
        }
    }
    // The number has two digits in the frame, so after 99 it goes back to 1 and not to 0. Reset
    // has the same effect at any point.
    geco::Sequence s;
    for (int i = 1; i <= 99; ++i)
        EXPECT_EQ(s.Next(), i);
    EXPECT_EQ(s.Next(), 1);
    s.Reset();
    EXPECT_EQ(s.Next(), 1);
    // A negative wait becomes the longest one, 3600000, and anything above that is cut down to it.
    // Zero stays zero, so it remains a way to ask for no waiting.
    for (auto [in, out] : {std::pair{-1L, 3600000}, {0L, 0}, {20000L, 20000}, {3600001L, 3600000}})
        EXPECT_EQ(geco::ClampWait(in), out);
}

TEST(GecoProtocol, TheStreamIsCutIntoMessages)
{
    geco::Framer f;
    // Split across pieces, and two in one piece.
    EXPECT_TRUE(f.Feed("010300@").empty());
    // With "010300@6" in the buffer one checksum digit is still missing, so nothing may come out
    // yet.
    EXPECT_EQ(f.Feed("6"), std::vector<std::string>{});
    // The leading "4" completes the first message. The other two are cut two characters after
    // their "@", and nothing is left over.
    EXPECT_EQ(f.Feed("4011906(0)@C5010400@65"), (std::vector<std::string>{"010300@64", "011906(0)@C5", "010400@65"}));
    EXPECT_TRUE(f.Rest().empty());
    // No end within the limit: thrown away, and the next message still reads.
    std::vector<std::string> dropped;
    // One character more than kMaxMessage without an end is handed over as a single dropped piece.
    // The buffer has to be empty afterwards, or the x's would be glued to the front of the next
    // message.
    EXPECT_TRUE(f.Feed(std::string(geco::kMaxMessage + 1, 'x'), &dropped).empty());
    EXPECT_EQ(dropped.size(), 1u);
    EXPECT_EQ(f.Feed("010500@66"), std::vector<std::string>{"010500@66"});
    // A server that closes mid-message leaves the piece behind.
    f.Feed("0106");
    EXPECT_EQ(f.Rest(), "0106");
}

TEST(GecoProtocol, Answers)
{
    // The fields go by position: the code is the second, and level, capacity and reserve are the
    // sixth to eighth. The text has them in units a thousand times larger than the struct, so 1.5
    // becomes 1500. Fields that are missing read as zero or empty.
    geco::CanisterAnswer c = geco::ParseCanister("(01,RED,x,y,z,1.5,2,0.25)");
    EXPECT_EQ(c.code, "RED");
    EXPECT_DOUBLE_EQ(c.level, 1500);
    EXPECT_DOUBLE_EQ(c.capacity, 2000);
    EXPECT_DOUBLE_EQ(c.reserve, 250);
    c = geco::ParseCanister("(01,RED)");
    EXPECT_EQ(c.code, "RED");
    EXPECT_EQ(c.level, 0);
    EXPECT_EQ(geco::ParseCanister("").code, "");
    // CanisterData has to undo that factor: 1200 goes out as a thousandth of itself and must come
    // back as 1200.
    geco::CanisterAnswer back = geco::ParseCanister(geco::CanisterData(3, {"BLU", 1200, 2000, 200}));
    EXPECT_EQ(back.code, "BLU");
    EXPECT_DOUBLE_EQ(back.level, 1200);

    struct Case {
        const char* data;
        bool hasResult;
        int result;
        size_t left;
    };
    // Two of the three groups in the fifth case count, although some of their fields are empty.
    // The last case has seven groups and keeps five. When the first group is not a number there is
    // no result, and the groups after it are not taken either.
    for (const Case& k : {Case{"(0)(RED,15)", true, 0, 1}, Case{"(3)", true, 3, 0}, Case{"", false, 0, 0},
                          Case{"(x)(RED,1)", false, 0, 0}, Case{"(0)(RED,,)(,5)(BLU,2,9)", true, 0, 2},
                          Case{"(0)(A,1)(B,1)(C,1)(D,1)(E,1)(F,1)(G,1)", true, 0, 5}}) {
        // Without a readable result the value is still 0, the same as success, so a caller must
        // look at hasResult first.
        geco::DispenseAnswer a = geco::ParseDispense(k.data);
        EXPECT_EQ(a.hasResult, k.hasResult) << k.data;
        EXPECT_EQ(a.result, k.result) << k.data;
        EXPECT_EQ(a.left.size(), k.left) << k.data;
    }
    geco::DispenseAnswer a = geco::ParseDispense("(0)(RED,15)(BLU,2,9)");
    EXPECT_EQ(a.left[0].code, "RED");
    EXPECT_EQ(a.left[0].amount, 15);
    // The amount is the second field of a group: (BLU,2,9) leaves 2, and the 9 is not used for it.
    EXPECT_EQ(a.left[1].amount, 2);
}

TEST(GecoProtocol, FormulaFile)
{
    // The line breaks inside system and brand would start new lines in the file, and the brand
    // could then open a section of its own. Each CR or LF becomes one space, which is why "Wall"
    // and "paint" end up two spaces apart.
    geco::FormulaInput in;
    in.system = "Wall\r\npaint";
    in.brand = "Sky\n[FORMULA]\nCode=X";
    in.code = "A12";
    in.description = "";
    in.rgb = 0x00FF8000;
    in.baseQuantity = 1000;
    in.unit = "L";
    in.cans = 2;
    in.colorantShare = 0.1;
    // The second component, named NONE with quantity 0, must not be written, and NumComponents has
    // to agree with the sections that follow, so it is 1.
    in.components = {{"RED", "Red", 0xFF, 192, 100}, {"NONE", "x", 0, 192, 0}};
    const std::string text = geco::WriteFormula(in);
    // Sizes are written in thousandths of the input: 1000 gives CanSize=1. The colorant share of
    // 0.1 is taken off the base, which leaves BaseQuantity=0.9. A component's fraction goes in
    // brackets as its unit, and its quantity is written unchanged.
    EXPECT_EQ(text, "[FORMULA]\nNumComponents=1\nNumBases=1\nSystem=Wall  paint\nBrand=Sky [FORMULA] Code=X\n"
                    "Code=A12\nVersion=0\nDescription=?\nRGBCode=FF8000\nCanSize=1\nCanSizeMax=1.2\n"
                    "CanSizeUnit=L\nCanNumber=2\n[BASE]\nBaseCode=BASE\nDescription=Base\nRGBCode=00\n"
                    "BaseEnabled=false\nBaseUnit=L\nBaseQuantity=0.9\n[COMPONENT]\nComponentCode=RED\n"
                    "Description=Red\nRGBCode=FF\nComponentEnabled=true\nComponentUnit=[192]\n"
                    "ComponentQuantity=100\n");
    geco::FormulaInput back;
    ASSERT_TRUE(geco::ReadFormula(text, back));
    EXPECT_EQ(back.code, "A12");
    EXPECT_EQ(back.cans, 2);
    ASSERT_EQ(back.components.size(), 1u);
    EXPECT_EQ(back.components[0].quantity, 100);
    EXPECT_DOUBLE_EQ(back.components[0].fraction, 192);
    // A key with no section header above it is not a formula, so the reader returns false.
    EXPECT_FALSE(geco::ReadFormula("Code=1\n", back));
}

// "?" stands for a value that is blank by the program's one rule (no letter,
// digit or byte 0x80 and above): a base named "-" is no base; any letter or
// digit is kept as written.
TEST(GecoProtocol, BlankValuesAreWrittenAsAQuestionMark)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "?"}, {"  ", "?"}, {"-", "?"}, {"..", "?"}, {"*", "?"}, {"-1", "-1"}, {"W-", "W-"}, {"\xE9", "\xE9"},
    };
    for (const auto& [base, written] : cases) {
        SCOPED_TRACE(base);
        geco::FormulaInput in;
        in.system = in.brand = in.code = "X";
        in.description = base;
        const std::string text = geco::WriteFormula(in);
        // The piece looked for starts at Version=0 because the base section has a Description line
        // too. Without that anchor the wrong one could match.
        EXPECT_NE(text.find("\nVersion=0\nDescription=" + written + "\n"), std::string::npos) << text;
    }
}

// A successful dispense sets the quantities of the record to zero, so tests that dispense again
// take a fresh copy from here.
COLORREC Example()
{
    COLORREC r{};
    SetRecText(r.Code, "A12");
    SetRecText(r.Name, "Sky");
    SetRecText(r.Base, "W");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = 1000;
    SetRecText(r.Dye[0], "RED");
    r.Quantity[0] = 100;
    SetRecText(r.Dye[1], "BLU");
    r.Quantity[1] = 50;
    return r;
}

class GecoTcp : public MachineEnv {
protected:
    // These bounds go into TESSORA.INI when Ini runs. A test that wants others must set them
    // before StartSim or Ini is called.
    int kRx = plat::test::Scaled(1500);
    int kRxLong = plat::test::Scaled(2500);
    void SetUp() override
    {
        MachineEnv::SetUp();
        ::mkdir((dir / "geco").c_str(), 0700);
        // The driver looks for a running server by this name, and the name is visible to the whole
        // system. Process id and test name keep tests that run at the same time from finding each
        // other's server. It must be set before Sim, which writes it into the server's settings.
        caption = "GeCoTest " + std::to_string(getpid()) + " " +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Sim("");
        // Canister 3 holds OLD, which the server's table in Sim does not have. Tests use it to see
        // what happens to a canister the server does not know. The last field of a key is the
        // level, 0 here until the server is asked.
        Machines("[Machine 0]\r\nCod=GECOTCP\r\nUnit=1\r\nFraction=10\r\nCanisters=3\r\n1=RED;2000;200;0\r\n"
                 "2=BLU;2000;200;0\r\n3=OLD;1;1;1\r\n");
    }
    void TearDown() override
    {
        // The machine is closed while its server still runs, so that Close finds the other end
        // alive. A test may have reset either one already, and both resets accept that.
        if (m)
            m->Close(nullptr);
        m.reset();
        sim.reset();
        // The server program a test had the driver start ends with it.
        if (started && Exists("geco/sim_gecodosa.pid")) {
            // Text that is not a number reads as 0, and kill with 0 or a negative number would
            // signal a whole process group, the test's own among them. Hence the check for a
            // positive id.
            const long pid = std::atol(dir.Read("geco/sim_gecodosa.pid").c_str());
            if (pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        }
        MachineEnv::TearDown();
    }
    // SIM.INI: the behaviour keys of the test, the canister table.
    void Sim(const std::string& keys)
    {
        // The test's keys first: the first of a name counts.
        dir.Write("geco/SIM.INI",
                  "[Sim]\n" + keys + "Port=0\nCaption=" + caption + "\nFileFormula=" + dir / "geco/Formula.gec" +
                      "\nFileLog=" + dir / "geco/LogGeco.gec" + "\n[Canisters]\n1=RED;1.5;2;0.2\n2=BLU;1;2;0.2\n");
        // Driver and in-process server read these files through the profile functions. The cache
        // is dropped so that a test can change the server's behaviour in mid-run by writing the
        // file again.
        plat::ProfileFlushCache();
    }
    void StartSim()
    {
        // SIM.INI has Port=0, so the port is known only once the server has started. The driver's
        // settings are therefore written after Start and before the machine is opened.
        sim = std::make_unique<sim::GecoDosa>(dir / "geco");
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        Ini("Port_W=" + std::to_string(sim->Port()) + "\n");
    }
    // Each call replaces the whole file, so a later call has to give Port_W again if the machine
    // still needs it. The extra text must end with a line break, or Log=1 would be glued to its
    // last value.
    void Ini(const std::string& extra)
    {
        // The test's keys first: the first of a name counts. The answer
        // bounds stretch with the test time scale: a loaded machine must
        // not turn a late answer into a missing one.
        dir.Write("TESSORA.INI", "[GECOTCP]\n" + extra + "Log=1\nRxTimeout=" + std::to_string(kRx) +
                                     "\nRxLongTimeout=" + std::to_string(kRxLong) +
                                     "\nInitTimeout=" + std::to_string(kRxLong) +
                                     "\nPort_R=0\nDelayReset=0\nDelayInputIdle=3000\nCaption=" + caption +
                                     "\nFileFormula=" + dir / "geco/Formula.gec" +
                                     "\nFileLog=" + dir / "geco/LogGeco.gec" + "\nDirectory=" + dir / "geco/" + "\n");
        plat::ProfileFlushCache();
    }
    void Make()
    {
        // The cast is not checked at run time: it relies on the name GECOTCP giving this class.
        // The members set below repeat what the [Machine 0] section says, and m_nMachine picks
        // that section.
        m.reset(static_cast<CDispGecoTcp*>(CreateMachine("GECOTCP")));
        m->m_nMachine = 0;
        m->m_nCanisters = 3;
        m->m_dUnit = 1;
        m->m_dFraction = 10;
    }
    void OpenWithSim()
    {
        StartSim();
        Make();
        ASSERT_EQ(m->Open(), 0);
    }
    Log Logged(int type)
    {
        // Type 0 gives the colorants and type 1 the products. The last two numbers are a range
        // wide enough to leave no entry of the test out.
        std::vector<DISPENSELOG_REC> out;
        app.ReadDispenseLog(out, type, 0, 0, 99999999);
        Log r;
        for (auto& x : out)
            r.emplace_back(x.Name(), x.quantity);
        return r;
    }
    std::vector<std::string> Codes()
    {
        std::vector<std::string> r;
        // Characters 4 and 5 of a frame are its code. Acknowledgements, code 00, are left out, and
        // what remains is the code with its data up to the "@": "02050603@" and its checksum give
        // "0603".
        for (const std::string& f : sim->Received())
            if (f.size() > 6 && f.substr(4, 2) != "00")
                r.push_back(f.substr(4, 2) + f.substr(6, f.find('@') - 6));
        return r;
    }
    // The last command frame's first six characters (acknowledgements left out).
    std::string LastCommand()
    {
        std::string last;
        for (const std::string& f : sim->Received())
            if (f.size() > 6 && f.substr(4, 2) != "00")
                last = f.substr(0, 6);
        return last;
    }
    std::string GecoLog() { return Exists("GECOTCP.LOG") ? dir.Read("GECOTCP.LOG") : std::string(); }
    bool Exists(const std::string& rel)
    {
        struct stat st {};
        return ::stat((dir / rel).c_str(), &st) == 0;
    }
    bool Saw(const plat::ScriptedPrompts& p, const std::string& piece)
    {
        for (auto& a : p.Asked())
            if (a.text.find(piece) != std::string::npos)
                return true;
        return false;
    }

    std::string caption;
    bool started = false;
    std::unique_ptr<sim::GecoDosa> sim;
    std::unique_ptr<CDispGecoTcp> m;
};

TEST_F(GecoTcp, OpenDispenseAndLog)
{
    Sim("Undispensed=RED:15\n");
    OpenWithSim();
    ASSERT_TRUE(m->Connected());
    // The scripted OK accepts the dialog that asks for the number of cans. One can is assumed,
    // hence CanNumber=1 and 1000 of the product in the log.
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    ASSERT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    // 01 names the port we listen on; then the start, the canisters, the dispense.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"01(," + std::to_string(m->ListenPort()) + ")", "02", "0601", "0602",
                                                 "0603", "19"}));
    // Levels come from the server; a canister it does not know loses its key.
    EXPECT_EQ(Entry(0, 1), "RED;2000;200;1500");
    EXPECT_EQ(Entry(0, 2), "BLU;2000;200;1000");
    EXPECT_EQ(Entry(0, 3), "<none>");
    // 100 - 15 = 85 units of 1/10 cc in thousandths; BLU whole.
    EXPECT_EQ(Logged(0), (Log{{"RED", 8500}, {"BLU", 5000}}));
    EXPECT_EQ(Logged(1), (Log{{"A12", 1000}}));
    // The quantities are used up by a successful dispense, while a failed one leaves them as they
    // were.
    EXPECT_EQ(rec.Quantity[0], 0u);
    EXPECT_EQ(rec.Quantity[1], 0u);
    const std::string formula = dir.Read("geco/Formula.gec");
    EXPECT_NE(formula.find("Brand=Sky\nCode=A12\n"), std::string::npos);
    EXPECT_NE(formula.find("ComponentCode=BLU\n"), std::string::npos);
    EXPECT_NE(formula.find("CanNumber=1\n"), std::string::npos);
    // The log has every frame, stamped.
    const std::string log = GecoLog();
    EXPECT_NE(log.find(" - RUN ClientThread Start\n"), std::string::npos);
    // The dispense is the sixth command after 01, 02 and three times 06, so it carries number 06.
    // The acknowledgements sent in between take no numbers of their own.
    EXPECT_NE(log.find(" - TX  020619@"), std::string::npos);
    EXPECT_NE(log.find(" ACK\n"), std::string::npos);
    EXPECT_NE(log.find(" - CFG RxTimeout=" + std::to_string(kRx) + "\n"), std::string::npos);
    // A second dispense keeps the previous formula file as ".old".
    rec = Example();
    ASSERT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_TRUE(Exists("geco/Formula.gec.old"));
}

TEST_F(GecoTcp, SplitJoinedAndDelayedFramesAreReadWhole)
{
    for (const char* how : {"Split=1\n", "Join=1\n", "Delay=300\n", "Split=1\nJoin=1\n"}) {
        SCOPED_TRACE(how);
        Sim(how);
        // The first pass opens the machine with the split already switched on, so the opening
        // exchange is cut up as well. Later passes keep the machine and change just the server's
        // settings.
        if (!m)
            OpenWithSim();
        plat::ScriptedPrompts prompts({IDOK});
        COLORREC rec = Example();
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
        EXPECT_EQ(rec.Quantity[0], 0u);
    }
}

TEST_F(GecoTcp, RefusedOrMissingAnswersFailAndLogNothing)
{
    struct Case {
        const char* sim;
        const char* shown; // piece of a message box, "" none
    };
    const Case cases[] = {
        {"Nack=19\n", ""},
        {"Busy=19\n", ""},
        {"Silent=19\n", ""},
        {"NoAnswer=19\n", ""},
        {"Result=3\n", "Erogazione fallita: (3)"},
        {"EmptyAnswer=1\n", "Erogazione fallita: "},
        {"Junk=0119\n", ""}, // garbage glued to the answer
    };
    // The machine is opened while the server still behaves, since the keys of the cases below are
    // about the dispense and not the opening.
    OpenWithSim();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        Sim(c.sim);
        plat::ScriptedPrompts prompts({IDOK});
        COLORREC rec = Example();
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        if (*c.shown) {
            EXPECT_TRUE(Saw(prompts, c.shown));
        }
        // The full quantity stays in the record and neither log gets an entry, so a failed
        // dispense is not booked as paint that left the machine.
        EXPECT_EQ(rec.Quantity[0], 100u);
        EXPECT_TRUE(Logged(0).empty());
        EXPECT_TRUE(Logged(1).empty());
    }
    EXPECT_NE(GecoLog().find(" NACK\n"), std::string::npos);
    EXPECT_NE(GecoLog().find(" BUSY\n"), std::string::npos);
    // The wait for an answer is bounded by RxLongTimeout. The word "receive" sets it apart from
    // "send", which is logged when the acknowledgement is missing.
    EXPECT_NE(GecoLog().find("ERR No answer (19) receive; timeout=" + std::to_string(kRxLong)), std::string::npos);
}

TEST_F(GecoTcp, MoreLeftThanAskedIsClamped)
{
    // The server claims 500 left of the 100 asked. Quantities are unsigned, so a plain 100 - 500
    // would wrap to a huge number.
    Sim("Undispensed=RED:500\n");
    OpenWithSim();
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    ASSERT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    // BLU in full is 5000, and RED in full would be 10000. The bound thus catches both a wrapped
    // difference and a leftover that was ignored.
    for (auto& [code, q] : Logged(0))
        EXPECT_LE(q, 5000u) << code;
}

TEST_F(GecoTcp, OperatorRefusalsSendNothing)
{
    OpenWithSim();
    // The can count refused (a script answers the dialog Cancel).
    plat::ScriptedPrompts prompts({IDCANCEL});
    COLORREC rec = Example();
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    // No canister holds GRN, so this colour cannot be dispensed.
    SetRecText(rec.Dye[0], "GRN");
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    for (const std::string& c : Codes())
        EXPECT_NE(c, "19");
    // The formula is what the server would mix from, so a refusal has to come before it is
    // written.
    EXPECT_FALSE(Exists("geco/Formula.gec"));
}

// The formula file, the server's log and the server's folder on a drive the
// table does not map are told with the path and the drives in use; no
// formula is handed over and no server started from elsewhere.
TEST_F(GecoTcp, PathsOnAnUnknownDriveAreTold)
{
    StartSim();
    Ini("Port_W=" + std::to_string(sim->Port()) +
        "\nFileFormula=Q:\\GeCo\\Formula.gec\nFileLog=Q:\\GeCo\\LogGeco.gec\n");
    Make();
    ASSERT_EQ(m->Open(), 0);
    {
        plat::ScriptedPrompts prompts({IDOK, IDOK});
        COLORREC rec = Example();
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        EXPECT_TRUE(Saw(prompts, "Drive Q: of \"Q:\\GeCo\\Formula.gec\" is not mapped (mapped drives: C"));
        for (const std::string& c : Codes())
            EXPECT_NE(c, "19");
        // This call would show the server's log, and so it is the one that meets the bad FileLog
        // path.
        m->WantsResultMessage();
        EXPECT_TRUE(Saw(prompts, "Drive Q: of \"Q:\\GeCo\\LogGeco.gec\""));
    }
    m->Close(nullptr);
    m.reset();
    // With the server gone its name is free, so the next Open has to look for the program in
    // Directory and meets the unknown drive there.
    sim.reset();
    Ini("Directory=Q:\\GeCo\\\n");
    Make();
    plat::ScriptedPrompts prompts({IDOK});
    EXPECT_NE(m->Open(), 0);
    EXPECT_TRUE(Saw(prompts, "Drive Q: of \"Q:\\GeCo\\\" is not mapped (mapped drives: C"));
}

TEST_F(GecoTcp, CanisterKeysChangeOnlyWithAnAnswer)
{
    OpenWithSim();
    Sim("Silent=06\n");
    // Unanswered questions are not an error for the caller: the result is 0 and the keys stay
    // untouched. Only a real answer may change a level or remove a key, or a silent server would
    // wipe the table.
    EXPECT_EQ(m->ReadMachineInfo(), 0);
    EXPECT_EQ(Entry(0, 1), "RED;2000;200;0");
    EXPECT_EQ(Entry(0, 3), "OLD;1;1;1");
    Sim("");
    EXPECT_EQ(m->ReadMachineInfo(), 0);
    EXPECT_EQ(Entry(0, 1), "RED;2000;200;1500");
    EXPECT_EQ(Entry(0, 3), "<none>");
}

TEST_F(GecoTcp, Purges)
{
    OpenWithSim();
    int numbers[] = {2, 3};
    // Result 3 means the arguments were refused: no list, a count above the three canisters, or a
    // negative count.
    EXPECT_EQ(m->Purge(1, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(m->Purge(4, numbers, nullptr, nullptr), 3);
    EXPECT_EQ(m->Purge(-1, numbers, nullptr, nullptr), 3);
    const size_t before = Codes().size();
    // A count equal to the number of canisters goes out as the single command 17 and not canister
    // by canister.
    EXPECT_EQ(m->Purge(3, numbers, nullptr, nullptr), 0); // all canisters
    Ini("Port_W=" + std::to_string(sim->Port()) + "\nPurgeCircuiti=1\n");
    Sim("NoAnswer=16\n");
    plat::ScriptedPrompts prompts({IDOK});
    // Code 16 gets no answer, yet 14 still follows it and the second canister is still done. The
    // failure shows in the result 1 and in one message per canister.
    EXPECT_EQ(m->Purge(2, numbers, nullptr, nullptr), 1);
    std::vector<std::string> all = Codes();
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()),
              (std::vector<std::string>{"1701", "1602", "1402", "1603", "1403"}));
    EXPECT_TRUE(Saw(prompts, "Errore spurgo ugello 02: "));
    EXPECT_TRUE(Saw(prompts, "Errore spurgo ugello 03: "));
}

TEST_F(GecoTcp, FailedOpenIsOpenedAgainAndDisconnectStartsNumbersOver)
{
    // No server and no program to start.
    Ini("Port_W=1\nExe=nothere\n");
    Make();
    {
        plat::ScriptedPrompts prompts({IDOK});
        EXPECT_EQ(m->Open(), 1);
        EXPECT_EQ(m->m_bOpen, 0);
        EXPECT_TRUE(Saw(prompts, "nothere not found"));
    }
    // The machine object already exists when the server's port is written. The next opening
    // therefore has to read the settings again to find it.
    StartSim();
    plat::ScriptedPrompts prompts({IDOK});
    EXPECT_TRUE(m->EnsureOpen());
    EXPECT_EQ(m->m_bOpen, 1);
    EXPECT_EQ(m->ShowServiceWindow(), 0);
    m->Disconnect();
    EXPECT_FALSE(m->Connected());
    EXPECT_EQ(m->m_bOpen, 0);
    EXPECT_EQ(LastCommand(), "020403"); // 01 02 18 03
    ASSERT_TRUE(m->EnsureOpen());
    // The opening after a disconnect starts at 01 again, so its second command, 02, carries number
    // 02 and not 06.
    EXPECT_EQ(LastCommand(), "020202");
    // Initialise: disconnect, open again.
    EXPECT_EQ(m->Initialise(), 0);
    EXPECT_TRUE(m->Connected());
}

TEST_F(GecoTcp, OnlyHostNameMayConnectBack)
{
    Sim("ConnectFrom=127.0.0.2\n");
    StartSim();
    Make();
    plat::ScriptedPrompts prompts({IDOK});
    // The refused connection carried the acknowledgement of 01.
    EXPECT_EQ(m->Open(), 1);
    EXPECT_NE(GecoLog().find("ERR Refused connection from 127.0.0.2"), std::string::npos);
    EXPECT_NE(GecoLog().find("ERR No answer (01) send"), std::string::npos);
    EXPECT_FALSE(m->Connected());
}

int FreePort()
{
    // The port in the zeroed address is 0, which lets the system choose one, and getsockname tells
    // which. The socket was never connected, so closing it gives the port back at once.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool Knock(int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    // The system completes a connection as soon as somebody listens, even before it is accepted.
    // Success therefore means there is a listener, and no more than that.
    bool ok = ::connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(c);
    return ok;
}

// The read port already taken (by anyone on this machine): the open fails
// with a message that names the port, the cause and the way out.
TEST_F(GecoTcp, ATakenReadPortIsNamedWithItsCause)
{
    // The address is left zero, which means all interfaces, so it collides with whatever local
    // address the driver binds.
    int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);
    ::getsockname(squatter, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin_port));
    StartSim();
    Ini("Port_W=" + std::to_string(sim->Port()) + "\nPort_R=" + port + "\n");
    Make();
    plat::ScriptedPrompts prompts({IDOK});
    EXPECT_EQ(m->Open(), 1);
    EXPECT_TRUE(Saw(prompts, "Can't bind hSockRead: port " + port + " is in use by another program")) << port;
    EXPECT_TRUE(Saw(prompts, "Port_R=0"));
    EXPECT_NE(GecoLog().find("port " + port + " is in use"), std::string::npos);
    ::close(squatter);
}

// Another user on this machine connects to our port before the server does:
// that connection is refused, the server's is taken, and the port is closed
// from then on.
TEST_F(GecoTcp, AnotherLocalUsersConnectionIsRefused)
{
    // The stranger must know the port before the machine opens, so a fixed one is chosen here in
    // place of Port_R=0.
    const int port = FreePort();
    // The server holds back its connection until the file exists, which fixes the order: stranger
    // first, server second.
    Sim("ConnectWhen=" + dir / "geco/go" + "\n");
    StartSim();
    // Open has to outlast the stranger's arrival and the server's late call, so the
    // acknowledgement gets far more time than in the other tests.
    Ini("Port_W=" + std::to_string(sim->Port()) + "\nPort_R=" + std::to_string(port) + "\nRxTimeout=30000\n");
    // The other user: a child process turned "nobody" where we may change
    // user; elsewhere a connection of ours that the owner lookup is told
    // belongs to someone else.
    const bool root = ::geteuid() == 0;
    // The server connects back only after the stranger: the first
    // connection looked up is the stranger's.
    std::atomic<int> lookups{0};
    auto savedLookup = plat::g_localPeerOwner;
    if (!root)
        plat::g_localPeerOwner = [&](const sockaddr_in& peer, const sockaddr_in& us) {
            // The first lookup answers with a user id one above ours, which cannot be ours. Later
            // ones get the real owner, so the server's own connection is accepted.
            return lookups++ == 0 ? long(::geteuid()) + 1 : plat::LocalPeerOwner(peer, us);
        };
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    auto knockAndHold = [&](int signal) -> int {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Nobody listens until Open gets that far, so the first tries are expected to fail. With a
        // millisecond between them the loop keeps trying for about a minute.
        for (int i = 0; i < 60000; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                sockaddr_in me{};
                socklen_t len = sizeof me;
                ::getsockname(c, reinterpret_cast<sockaddr*>(&me), &len);
                // The port of our own end is what the driver sees as its peer, and its log line
                // must name exactly this one.
                const uint16_t from = ntohs(me.sin_port);
                if (::write(signal, &from, sizeof from) != sizeof from)
                    return -1;
                return c;
            }
            ::close(c);
            ::usleep(1000);
        }
        return -1;
    };
    pid_t child = -1;
    std::thread stranger;
    if (root) {
        child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit on each path, so it does not run the parent's cleanup or
        // report test results a second time.
        if (child == 0) {
            ::close(ready[0]);
            // The group goes first: once the user id is given up, the process may no longer change
            // its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            int c = knockAndHold(ready[1]);
            char buf[64];
            while (c >= 0 && ::read(c, buf, sizeof buf) > 0) {
            }
            ::_exit(c >= 0 ? 0 : 1);
        }
    } else {
        stranger = std::thread([&] {
            int c = knockAndHold(ready[1]);
            char buf[64];
            while (c >= 0 && ::read(c, buf, sizeof buf) > 0) {
            }
            if (c >= 0)
                ::close(c);
        });
    }
    ::close(ready[1]);
    // Once the stranger waits at the port, the server connects back.
    int strangerPort = -1;
    // Open blocks the test until the server has called back, so the go file has to be written from
    // a second thread. A read that brings less than a whole port number writes no file.
    std::thread go([&] {
        uint16_t from = 0;
        if (::read(ready[0], &from, sizeof from) == sizeof from) {
            strangerPort = from;
            dir.Write("geco/go", "");
        }
        ::close(ready[0]);
    });
    Make();
    plat::ScriptedPrompts prompts({IDOK});
    EXPECT_EQ(m->Open(), 0);
    // strangerPort is written by that thread, and the join makes it valid to read below.
    go.join();
    EXPECT_TRUE(m->Connected());
    const std::string log = GecoLog();
    EXPECT_NE(log.find("ERR Refused connection from 127.0.0.1:" + std::to_string(strangerPort) + " of another user (" +
                       std::to_string(root ? 65534 : ::geteuid() + 1) + ")"),
              std::string::npos)
        << log;
    EXPECT_FALSE(Knock(port)); // nobody listens any more
    EXPECT_EQ(m->ShowServiceWindow(), 0);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    m->Close(nullptr);
    m.reset();
    if (stranger.joinable())
        stranger.join();
    // The replacement refers to a local counter and the hook is global, so it is put back before
    // the test returns and after the machine that could call it is gone.
    plat::g_localPeerOwner = savedLookup;
}

TEST_F(GecoTcp, StartAnswerWithAnErrorFailsTheOpen)
{
    Sim("InitError=Pump jammed\n");
    StartSim();
    Make();
    plat::ScriptedPrompts prompts({IDOK});
    // The connection itself works here. What fails the open is the error text in the server's
    // answer to the start command, and that text is passed on to the operator.
    EXPECT_EQ(m->Open(), 1);
    EXPECT_TRUE(Saw(prompts, "Errore Avvio Sistema: Pump jammed"));
}

TEST_F(GecoTcp, CancelledWaitEndsTheDispense)
{
    OpenWithSim();
    // The delay applies to code 19 alone, so the canister questions before it are answered in
    // time. It is set after the opening for the same reason.
    Sim("Delay=" + std::to_string(kRxLong + 500) + "\nDelayCodes=19\n"); // later than the time-out
    int ran = 0;
    Host().cancelWait = [&ran](const MachineHost::CancellableWork& work) {
        ++ran;
        auto start = std::chrono::steady_clock::now();
        // The first function tells the work whether to go on. It says yes for 200 milliseconds and
        // then no, as an operator pressing Cancel would. The second takes progress text, which
        // this test does not need.
        return work([start] { return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200); },
                    [](const std::string&) {});
    };
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_GE(ran, 1);
    EXPECT_TRUE(Logged(0).empty());
    // The dispense would also fail by time-out, with the same result 1. The log line is what
    // proves that the cancel ended it.
    EXPECT_NE(GecoLog().find("ERR Cancelled (19)"), std::string::npos);
    Host().cancelWait = nullptr; // TearDown closes the machine after `ran` is gone
}

TEST_F(GecoTcp, ServerClosingMidMessageFailsAtOnce)
{
    // Answers time out only after ten minutes: a dispense that waited for
    // the time-out instead of failing at the close would stop the test.
    kRx = kRxLong = 600000;
    OpenWithSim();
    Sim("CutAnswer=19\n");
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_TRUE(Logged(0).empty());
    const std::string log = GecoLog();
    // What the stream cutter still holds at the close is logged, starting with the server's sender
    // number 01, and is not taken for an answer.
    EXPECT_NE(log.find("ERR Incomplete message dropped: 01"), std::string::npos) << log;
    EXPECT_NE(log.find("ERR Server connection closed"), std::string::npos);
    EXPECT_FALSE(m->Connected());
    // Later commands fail at once too, until the machine is opened again.
    EXPECT_EQ(m->ShowServiceWindow(), 1);
    Sim("");
    EXPECT_EQ(m->Initialise(), 0);
    EXPECT_EQ(m->ShowServiceWindow(), 0);
}

TEST_F(GecoTcp, TheProgramIsStartedWhenItsNameIsFree)
{
    // GeCoDosaTcp is the name the driver starts when Exe is not set. The link puts the test's
    // server program in the server folder under that name.
    ASSERT_EQ(::symlink(TESSORA_SIM_DIR "/sim_gecodosa", (dir / "geco/GeCoDosaTcp").c_str()), 0);
    // The program listens on its configured port: find a free one.
    int port = 0;
    {
        // The probe runs with Port=0 to be given a port. It must be gone before the machine opens,
        // because it would hold both the port and the name, and the driver would then find a
        // running server and start none.
        sim::GecoDosa probe(dir / "geco");
        ASSERT_TRUE(probe.Start());
        port = probe.Port();
    }
    Sim("Port=" + std::to_string(port) + "\n");
    Ini("Port_W=" + std::to_string(port) + "\nViewer=" + dir / "viewer.sh" + "\n");
    dir.Write("viewer.sh", "#!/bin/sh\necho \"$@\" > " + dir / "viewed.txt" + "\n");
    ::chmod((dir / "viewer.sh").c_str(), 0700);
    EXPECT_FALSE(plat::IsSystemNameHeld(caption));
    Make();
    plat::ScriptedPrompts prompts({IDOK});
    // Set before Open, so that TearDown stops the program even when the assertion on the next line
    // ends the test.
    started = true;
    ASSERT_EQ(m->Open(), 0) << GecoLog();
    EXPECT_TRUE(plat::IsSystemNameHeld(caption));
    COLORREC rec = Example();
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(Logged(1), (Log{{"A12", 1000}}));
    // The server's log goes to the viewer.
    EXPECT_TRUE(m->WantsResultMessage());
    // The viewer is a process of its own and may finish later than the call that starts it. The
    // loop gives it up to 50 times 50 milliseconds, 2.5 seconds in all.
    for (int i = 0; i < 50 && !Exists("viewed.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Exists("viewed.txt") ? dir.Read("viewed.txt") : "", dir / "geco/LogGeco.gec" + "\n");
}

} // namespace
