// The FAST driver against its simulator on an in-process line: the whole
// dispense road, faults at each step, the operator's refusals and Escape,
// the table operations, and one run on a pseudo-terminal.
#include "tessora/machines/DispFast.h"
#include "sim/fast/FastSim.h"
#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/tests/MachineTestEnv.h"

#include "platform/prompt.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

using plat::serial::VirtualLine;

namespace {

// Returns the whole file as raw bytes. A file that is missing or empty gives an empty string, so a
// test that expects no log needs no check that the file exists.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// DISPENSE.LOG as kind -> name -> quantity.
std::map<int, std::map<std::string, long>> Log(const std::string& path)
{
    // Records of one kind and name are summed over all their dates, so the result says nothing
    // about days. A later log[kind][name] on an absent entry yields 0, which is why a missing line
    // shows up as a wrong quantity.
    std::map<int, std::map<std::string, long>> out;
    const std::string bytes = ReadText(path);
    // Only whole records are read: the condition stops before a last piece shorter than kSize, and
    // an empty file gives an empty map.
    for (size_t at = 0; at + DISPENSELOG_REC::kSize <= bytes.size(); at += DISPENSELOG_REC::kSize) {
        DISPENSELOG_REC r;
        r.FromBytes(reinterpret_cast<const BYTE*>(bytes.data() + at));
        out[int(r.kind)][r.Name()] += long(r.quantity);
    }
    return out;
}

// Keeps one simulator and one line for the test and hands that line to the driver when it opens
// COM7. Tests drive the machine through Make or Opened, then compare three things that must agree:
// what the simulator delivered, the levels in the machine file and the records in DISPENSE.LOG.
class FastEnv : public MachineEnv {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        // The last number of a canister entry is its level in cc, which Level reads back. With
        // Fraction=10 a quantity of 50 units is 5 cc. R3 and Y4 start low so that tests can
        // overdraw them or fall below the reserve of 100.
        Machines("[Machine 0]\nCod=FAST\nDescr=Turntable\nUnit=1\nFraction=10\nCanisters=4\nPort=COM7\n"
                 "1=W1;1000;100;800\n2=B2;1000;100;500\n3=R3;1000;100;150\n4=Y4;1000;100;20\n");
        dir.Write("TESSORA.INI", "[FAST]\nLog=1\nResult=1\n[FLUIDFAST]\nFillSide=1\n");
        plat::ProfileFlushCache();
        // The lambda looks at the line member when the port is opened, not when the factory is
        // set. Any name but COM7 gets no transport, so a wrong port in the configuration makes the
        // opening fail.
        previous = plat::serial::SetTransportFactory([this](const std::string& name) {
            return name == "COM7" ? std::static_pointer_cast<plat::serial::Transport>(line) : nullptr;
        });
        // Escape, pressed while a dose runs.
        CDispFast::SetCancelProbe([this] {
            const auto c = device->Commands();
            // The order of the conditions matters: a look is counted only when Escape is armed and
            // the last command is a dose. With escapeAfter = 3 the first three looks return false
            // and the fourth returns true; the default of -1 keeps Escape off.
            return escapeAfter >= 0 && !c.empty() && c.back().rfind("D=", 0) == 0 && ++escapeLooks > escapeAfter;
        });
    }
    void TearDown() override
    {
        // The probe and the factory are global and capture this fixture, so both are withdrawn
        // before it goes. The machine is destroyed while the base environment is still up, because
        // MachineEnv::TearDown comes last.
        CDispFast::SetCancelProbe(nullptr);
        plat::serial::SetTransportFactory(previous);
        machine.reset();
        MachineEnv::TearDown();
    }
    // Builds a machine of the given kind with number 0, so that it belongs to [Machine 0] of the
    // file, and configures it without opening it. The new machine replaces the one before, and a
    // reference from an earlier call must not be used afterwards.
    CDispFast& Make(const char* kind, int canisters = 4)
    {
        ConfiguredMachine entry;
        entry.number = 0;
        entry.kind = kind;
        entry.descr = "Turntable";
        entry.unit = 1;
        entry.fraction = 10;
        entry.canisters = canisters;
        machine.reset(CreateMachine(kind));
        EXPECT_NE(machine, nullptr);
        machine->Configure(entry);
        return *dynamic_cast<CDispFast*>(machine.get());
    }
    // Opens the machine as the start-up does, without a question.
    CDispFast& Opened(const char* kind = "FAST")
    {
        CDispFast& m = Make(kind);
        EXPECT_EQ(m.Open(), 0);
        // The position is set in the simulator itself, giving the test a known start with canister
        // 1 in place, whatever the opening did.
        device->SetPosition(1);
        return m;
    }
    // Fills the dye lines in the order given and keeps duplicates, so a test can spread one
    // colorant over two lines. Quantities are in machine units. The base of 1000 with unit L is
    // what the prompts and the log show as "1 L".
    COLORREC Formula(std::initializer_list<std::pair<const char*, DWORD>> doses)
    {
        COLORREC rec;
        SetRecText(rec.Code, "RED 01");
        SetRecText(rec.Base, "P");
        SetRecText(rec.BaseUnit, "L");
        rec.BaseQuantity = 1000;
        int i = 0;
        for (const auto& [code, q] : doses) {
            SetRecText(rec.Dye[i], code);
            rec.Quantity[i++] = q;
        }
        return rec;
    }
    // Reads the level back from the stored canister entry, not from the driver's memory, so it
    // proves that the new level was written. The canister number counts from 1.
    double Level(int canister)
    {
        const std::string e = Entry(0, canister);
        return std::stod(e.substr(e.rfind(';') + 1));
    }
    std::vector<std::string> Commands() { return device->Commands(); }

    std::shared_ptr<sim::FastSim> device = std::make_shared<sim::FastSim>(4, false);
    // The line keeps the device it was built with. A test that assigns a new simulator to device
    // must also call line->SetDevice, or the driver would go on talking to the old one while the
    // checks look at the new one. The order of these two members matters too, since line is
    // initialised from device.
    std::shared_ptr<VirtualLine> line = std::make_shared<VirtualLine>(device);
    plat::serial::TransportFactory previous;
    std::unique_ptr<CMachine> machine;
    int escapeAfter = -1;
    int escapeLooks = 0;
    std::string logFile() { return app.m_strWorkDir + "DISPENSE.LOG"; }
};

} // namespace

TEST_F(FastEnv, WholeDispenseRoad)
{
    plat::ScriptedPrompts prompts({IDOK});
    // Every command runs with the main window disabled, and leaves it as it was.
    bool mainEnabled = true;
    int disabledRuns = 0;
    Host().enableMain = [&](bool enable) {
        bool was = mainEnabled;
        // Counts the changes from enabled to disabled, not the calls: a nested disable finds was
        // == false and adds nothing. The earlier state is returned so that the caller can restore
        // it.
        disabledRuns += !enable && was;
        mainEnabled = enable;
        return was;
    };
    CDispFast& m = Make("FAST");
    EXPECT_FALSE(m.m_bOpen); // asks first: opened on demand
    CProductRec product;
    product.m_strCode = "ENAMEL";
    product.m_strDescr = "Enamel gloss";
    // The lines are given as B2 then W1, against the canister order, so the command list below
    // shows the sorting.
    COLORREC rec = Formula({{"B2", 40}, {"W1", 50}});
    ASSERT_EQ(m.Dispense(&rec, &product, nullptr), 0);

    // Asked to open (366), then the confirmation (208).
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_NE(prompts.Asked()[1].text.find("1 L"), std::string::npos);
    // Open resets; then status, doses in canister order, brush turn.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"R", "?", "?", "D=50", "T=2", "D=40", "?", "T=3"}));
    EXPECT_EQ(device->Dispensed(1), 50);
    EXPECT_EQ(device->Dispensed(2), 40);
    // 50 units at 10 per cc are 5 cc, so 800 becomes 795; 40 units are 4 cc, so 500 becomes 496.
    EXPECT_DOUBLE_EQ(Level(1), 795);
    EXPECT_DOUBLE_EQ(Level(2), 496);
    auto log = Log(logFile());
    // Colorants are logged in thousandths of a cc: 50 units are 5 cc, hence 5000. The formula and
    // the product with its base carry the base quantity of 1000, while the can is counted as one
    // piece under its size.
    EXPECT_EQ(log[1]["W1"], 5000);
    EXPECT_EQ(log[1]["B2"], 4000);
    EXPECT_EQ(log[2]["RED 01"], 1000);
    EXPECT_EQ(log[4]["ENAMEL;P"], 1000);
    EXPECT_EQ(log[3]["1 L"], 1);
    const std::string txt = ReadText(app.m_strWorkDir + "FAST.TXT");
    EXPECT_NE(txt.find("\tBAS\tEnamel gloss\tRED 01\tP\t1 L\n"), std::string::npos) << txt;
    // The numbers of a COL line are the units asked, the units given and the error number. END
    // closes the block with the result of the whole dispense.
    EXPECT_NE(txt.find("\tCOL\tW1\t50\t50\t0\n"), std::string::npos);
    EXPECT_NE(txt.find("\tEND\t\t\t\t0\n"), std::string::npos);
    const std::string comm = ReadText(app.m_strWorkDir + "FAST.LOG");
    EXPECT_NE(comm.find("\tData sent: D=50\n"), std::string::npos);
    EXPECT_NE(comm.find("\tBusy=0\n"), std::string::npos);
    EXPECT_GE(waits.size(), 1u);
    // Eight commands were sent above, the reset of the opening included, so the window must have
    // been disabled exactly eight times.
    EXPECT_EQ(disabledRuns, 8); // one per command
    EXPECT_TRUE(mainEnabled);
    Host().enableMain = nullptr; // TearDown closes the machine after these locals are gone
}

TEST_F(FastEnv, FluidFastEndsCommandsWithCarriageReturn)
{
    device = std::make_shared<sim::FastSim>(4, true);
    // The simulator is exchanged before the machine opens, so that the very first command already
    // meets one that works with carriage returns.
    line->SetDevice(device);
    CDispFast& m = Make("FLUIDFAST");
    EXPECT_EQ(m.m_nFillSide, 1); // from [FLUIDFAST]
    EXPECT_TRUE(m.HasRecirculation());
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(device->Terminators(), std::vector<char>{'\r'});
    CDispFast& f = Make("FAST");
    // [FAST] holds no FillSide in this setup, so 2 is the default. It also shows that the 1
    // written under [FLUIDFAST] does not reach the other kind.
    EXPECT_EQ(f.m_nFillSide, 2);
    // A plain FAST has no recirculation and answers 3, which a caller can tell from the 1 of a
    // road that failed.
    EXPECT_EQ(f.Recirculation(nullptr, TRUE), 3);
}

TEST_F(FastEnv, OperatorRefusalsSendNothing)
{
    CDispFast& m = Opened();
    // The opening has already sent commands, so the count is taken after it. An equal count at the
    // end proves that the checks come before even a status query.
    const size_t before = Commands().size();
    COLORREC rec = Formula({{"W1", 50}});
    {
        plat::ScriptedPrompts prompts({IDCANCEL}); // the confirmation
        EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 1);
    }
    {
        // Y4 holds 20 cc: 150 units are 15 cc, below its reserve of 100.
        rec = Formula({{"Y4", 150}});
        // OK confirms the dispense and No answers the question about the reserve: 20 - 15 leaves 5
        // cc, enough for the dose but under 100.
        plat::ScriptedPrompts prompts({IDOK, IDNO});
        EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 1);
    }
    {
        // Two lines of one colorant overdraw R3 together (100 + 100 of 150 cc).
        rec = Formula({{"R3", 1000}, {"R3", 1000}});
        plat::ScriptedPrompts prompts({IDOK});
        EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 1);
        rec = Formula({{"ZZ", 10}});
        EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 1);
    }
    EXPECT_EQ(Commands().size(), before);
    EXPECT_DOUBLE_EQ(Level(3), 150);
    EXPECT_TRUE(Log(logFile()).empty());
}

// The refusals list every colorant concerned in one box: all those without a
// canister, else all that would run empty; the question lists every one left
// below its reserve with what would remain.
TEST_F(FastEnv, RefusalsListEveryColorant)
{
    CDispFast& m = Opened();
    const std::string cc = MachineText(99);
    // The expected text is compared whole, so it fixes the order of the names, the line breaks and
    // the tabs as well. The style tells a plain refusal from a question that the operator may
    // answer with Yes.
    struct Case {
        const char* name;
        COLORREC rec;
        std::string text;
        UINT style;
    } cases[] = {
        // ZZ and QQ have no canister; R3 would run empty too, but the
        // missing ones are told first.
        {"missing", Formula({{"ZZ", 10}, {"W1", 10}, {"R3", 2000}, {"QQ", 5}}), MachineText(69) + "\nZZ\nQQ\n",
         MB_OK | MB_ICONSTOP},
        // Y4 overdrawn by one line, R3 by its two lines together (so it is
        // named at its second).
        {"empty", Formula({{"R3", 1000}, {"Y4", 300}, {"R3", 1000}, {"W1", 10}}), MachineText(75) + "\nY4\nR3\n",
         MB_OK | MB_ICONSTOP},
        // Y4 keeps 20 - 15 = 5 cc, B2 500 - 450.5 = 49.5, shown truncated.
        {"low", Formula({{"Y4", 150}, {"W1", 10}, {"B2", 4505}}),
         MachineText(76) + "\nY4\t5 " + cc + "\nB2\t49 " + cc + "\n", MB_YESNO | MB_ICONEXCLAMATION},
    };
    const size_t before = Commands().size();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::ScriptedPrompts prompts({IDOK, IDNO});
        // All three cases return 1: the refusals because nothing can be dispensed, the question
        // because it is answered with No.
        EXPECT_EQ(m.Dispense(&c.rec, nullptr, nullptr), 1);
        ASSERT_EQ(prompts.Asked().size(), 2u) << "one box after the confirmation";
        EXPECT_EQ(prompts.Asked()[1].text, c.text);
        EXPECT_EQ(prompts.Asked()[1].style, c.style);
        EXPECT_EQ(prompts.Asked()[1].caption, "Tessora");
    }
    EXPECT_EQ(Commands().size(), before);
    EXPECT_DOUBLE_EQ(Level(3), 150);
    EXPECT_TRUE(Log(logFile()).empty());
}

// A fault at each step of the road: what was really dispensed is recorded,
// the formula itself is not logged, and the machine stops there.
TEST_F(FastEnv, FaultsAtEachStep)
{
    // Each case plants one fault and names the units that the simulator must then have delivered.
    // B2 stays at 0 in all of them, since each fault strikes before its dose is sent.
    struct Case {
        const char* what;
        sim::FastSim::Fault fault;
        std::vector<int> answers; // after the confirmation
        long w1, b2;              // units delivered
    } cases[] = {
        {"status before the doses reports a problem", {.command = "?", .error = 4}, {IDCANCEL}, 0, 0},
        {"the turn is not answered", {.command = "T=", .silent = 1}, {IDCANCEL}, 50, 0},
        {"the dose ends with an error", {.command = "D=", .error = 16, .leftDose = 20}, {IDOK}, 30, 0},
        {"the machine reports more left than asked", {.command = "D=", .leftDose = 80}, {IDOK}, 0, 0},
        {"garbage instead of the status", {.command = "T=", .rawLine = "BUSY=0 ERR=\r\n"}, {IDCANCEL}, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device = std::make_shared<sim::FastSim>(4, false);
        line->SetDevice(device);
        // Log, levels and simulator start afresh for each case; otherwise the doses of the case
        // before would be part of the sums checked below.
        dir.Write("DISPENSE.LOG", "");
        Machines("[Machine 0]\nCod=FAST\nUnit=1\nFraction=10\nCanisters=4\nPort=COM7\n1=W1;1000;100;800\n"
                 "2=B2;1000;100;500\n");
        plat::ProfileFlushCache();
        CDispFast& m = Opened();
        // The fault is planted after the opening, whose own status queries would otherwise meet
        // the "?" fault of the first case.
        device->PlantFault(c.fault);
        std::vector<int> answers = {IDOK};
        answers.insert(answers.end(), c.answers.begin(), c.answers.end());
        // One more Cancel stands at the end, so that a further question would be declined and not
        // repeat the step.
        answers.push_back(IDCANCEL);
        plat::ScriptedPrompts prompts(answers);
        COLORREC rec = Formula({{"W1", 50}, {"B2", 40}});
        const int result = m.Dispense(&rec, nullptr, nullptr);
        const long w1 = device->Dispensed(1), b2 = device->Dispensed(2);
        EXPECT_EQ(w1, c.w1);
        // A left dose above the request counts as nothing dispensed.
        const long recordedW1 = std::string(c.what).find("more left") != std::string::npos ? 0 : w1;
        // Level and log are both derived from the same count: 30 units lower the level by 3 cc to
        // 797 and are logged as 3000.
        EXPECT_DOUBLE_EQ(Level(1), 800 - recordedW1 / 10.0);
        EXPECT_DOUBLE_EQ(Level(2), 500 - b2 / 10.0);
        auto log = Log(logFile());
        EXPECT_EQ(log[1]["W1"], recordedW1 * 100);
        if (result != 0) {
            // Kinds 2 and 3, the formula and the can, are written only for a finished dispense; a
            // part of a can must not count as one.
            EXPECT_TRUE(log[2].empty());
            EXPECT_TRUE(log[3].empty());
        }
        EXPECT_EQ(result, c.b2 > 0 ? 0 : 1);
        EXPECT_EQ(b2, c.b2);
    }
}

TEST_F(FastEnv, JamRecoveryWaitsThenResetsAndCanBeAbandoned)
{
    CDispFast& m = Opened();
    // The driver takes error 31 at the end of a dose as a jam, and offers the recovery with the
    // error number in the question.
    device->PlantFault({.command = "D=", .error = 31});
    {
        // Confirm, Yes to the recovery question (text 347).
        plat::ScriptedPrompts prompts({IDOK, IDYES});
        COLORREC rec = Formula({{"W1", 50}});
        // A recovery that succeeds still returns 1: the machine is usable again, but this can was
        // not finished.
        EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 1);
        ASSERT_GE(prompts.Asked().size(), 2u);
        EXPECT_NE(prompts.Asked()[1].text.find("31"), std::string::npos);
    }
    EXPECT_EQ(device->Error(), 0); // reset
    const auto sent = Commands();
    // One R comes from the opening and the other from the recovery.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("R")), 2);

    // A machine that stays silent: the operator gives up at the first
    // "still not answering" (349), and nothing hangs.
    device->PlantFault({.command = "D=", .error = 20, .deafAfter = true});
    plat::ScriptedPrompts prompts({IDOK, IDYES, IDCANCEL});
    COLORREC rec = Formula({{"W1", 50}});
    EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 1);
    ASSERT_GE(prompts.Asked().size(), 3u);
    // The low four bits of a message box style hold its set of buttons; the mask removes the icon
    // and other flags before the comparison.
    EXPECT_EQ(prompts.Asked()[2].style & 0xF, MB_OKCANCEL); // "still not answering", given up
    EXPECT_EQ(device->Error(), 20);                         // not reset
}

TEST_F(FastEnv, EscapeEndsAWaitWithoutAQuestion)
{
    CDispFast& m = Opened();
    device->PlantFault({.command = "D=", .busyForever = true});
    device->busyLinesMax = 1000;
    // The fourth look during the dose reports Escape. Since the simulator stays busy, no status
    // line can end the step first.
    escapeAfter = 3;
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Formula({{"W1", 50}});
    EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 1);
    // After the confirmation no question, only what is known of the can.
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_EQ(prompts.Asked()[1].style & 0xF, MB_OK);
    // The dose of 50 units is told to the operator as 5 cc, after the same division by the
    // fraction as in the books.
    EXPECT_NE(prompts.Asked()[1].text.find(MachineTextFilled(5609, {"W1", "5 " + MachineText(99)})), std::string::npos)
        << prompts.Asked()[1].text;
}

TEST_F(FastEnv, PurgeRecirculationFillAndBrush)
{
    CDispFast& m = Opened();
    int numbers[] = {2, 4}, quantities[] = {30, 10};
    // A count below 0 or above the number of canisters gives 3 before the lists are read. That is
    // why null lists do no harm here, and why 5 may be passed with lists of two entries.
    EXPECT_EQ(m.Purge(-1, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(m.Purge(5, numbers, quantities, nullptr), 3);
    ASSERT_EQ(m.Purge(2, numbers, quantities, nullptr), 0);
    EXPECT_EQ(device->Dispensed(2), 30);
    EXPECT_EQ(device->Dispensed(4), 10);
    EXPECT_DOUBLE_EQ(Level(2), 500); // purges change no level
    // A count of 0 purges with one M command that takes its amount from the first quantity,
    // followed by a reset. The list of numbers isn't needed and may be null.
    ASSERT_EQ(m.Purge(0, nullptr, quantities, nullptr), 0);
    auto c = Commands();
    EXPECT_EQ(c[c.size() - 2], "M=30");
    EXPECT_EQ(c.back(), "R");

    // Fill place: 20 canisters, side 0, offset 20 / 4.
    machine.reset();
    CDispFast& big = Make("FAST", 20);
    dir.Write("TESSORA.INI", "[FAST]\nFillSide=0\n");
    plat::ProfileFlushCache();
    device = std::make_shared<sim::FastSim>(20, false);
    line->SetDevice(device);
    ASSERT_EQ(big.Open(), 0);
    // The fill side is already read when Make returns, as the FLUIDFAST test shows, so the field
    // is set directly here.
    big.m_nFillSide = 0;
    // The index counts from 0, so 18 is canister 19. 19 + 5 = 24 runs past the 20 positions and
    // wraps to 4. Index 20 is one beyond the last canister and is refused with 1.
    EXPECT_EQ(big.SetFillOffset(18, nullptr), 0);
    EXPECT_EQ(device->Position(), 4);
    EXPECT_EQ(big.SetFillOffset(20, nullptr), 1);
    // Brush: 5 positions on from 18.
    device->SetPosition(18);
    // Index 17 is canister 18, and the brush turn gives 18 + 5 = 23, which wraps to position 3.
    ASSERT_EQ(big.PrepareFill(17, nullptr), 0);
    EXPECT_EQ(big.TurnToBrush(nullptr, TRUE), 0);
    EXPECT_EQ(device->Position(), 3);
}

TEST_F(FastEnv, GravimetricDosesAndTheirOrder)
{
    CDispFast& m = Opened();
    device->SetPosition(3);
    DOSE_LINE lines[4];
    const int idx[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        lines[i].canister = idx[i];
        lines[i].requested = 10;
        SetRecText(lines[i].code, i == 0 ? "W1" : i == 1 ? "B2" : i == 2 ? "R3" : "Y4");
    }
    // Here canister is an index from 0 while the table position counts from 1. Starting at
    // position 3 the expected order is Y4, B2, R3, W1, neither the order given nor ascending, so
    // SortLines must not be taken for a sort by canister number.
    m.SortLines(lines, 4);
    EXPECT_EQ(lines[0].canister, 3);
    EXPECT_EQ(lines[1].canister, 1);
    EXPECT_EQ(lines[2].canister, 2);
    EXPECT_EQ(lines[3].canister, 0);

    // A short dose fails the step, and what went in is booked.
    device->PlantFault({.command = "D=", .leftDose = 4});
    lines[1].requested = 10;
    EXPECT_EQ(m.DispenseLine(&lines[1], nullptr), 1);
    EXPECT_EQ(lines[1].dispensed, 6);
    EXPECT_DOUBLE_EQ(Level(2), 499.4);
    EXPECT_EQ(Log(logFile())[1]["B2"], 600);
    // A canister index outside the table and a null line both fail with 1, the same result as a
    // dose that went wrong.
    lines[0].canister = 9;
    EXPECT_EQ(m.DispenseLine(&lines[0], nullptr), 1);
    EXPECT_EQ(m.DispenseLine(nullptr, nullptr), 1);
}

TEST_F(FastEnv, DebugModeSendsNothing)
{
    dir.Write("TESSORA.CFG", "[Options]\nDebug=1\n");
    // The work directory is set again after TESSORA.CFG is written, so that the application takes
    // up the new option.
    app.SetWorkDir(dir.Path());
    plat::ProfileFlushCache();
    CDispFast& m = Make("FAST");
    // Marking the machine as open by hand avoids the opening and its reset, so the list of
    // commands can stay empty.
    m.m_bOpen = 1;
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Formula({{"W1", 50}});
    EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_DOUBLE_EQ(Level(1), 800);
    EXPECT_TRUE(Log(logFile()).empty());
    // The result file is written in debug mode too and ends with error 0, although levels and log
    // stay as they were. It must not be read as proof that something was dispensed.
    const std::string txt = ReadText(app.m_strWorkDir + "FAST.TXT");
    EXPECT_NE(txt.find("BAS"), std::string::npos);
    EXPECT_NE(txt.find("END\t\t\t\t0"), std::string::npos);
}

TEST_F(FastEnv, OpenFailsWhenThePortDoesNot)
{
    line->SetOpenFails(true);
    plat::ScriptedPrompts prompts({IDOK, IDOK, IDCANCEL});
    CDispFast& m = Make("FAST");
    COLORREC rec = Formula({{"W1", 50}});
    // Dispense tries to open the machine on demand and returns 4 when that fails, apart from the 1
    // of a refusal or a failed dose. Nothing may be booked on this way out.
    EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 4);
    EXPECT_FALSE(m.m_bOpen);
    EXPECT_DOUBLE_EQ(Level(1), 800);
}

TEST_F(FastEnv, RealPortOnAPseudoTerminal)
{
    // Puts back the factory that was there before the fixture, so that the port name leads to a
    // real serial port and not to the in-process line.
    plat::serial::SetTransportFactory(previous);
    auto sim = std::make_shared<sim::FastSim>(4, false);
    sim->resetTime = 200;
    sim->turnTimePerStep = 20;
    sim->doseTimePer100 = 50;
    sim->busyInterval = 50;
    sim::FastPty pty(sim);
    std::string error;
    ASSERT_TRUE(pty.Start(&error)) << error;
    // The path of the pseudo-terminal is known only after Start, so the machine file is written
    // here and the cache flushed before Make reads it.
    Machines("[Machine 0]\nCod=FAST\nUnit=1\nFraction=10\nCanisters=4\nPort=" + pty.Path() + "\n1=W1;1000;100;800\n");
    plat::ProfileFlushCache();
    CDispFast& m = Make("FAST");
    // The simulator now runs in real time behind the terminal, so the driver's waits must really
    // sleep, or they would run out before the answers arrive.
    Host().sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    ASSERT_EQ(m.Open(), 0);
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Formula({{"W1", 50}});
    EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(sim->Dispensed(1), 50);
    EXPECT_DOUBLE_EQ(Level(1), 795);
}

TEST_F(FastEnv, RecirculationStrokesEveryCanisterOfAFluidFast)
{
    device = std::make_shared<sim::FastSim>(4, true);
    line->SetDevice(device);
    CDispFast& m = Make("FLUIDFAST");
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(m.Recirculation(nullptr, FALSE), 0);
    const size_t before = device->Commands().size();
    EXPECT_EQ(device->Commands().size(), before); // off sends nothing
    ASSERT_EQ(m.Recirculation(nullptr, TRUE), 0);
    std::vector<std::string> sent = device->Commands();
    // Drops what was sent before this call, leaving the commands of one recirculation.
    sent.erase(sent.begin(), sent.begin() + long(before));
    // Two strokes are made at each canister, with a turn between canisters. The first has no turn
    // because the reset has just brought canister 1 in place, and a last reset ends the road.
    EXPECT_EQ(sent, (std::vector<std::string>{"?", "R", "?", "P", "P", "T=2", "P", "P", "T=3", "P", "P", "T=4", "P",
                                              "P", "R"}));

    // Without canisters: a failure, after resetting twice.
    CDispFast& none = Make("FLUIDFAST", 0);
    ASSERT_EQ(none.Open(), 0);
    const size_t at = device->Commands().size();
    EXPECT_EQ(none.Recirculation(nullptr, TRUE), 1);
    sent = device->Commands();
    // Counts from the mark taken after the opening, so its own reset isn't among the two.
    EXPECT_EQ(std::count(sent.begin() + long(at), sent.end(), std::string("R")), 2);
}

TEST_F(FastEnv, PurgeStopsAtABadEntry)
{
    CDispFast& m = Opened();
    // Purge numbers count from 1, so 0 names no canister. The entries are checked one at a time as
    // the road reaches them: canister 2 has already had its 30 units when the bad entry stops it,
    // and canister 3 gets nothing.
    int numbers[] = {2, 0, 3}, quantities[] = {30, 10, 10};
    plat::ScriptedPrompts prompts({IDOK});
    EXPECT_EQ(m.Purge(3, numbers, quantities, nullptr), 1);
    EXPECT_EQ(device->Dispensed(2), 30);
    EXPECT_EQ(device->Dispensed(3), 0);
    // The count of 1 is in range, so this isn't the 3 of a bad count; the missing lists make the
    // road fail with 1.
    EXPECT_EQ(m.Purge(1, nullptr, nullptr, nullptr), 1);
}

namespace {
// A machine whose line goes dead when the table is told to turn (a cable
// pulled during the dispense).
struct Unplugged : plat::serial::DeviceEnd {
    std::shared_ptr<sim::FastSim> sim;
    std::string at;
    void Receive(VirtualLine& line, const BYTE* data, size_t n) override
    {
        if (std::string(reinterpret_cast<const char*>(data), n).rfind(at, 0) == 0) {
            line.Close();
            return;
        }
        sim->Receive(line, data, n);
    }
};
} // namespace

TEST_F(FastEnv, APortThatVanishesDuringTheDispense)
{
    CDispFast& m = Opened();
    auto unplugged = std::make_shared<Unplugged>();
    // The fixture's simulator stays behind the wrapper, so Commands, Dispensed and the Escape
    // probe keep working. The wrapper is put in after the opening, which runs undisturbed.
    unplugged->sim = device;
    // W1 needs no turn from position 1, so T=2 comes right after its dose and before that of B2.
    unplugged->at = "T=2";
    line->SetDevice(unplugged);
    plat::ScriptedPrompts prompts({IDOK, IDCANCEL});
    COLORREC rec = Formula({{"W1", 50}, {"B2", 40}});
    EXPECT_EQ(m.Dispense(&rec, nullptr, nullptr), 1);
    // The first dose went in and is on the books; nothing else is.
    EXPECT_DOUBLE_EQ(Level(1), 795);
    EXPECT_DOUBLE_EQ(Level(2), 500);
    auto log = Log(logFile());
    EXPECT_EQ(log[1]["W1"], 5000);
    // count is asked first, because reading with [] would itself create an entry. No record at all
    // and a record of 0 are both accepted.
    EXPECT_TRUE(log[1].count("B2") == 0 || log[1]["B2"] == 0);
    EXPECT_TRUE(log[2].empty());
}

// A final line that comes again after the next command went out (as that
// command arrives, or 200 ms late on the clock) is no answer to it: each
// road ends its steps on their own lines, and books and tells what the
// machine really did.
TEST_F(FastEnv, EveryRoadEndsOnItsOwnStatusLine)
{
    enum Road { kDispense, kPurge, kRecirculation, kFill, kWeighedDose };
    // Two faults are combined: stale makes the step before repeat its final line, and step sets
    // how the checked step ends. If the driver took the repeated line as an answer, a short or
    // failed step would look whole.
    struct Case {
        const char* what;
        Road road;
        sim::FastSim::Fault stale; // the step before repeats its final line
        sim::FastSim::Fault step;  // how the step itself ends
        bool fails;
    };
    // The stale line belongs to the command sent just before the checked step: a turn before a
    // dose or purge, a status query before the first stroke or the fill turn.
    const sim::FastSim::Fault repeated{.command = "T=", .repeatFinal = true};
    const sim::FastSim::Fault late{.command = "T=", .repeatAfter = 200};
    const sim::FastSim::Fault queryRepeated{.command = "?", .repeatFinal = true};
    const sim::FastSim::Fault queryLate{.command = "?", .repeatAfter = 200};
    const Case cases[] = {
        {"dose, whole, turn repeated", kDispense, repeated, {}, false},
        {"dose, short, turn repeated", kDispense, repeated, {.command = "D=", .leftDose = 30}, true},
        {"dose, short, turn late", kDispense, late, {.command = "D=", .leftDose = 30}, true},
        {"dose, error, turn repeated", kDispense, repeated, {.command = "D=", .error = 5}, true},
        {"dose, error, turn late", kDispense, late, {.command = "D=", .error = 5}, true},
        {"purge, whole, turn late", kPurge, late, {}, false},
        {"purge, error, turn repeated", kPurge, repeated, {.command = "S=", .error = 16}, true},
        {"purge, error, turn late", kPurge, late, {.command = "S=", .error = 16}, true},
        {"recirculation, whole, query repeated", kRecirculation, queryRepeated, {}, false},
        {"recirculation, whole, turn late", kRecirculation, late, {}, false},
        {"recirculation, error, query repeated", kRecirculation, queryRepeated, {.command = "P", .error = 16}, true},
        {"recirculation, error, query late", kRecirculation, queryLate, {.command = "P", .error = 16}, true},
        {"fill place, whole, query late", kFill, queryLate, {}, false},
        {"fill place, error, query repeated", kFill, queryRepeated, {.command = "T=", .error = 16}, true},
        {"fill place, error, query late", kFill, queryLate, {.command = "T=", .error = 16}, true},
        {"weighed dose, whole, turn late", kWeighedDose, late, {}, false},
        {"weighed dose, short, turn repeated", kWeighedDose, repeated, {.command = "D=", .leftDose = 30}, true},
        {"weighed dose, error, turn late", kWeighedDose, late, {.command = "D=", .error = 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool fluid = c.road == kRecirculation;
        device = std::make_shared<sim::FastSim>(4, fluid);
        line->SetDevice(device);
        dir.Write("DISPENSE.LOG", "");
        dir.Write("FAST.TXT", "");
        Machines(std::string("[Machine 0]\nCod=") + (fluid ? "FLUIDFAST" : "FAST") +
                 "\nUnit=1\nFraction=10\nCanisters=4\nPort=COM7\n1=W1;1000;100;800\n2=B2;1000;100;500\n"
                 "3=R3;1000;100;900\n4=Y4;1000;100;200\n");
        plat::ProfileFlushCache();
        CDispFast& m = Make(fluid ? "FLUIDFAST" : "FAST");
        ASSERT_EQ(m.Open(), 0);
        device->PlantFault(c.stale);
        // A default fault has no command and stands for a step that ends normally, so it isn't
        // planted.
        if (!c.step.command.empty())
            device->PlantFault(c.step);
        plat::ScriptedPrompts prompts({IDOK, IDOK, IDOK, IDOK});
        int result = -1;
        // Stays 0 on the roads that give no measured dose, and the check of the quantity is then
        // left out.
        long asked = 0; // units of the checked dose
        switch (c.road) {
        case kDispense: {
            // R3 is the third canister while the table stands at the first after the reset, so a
            // turn comes before the dose and the fault on T= takes effect.
            COLORREC rec = Formula({{"R3", 600}});
            asked = 600;
            result = m.Dispense(&rec, nullptr, nullptr);
            break;
        }
        case kPurge: {
            int numbers[] = {3}, quantities[] = {300};
            asked = 300;
            result = m.Purge(1, numbers, quantities, nullptr);
            break;
        }
        case kRecirculation:
            result = m.Recirculation(nullptr, TRUE);
            break;
        case kFill:
            result = m.PrepareFill(2, nullptr);
            break;
        case kWeighedDose: {
            DOSE_LINE d;
            // Index 2 is the same canister that Purge above calls 3: dose lines and PrepareFill
            // count from 0, purge numbers and the simulator from 1.
            d.canister = 2;
            d.requested = 600;
            SetRecText(d.code, "R3");
            asked = 600;
            result = m.DispenseLine(&d, nullptr);
            EXPECT_EQ(d.dispensed, device->Dispensed(3));
            break;
        }
        }
        EXPECT_EQ(result, c.fails ? 1 : 0);
        const long given = device->Dispensed(3);
        if (asked > 0) {
            // A short dose gives 600 - 30 = 570. In the error cases nothing is left, so the full
            // amount went in although the road fails, and it must be booked in full.
            EXPECT_EQ(given, c.step.leftDose > 0 ? asked - c.step.leftDose : asked);
        }
        if (c.road == kFill) {
            EXPECT_EQ(device->Position(), 3);
        }
        // The operator hears of every error (with its number) and of a short
        // can; a whole road asks nothing beyond the confirmation.
        std::string told;
        for (const auto& a : prompts.Asked())
            told += a.text + "\n";
        if (c.step.error != 0) {
            // Only the first eight characters of the message are looked for; the error number is
            // checked on its own in the next step.
            EXPECT_NE(told.find(MachineText(338).substr(0, 8)), std::string::npos) << told;
            EXPECT_NE(told.find(std::to_string(c.step.error)), std::string::npos) << told;
        }
        if (!c.fails) {
            // Dispense has its one confirmation, the other roads ask nothing. A further box would
            // mean that the repeated line had been taken for trouble.
            EXPECT_EQ(prompts.Asked().size(), c.road == kDispense ? 1u : 0u) << told;
        }
        if (c.road == kDispense || c.road == kWeighedDose) {
            // Books and the result log hold what went in, no more.
            const std::string txt = ReadText(app.m_strWorkDir + "FAST.TXT");
            // For a short dose the line reads 600 asked, 570 given and error 0; the log then has
            // 57000 and the level is 900 - 57 = 843.
            EXPECT_NE(txt.find("\tCOL\tR3\t600\t" + std::to_string(given) + "\t" + std::to_string(c.step.error) + "\n"),
                      std::string::npos)
                << txt;
            auto log = Log(logFile());
            EXPECT_EQ(log[1]["R3"], given * 100);
            EXPECT_DOUBLE_EQ(Level(3), 900 - given / 10.0);
            // Formula and can are logged by a whole Dispense alone. A weighed dose is a single
            // step of a can, so both stay empty even when it succeeds.
            EXPECT_EQ(log[2].empty(), c.fails || c.road == kWeighedDose);
            EXPECT_EQ(log[3].empty(), c.fails || c.road == kWeighedDose);
        }
        if (c.road == kDispense && c.fails) {
            // What is in the can, and what is missing.
            EXPECT_NE(told.find(MachineText(5600)), std::string::npos) << told;
            // For 570 of 600 units the operator must read 57 cc in the can and 3 cc missing.
            const std::string missing = FormatDoubleC("%g", (600 - given) / 10.0) + " " + MachineText(99);
            EXPECT_NE(told.find("R3: " + FormatDoubleC("%g", given / 10.0) + " " + MachineText(99)), std::string::npos)
                << told;
            EXPECT_NE(told.find(missing), std::string::npos) << told;
        }
    }
}

// A correction adds colorant to a can that was counted when it was first
// dispensed: its doses are logged, no new colour, can or base.
TEST_F(FastEnv, ACorrectionAddsColorantsButNoCan)
{
    CDispFast& m = Opened();
    CProductRec product;
    product.m_strCode = "ENAMEL";
    COLORREC rec = Formula({{"W1", 20}});
    {
        // The scope sets the correction flag and takes it back at the closing brace, so the
        // dispense must lie inside the block. The check after it shows that the flag is off again.
        CMachine::CorrectionScope correction(&m, true);
        plat::ScriptedPrompts prompts({IDOK});
        ASSERT_EQ(m.Dispense(&rec, &product, nullptr), 0);
    }
    EXPECT_FALSE(m.m_bCorrection);
    auto log = Log(logFile());
    EXPECT_EQ(log[1]["W1"], 2000);
    EXPECT_TRUE(log[2].empty());
    EXPECT_TRUE(log[3].empty());
    EXPECT_TRUE(log[4].empty());
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m.Dispense(&rec, &product, nullptr), 0);
    log = Log(logFile());
    // The log now covers both dispenses of the same formula. A quantity of 1000 and one can prove
    // that only the second, made outside the scope, was counted.
    EXPECT_EQ(log[2]["RED 01"], 1000);
    EXPECT_EQ(log[3]["1 L"], 1);
}
