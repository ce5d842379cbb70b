// The NIT driver: its records, tables and log texts alone, then against the
// plugin stand-in (sim/nit, libnitsim.so) loaded for real by absolute path
// and created by ProgID through the registry stand-in.
#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/machines/DispNit.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/NitRecords.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DispenseLog.h"

#include "platform/automation.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempRegistry.h"

#include <fstream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Log = std::vector<std::pair<std::string, DWORD>>;

// Reads a little-endian 32-bit value. The bytes are joined as unsigned so that a high top byte
// does not shift into a sign bit. Nothing is checked here: off + 3 must lie inside the block.
std::int32_t At(const nit::Bytes& b, size_t off)
{
    return std::int32_t(std::uint32_t(b[off]) | std::uint32_t(b[off + 1]) << 8 | std::uint32_t(b[off + 2]) << 16 |
                        std::uint32_t(b[off + 3]) << 24);
}

// Pins the byte layout the plugin receives, so a field added, resized or moved in a record shows
// up here. The init record is a 4-byte number, a 256-byte path from offset 4, then eleven numbers
// from 260 to 304.
TEST(NitRecords, FieldsAtTheirOffsets)
{
    nit::InitRecord i;
    i.versione = 7;
    i.dataPath = std::string(300, 'p');
    i.porta = 3;
    i.messaggioLatta = -1;
    nit::Bytes b = nit::ToBytes(i);
    ASSERT_EQ(b.size(), 304u);
    EXPECT_EQ(At(b, 0), 7);
    EXPECT_EQ(b[4 + 254], 'p');
    EXPECT_EQ(b[4 + 255], 0); // 255 characters and the end
    EXPECT_EQ(At(b, 260), 3);
    // Not set above, so the 20 is the record's own default.
    EXPECT_EQ(At(b, 276), 20); // SalitaPiatto
    EXPECT_EQ(At(b, 300), -1);
    EXPECT_EQ(nit::InitFromBytes(b).dataPath.size(), 255u);

    // One number, 24 volumes from offset 4 and 24 weights from offset 100 make 4 + 96 + 96 = 196
    // bytes. Slot k counts from zero, so volume[23] lies at 4 + 4 * 23 = 96 and weight[2] at 100 +
    // 8 = 108.
    nit::DoseRecord d;
    d.tipoDosaggio = 1;
    d.volume[0] = 1000;
    d.volume[23] = 5;
    d.weight[2] = 1500;
    b = nit::ToBytes(d);
    ASSERT_EQ(b.size(), 196u);
    EXPECT_EQ(At(b, 0), 1);
    EXPECT_EQ(At(b, 4), 1000);
    EXPECT_EQ(At(b, 96), 5);
    EXPECT_EQ(At(b, 108), 1500);
    EXPECT_EQ(nit::DoseFromBytes(b).weight[2], 1500);

    b = nit::ToBytes(nit::RecircRecord{-1, 2, 90, 600, 60});
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(At(b, 8), 90);
    EXPECT_EQ(At(b, 12), 600);
    EXPECT_EQ(nit::InfoFromBytes(nit::InfoToBytes({1, 2, 3, 4}))[1], 2);
}

TEST(NitRecords, MethodsLogTextsAndErrorTable)
{
    EXPECT_EQ(nit::MethodIndex("HDosaggio"), 6);
    EXPECT_EQ(nit::MethodIndex("Stato"), 18);
    // Method names are matched with their case.
    EXPECT_EQ(nit::MethodIndex("hdosaggio"), -1);
    // The meaning of a result depends on the method: 0 and 2 succeed on a nonzero result, even a
    // negative one, while 6 (HDosaggio) succeeds on 0 and returns an error code otherwise.
    for (auto [m, r, ok] : {std::tuple{0, 0, false}, {0, 1, true}, {2, -1, true}, {6, 0, true}, {6, 16, false}})
        EXPECT_EQ(nit::IsSuccess(m, r), ok) << m << " " << r;
    // The "nit" prefix belongs to the pair of method and text, not to the method alone: HDosaggio
    // has it in error and exception texts but not in the unknown-name text. The texts are compared
    // letter for letter.
    EXPECT_EQ(nit::ErrorText(nit::HDosaggio, 0x10), "nitHDosaggio error 0x0010");
    EXPECT_EQ(nit::ErrorText(nit::ComandiManuali, 0), "ComandiManuali error 0x0000");
    EXPECT_EQ(nit::UnknownNameText(nit::HDosaggio), "HDosaggio failed: unknown intarface function");
    EXPECT_EQ(nit::UnknownNameText(nit::HInizializza), "nitHInizializza failed: unknown intarface function");
    EXPECT_EQ(nit::ExceptionText(nit::HDosaggio, std::int32_t(0x80004005u), "Stalled"),
              "nitHDosaggio failed: InvokeHelper exception 0x80004005 Stalled");
    EXPECT_EQ(nit::ExceptionText(nit::Stato, 1, "x"), "Stato failed: InvokeHelper exception 0x00000001 x");
    EXPECT_EQ(nit::LogLine("12/17/26", "10:00:00", "a\nb"), "12/17/26\t10:00:00\ta b\n");
    // The message is cut to 1023 characters; the other 5 are "d", "t", two tabs and the line end.
    EXPECT_EQ(nit::LogLine("d", "t", std::string(2000, 'x')).size(), 1023u + 5);

    // Codes in the table are hexadecimal, so the line "10" answers 0x10, and the description stops
    // at a second tab, which drops "extra".
    const std::string table = "1\tMotor\r\n10\tEmpty canister\textra\r\n\tBlank code\r\nzz\tNot hex\r\n"
                              "8000\tSilent\r\n" +
                              std::string(1030, '9') + "\r\n";
    bool found = false;
    EXPECT_EQ(nit::LookUpError(table, 0x10, &found), "Empty canister");
    EXPECT_TRUE(found);
    EXPECT_EQ(nit::LookUpError(table, 0x1), "Motor");
    EXPECT_EQ(nit::LookUpError(table, 0), "Blank code"); // blank reads as 0, first wins
    EXPECT_EQ(nit::LookUpError(table, 0x8000), "Silent");
    EXPECT_EQ(nit::LookUpError(table, 0x20, &found), "");
    EXPECT_FALSE(found);

    for (std::int32_t c : {0x1, 0x2, 0x4, 0x8, 0x10, 0x80, 0x800, 0x1000, 0x2000, 0x4000})
        EXPECT_EQ(nit::RecoveryFor(c), nit::Recovery::Told) << c;
    // Codes are compared whole, not as bit masks: 3 combines 1 and 2, which are both Told, yet
    // gets None.
    for (std::int32_t c : {0x20, 0x40, 0x100, 0x200, 0x400, 0, 3})
        EXPECT_EQ(nit::RecoveryFor(c), nit::Recovery::None) << c;
    EXPECT_EQ(nit::RecoveryFor(0x8000), nit::Recovery::Silent);
}

// With the unit of 1 and fraction of 10 that Make sets, 100 means 10 cc of RED and 20 means 2 cc
// of BLU.
COLORREC Example()
{
    COLORREC r{};
    SetRecText(r.Code, "A12");
    SetRecText(r.Base, "W");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = 1000;
    SetRecText(r.Dye[0], "RED");
    r.Quantity[0] = 100;
    SetRecText(r.Dye[1], "BLU");
    r.Quantity[1] = 20;
    return r;
}

// Runs the real driver against the simulator library. The test steers the simulator through
// nit/NITSIM.INI, and reads back what it was sent from nit/RECEIVED.LOG and from one .bin file per
// method.
class Nit : public MachineEnv {
protected:
    void SetUp() override
    {
        // Must come first: it gives app its work folder and installs the host hooks that the
        // driver runs under.
        MachineEnv::SetUp();
        ::mkdir((dir / "nit").c_str(), 0700);
        ::mkdir((dir / "DATABASE").c_str(), 0700);
        ::mkdir((dir / "DATABASE/En").c_str(), 0700);
        app.m_strDatabaseDir = dir / "DATABASE/";
        app.m_strLanguage = "En/";
        dir.Write("DATABASE/En/NIT.DAT", "10\tCanister empty\r\n20\tDoor open\r\n8000\tReset\r\n");
        // The simulator appears under the plugin's file name inside the work folder, so the driver
        // loads it as it would load the plugin.
        ASSERT_EQ(::symlink(TESSORA_SIM_DIR "/libnitsim.so", (dir / "nit/NIT_ProtocolloSeriale.dll").c_str()), 0);
        Settings("");
        SimIni("");
        Machines(Section(3));
        // The two densities differ so that a weight in a dose record shows which colorant it was
        // computed from.
        for (auto [code, density] : {std::pair{"RED", 1.5}, std::pair{"BLU", 2.0}}) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            c->m_dDensity = density;
            app.m_Colorants.push_back(std::move(c));
        }
    }
    void TearDown() override
    {
        // The driver goes while the test hooks are still installed; the base class then restores
        // the host.
        m.reset();
        MachineEnv::TearDown();
    }
    // Extra lines land in the same section because they follow it without a new header. The
    // canister count is independent of the entries listed, so a test can leave canisters without
    // an entry. Canister 3 repeats RED with a lower level.
    static std::string Section(int canisters, const std::string& extra = "")
    {
        return "[Machine 0]\r\nCod=NIT\r\nUnit=1\r\nFraction=10\r\nCanisters=" + std::to_string(canisters) +
               "\r\n1=RED;2000;200;1500\r\n2=BLU;2000;200;1500\r\n3=RED;2000;200;100\r\n" + extra;
    }
    // Replaces the whole file, so settings from an earlier call are gone; extra continues the
    // [NIT] section.
    void Settings(const std::string& extra) { dir.Write("TESSORA.INI", "[NIT]\nPorta=4\n" + extra); }
    // Replaces the simulator's settings, so errors injected by an earlier call end here. The
    // levels follow under their own header and match those of Section.
    void SimIni(const std::string& text)
    {
        dir.Write("nit/NITSIM.INI", text + "\n[Levels]\n1=1500\n2=1500\n3=100\n");
        plat::ProfileFlushCache();
    }
    // Sets by hand what the driver needs from the machine's section; unit and fraction must agree
    // with Section. The cast is unchecked and relies on the factory giving a CDispNit for "NIT". A
    // driver already held is destroyed, so the new one starts unopened.
    void Make(int canisters = 3)
    {
        m.reset(static_cast<CDispNit*>(CreateMachine("NIT")));
        m->m_nMachine = 0;
        m->m_nCanisters = canisters;
        m->m_dUnit = 1;
        m->m_dFraction = 10;
    }
    // The prompts live only for this call, so the test installs its own afterwards. A failed
    // ASSERT leaves this helper but not the calling test.
    void OpenIt()
    {
        Make();
        plat::ScriptedPrompts prompts({IDOK});
        ASSERT_EQ(m->Open(), 0);
        ASSERT_EQ(m->m_bOpen, 1);
    }
    // Gives empty text when there is no log yet, so a search for a method that was never called
    // simply finds nothing.
    std::string Received() { return Exists("nit/RECEIVED.LOG") ? dir.Read("nit/RECEIVED.LOG") : std::string(); }
    std::string NitLog() { return Exists("NIT.LOG") ? dir.Read("NIT.LOG") : std::string(); }
    // Holds the block of the latest call of that method; earlier calls are visible only in
    // RECEIVED.LOG.
    nit::Bytes Block(const std::string& method)
    {
        std::string s = dir.Read("nit/" + method + ".bin");
        return nit::Bytes(s.begin(), s.end());
    }
    bool Exists(const std::string& rel)
    {
        struct stat st {};
        return ::stat((dir / rel).c_str(), &st) == 0;
    }
    // Type 0 gives the colorants dispensed, type 1 the formula itself.
    Log Logged(int type)
    {
        std::vector<DISPENSELOG_REC> out;
        app.ReadDispenseLog(out, type, 0, 0, 99999999);
        Log r;
        for (auto& x : out)
            r.emplace_back(x.Name(), x.quantity);
        return r;
    }
    static bool Saw(const plat::ScriptedPrompts& p, const std::string& piece)
    {
        for (auto& a : p.Asked())
            if (a.text.find(piece) != std::string::npos)
                return true;
        return false;
    }

    plat::test::TempRegistry registry;
    // The base class is built before this member, so dir already exists when its path is taken.
    plat::test::ScopedEnv simDir{"NITSIM_DIR", dir / "nit"};
    std::unique_ptr<CDispNit> m;
};

TEST_F(Nit, OpenRegistersCreatesAndInitialises)
{
    OpenIt();
    EXPECT_EQ(plat::automation::ClsidFromProgId("NIT_ProtocolloSeriale.NIT_CInterface").empty(), false);
    nit::Bytes init = Block("HInizializza");
    ASSERT_EQ(init.size(), 304u);
    EXPECT_EQ(At(init, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(init.data()) + 4), dir / "nit/");
    EXPECT_EQ(At(init, 260), 4); // Porta
    EXPECT_EQ(At(init, 300), 1); // MessaggioLatta
    // No memory block passed to the plugin is left allocated after the call.
    EXPECT_EQ(plat::automation::GlobalBlockCount(), 0u);
    // Opened once: EnsureOpen no longer asks.
    plat::ScriptedPrompts none({IDCANCEL});
    EXPECT_TRUE(m->EnsureOpen());
    EXPECT_TRUE(none.Asked().empty());
}

TEST_F(Nit, DispenseSendsVolumesAndWeightsThenLevelsAndLog)
{
    Settings("TipoDosaggio=1\n");
    OpenIt();
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    ASSERT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_NE(prompts.Asked().front().text.find("1 L"), std::string::npos);
    nit::Bytes dose = Block("HDosaggio");
    ASSERT_EQ(dose.size(), 196u);
    EXPECT_EQ(At(dose, 0), 1);
    // A slot is the canister's number less one: RED goes out of canister 1 although canister 3
    // holds it too. Its weight is 10000 * 1.5 = 15000, that of BLU 2000 * 2.0 = 4000.
    EXPECT_EQ(At(dose, 4), 10000);   // RED: 100 units of 1/10 cc in thousandths
    EXPECT_EQ(At(dose, 8), 2000);    // BLU
    EXPECT_EQ(At(dose, 100), 15000); // RED weighs 1.5 g/cc
    EXPECT_EQ(At(dose, 104), 4000);
    // Levels count whole cc, so 10 cc take 1500 to 1490, while the log below keeps the thousandths
    // that were sent.
    EXPECT_EQ(Entry(0, 1), "RED;2000;200;1490");
    EXPECT_EQ(Entry(0, 2), "BLU;2000;200;1498");
    EXPECT_EQ(Logged(0), (Log{{"RED", 10000}, {"BLU", 2000}}));
    EXPECT_EQ(Logged(1), (Log{{"A12", 1000}}));
    EXPECT_EQ(plat::automation::GlobalBlockCount(), 0u);
}

TEST_F(Nit, ServerErrorsAreShownWithTheirTextAndRecovered)
{
    OpenIt();
    struct Case {
        const char* sim;
        const char* text;      // in the error box
        const char* recovered; // text 432 / 433 piece, "" none
        bool recoveryCalled;
    };
    // Together the cases cover the three kinds of recovery. 0x10 is recovered and the outcome
    // told, by text 433 when the simulator recovers and 432 when it does not; 0x8000 is recovered
    // without a further text; 0x20 is not recovered at all. 0x40 is absent from NIT.DAT, so its
    // description stays empty.
    const Case cases[] = {
        {"[Errors]\nHDosaggio=0x10\n", "NIT 0x0010\nCanister empty (HDosaggio)", "432", true},
        {"[Sim]\nRecover=1\n[Errors]\nHDosaggio=0x10\n", "NIT 0x0010", "433", true},
        {"[Errors]\nHDosaggio=0x20\n", "NIT 0x0020\nDoor open (HDosaggio)", "", false},
        {"[Errors]\nHDosaggio=0x8000\n", "NIT 0x8000\nReset (HDosaggio)", "", true},
        {"[Errors]\nHDosaggio=0x40\n", "NIT 0x0040\n (HDosaggio)", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        // The driver stays open across the cases and only the simulator's settings change. The
        // received log is removed each time, or an earlier case's HRecuperoErrori would be found
        // again.
        SimIni(c.sim);
        ::unlink((dir / "nit/RECEIVED.LOG").c_str());
        plat::ScriptedPrompts prompts({IDOK});
        COLORREC rec = Example();
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        EXPECT_TRUE(Saw(prompts, c.text));
        if (*c.recovered) {
            EXPECT_EQ(prompts.Asked().back().text, MachineText(std::atoi(c.recovered)));
        }
        EXPECT_EQ(Received().find("HRecuperoErrori") != std::string::npos, c.recoveryCalled);
        // A dose that failed is neither taken from the level nor logged.
        EXPECT_EQ(Entry(0, 1), "RED;2000;200;1500");
        EXPECT_TRUE(Logged(0).empty());
    }
    EXPECT_NE(NitLog().find("\tnitHDosaggio error 0x0010\n"), std::string::npos);
}

TEST_F(Nit, ExceptionsAndUnknownNamesBecomeResults)
{
    // Set before opening, because the method names are resolved while the driver opens.
    SimIni("[Sim]\nMissing=HDosaggio,Stato\n");
    OpenIt();
    // One unresolved name does not fail the opening. The error is kept in the place of the
    // method's id and comes back as the result when the method is used.
    EXPECT_EQ(m->m_Dispatch.m_ids[nit::HDosaggio], DISP_E_UNKNOWNNAME);
    EXPECT_NE(NitLog().find("InitDispatch failed: GetIDsOfNames returned 0x80020006 for 6\n"), std::string::npos);
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_EQ(m->m_Dispatch.m_lastResult, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(Received().find("HDosaggio"), std::string::npos); // never called
    EXPECT_NE(NitLog().find("\tHDosaggio failed: unknown intarface function\n"), std::string::npos);

    // Names and connection are set up on opening, so this part needs a new driver. The prompts
    // above are still in scope and record its error box.
    Make();
    SimIni("[Exceptions]\nHInizializza=0x80004005;Port COM4 not found\n");
    EXPECT_EQ(m->Open(), 1);
    EXPECT_EQ(m->m_bOpen, 0);
    EXPECT_NE(NitLog().find("nitHInizializza failed: InvokeHelper exception 0x80004005 Port COM4 not found"),
              std::string::npos);
    EXPECT_TRUE(Saw(prompts, "(HInizializza)"));
}

TEST_F(Nit, MissingLibraryFailsTheOpenAndAsksAgain)
{
    // The first path is absolute but names nothing; the second names the link made in SetUp but is
    // relative. Both must fail in the same way.
    for (const std::string& path : {dir / "nowhere/NIT.dll", std::string("nit/NIT_ProtocolloSeriale.dll")}) {
        SCOPED_TRACE(path);
        // An empty registry for each path, so that no earlier registration can satisfy the ProgID.
        plat::test::TempRegistry fresh;
        Settings("Dll=" + path + "\n");
        Make();
        // OK closes the error box of the failed opening; Cancel answers the question that the
        // dispense asks.
        plat::ScriptedPrompts prompts({IDOK, IDCANCEL});
        EXPECT_EQ(m->Open(), 1);
        EXPECT_TRUE(Saw(prompts, "NIT 0x800401F3\n (InitDispatch)"));
        EXPECT_NE(NitLog().find("InitDispatch failed: CLSIDFromProgID returned 0x800401F3"), std::string::npos);
        // Not open: the next use asks first (text 366), and Cancel ends it.
        COLORREC rec = Example();
        // Result 4 tells a declined opening apart from a failed dispense, which gives 1.
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 4);
    }
}

TEST_F(Nit, CanistersBeyondTheRecordAreRefusedBeforeSending)
{
    // A dose record has 24 slots, so canister 25 is the first without one. The machine itself may
    // have more canisters and still opens.
    Machines(Section(26, "25=GRN;2000;200;1500\r\n"));
    auto c = std::make_unique<CColorantRec>();
    c->m_strCode = "GRN";
    app.m_Colorants.push_back(std::move(c));
    Make(26);
    {
        plat::ScriptedPrompts prompts({IDOK});
        ASSERT_EQ(m->Open(), 0);
    }
    plat::ScriptedPrompts prompts({IDOK});
    COLORREC rec = Example();
    SetRecText(rec.Dye[1], "GRN");
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_TRUE(Saw(prompts, "GRN - " + MachineText(5141)));
    int numbers[] = {25};
    int values[] = {10};
    // Both forms of purge are refused: the one naming canister 25, and the one for the whole
    // machine, whose 26 canisters pass the record's end.
    EXPECT_EQ(m->Purge(1, numbers, values, nullptr), 1);
    EXPECT_EQ(m->Purge(0, nullptr, values, nullptr), 1);
    EXPECT_EQ(Received().find("HDosaggio"), std::string::npos);
}

TEST_F(Nit, PurgeInBatchesWithEachCanistersOwnDensity)
{
    // 20 canisters, 9 to 16 without an entry: the middle batch is skipped.
    std::string extra;
    for (int k : {4, 5, 6, 7, 8, 17, 18, 19, 20})
        extra += std::to_string(k) + "=BLU;2000;200;1500\r\n";
    Machines(Section(20, extra));
    Settings("TipoDosaggio=1\n");
    Make(20);
    {
        plat::ScriptedPrompts prompts({IDOK});
        ASSERT_EQ(m->Open(), 0);
    }
    // A count of 0 purges the whole machine, and this one amount then applies to every canister.
    int values[] = {10};
    EXPECT_EQ(m->Purge(0, nullptr, values, nullptr), 0);
    const std::string got = Received();
    size_t calls = 0;
    for (size_t p = got.find("HDosaggio"); p != std::string::npos; p = got.find("HDosaggio", p + 1))
        ++calls;
    // Batches of eight cover 1 to 8, 9 to 16 and 17 to 20; the middle one has nothing to send,
    // which leaves two calls.
    EXPECT_EQ(calls, 2u);
    nit::Bytes last = Block("HDosaggio"); // positions 17 to 20
    // Canister 17 is slot 16. The amount 10 over the fraction 10 is 1 cc, sent as 1000, and BLU's
    // density doubles it to a weight of 2000.
    EXPECT_EQ(At(last, 4 + 4 * 16), 1000);
    EXPECT_EQ(At(last, 100 + 4 * 16), 2000); // BLU, 2 g/cc
    EXPECT_EQ(At(last, 4 + 4 * 20), 0);

    // Single canisters: the weight of canister 2 is BLU's, whatever the
    // colour group.
    int numbers[] = {2, 9};
    // Amounts pair with numbers by position: canister 2 gets 5 / 10 = 0.5 cc, sent as 500 and
    // weighing 1000.
    int amounts[] = {5, 7};
    EXPECT_EQ(m->Purge(2, numbers, amounts, nullptr), 0);
    nit::Bytes one = Block("HDosaggio");
    EXPECT_EQ(At(one, 8), 500);
    EXPECT_EQ(At(one, 104), 1000);
    EXPECT_EQ(At(one, 4 + 4 * 8), 0); // canister 9 has no entry
    // Levels and log are the caller's.
    EXPECT_EQ(Entry(0, 2), "BLU;2000;200;1500");

    // A count above the machine's 20 canisters or below zero gives 3, apart from the 1 given when
    // there are no amounts.
    EXPECT_EQ(m->Purge(21, numbers, amounts, nullptr), 3);
    EXPECT_EQ(m->Purge(-1, numbers, amounts, nullptr), 3);
    EXPECT_EQ(m->Purge(0, nullptr, nullptr, nullptr), 1); // nothing to send
}

TEST_F(Nit, AFailureAtEachStepEndsTheOperation)
{
    OpenIt();
    struct Case {
        const char* what;
        const char* sim;
        std::vector<int> answers;
        // A plain function pointer, so the lambdas below must not capture anything.
        int (*run)(CDispNit&);
        int result;
        const char* shown; // piece of a message, "" none
        const char* notCalled;
    };
    auto dispense = [](CDispNit& n) {
        COLORREC rec = Example();
        return n.Dispense(&rec, nullptr, nullptr);
    };
    auto lowLevel = [](CDispNit& n) {
        COLORREC rec = Example();
        SetRecText(rec.Dye[0], "RED");
        // Leaves 50 cc where the canister's entry has 200 as its reserve, so the driver asks a
        // second question, which the case answers with No.
        rec.Quantity[0] = 14500; // 1450 cc of 1500: below the reserve
        return n.Dispense(&rec, nullptr, nullptr);
    };
    auto recirc = [](CDispNit& n) { return n.Recirculation(nullptr, TRUE); };
    auto calibrate = [](CDispNit& n) { return n.Calibrate(); };
    // In each row notCalled is the method that would have come next, which shows where the
    // operation stopped. Cancelling the recirculation dialog counts as a normal end and gives 0,
    // unlike cancelling a dispense, which gives 1.
    const Case cases[] = {
        {"confirmation cancelled", "", {IDCANCEL}, dispense, 1, "", "HDosaggio"},
        {"reserve declined", "", {IDOK, IDNO}, lowLevel, 1, "", "HDosaggio"},
        {"reading the recirculation",
         "[Errors]\nHDatiRicircolo=0x20\n",
         {IDOK},
         recirc,
         1,
         "(HDatiRicircolo)",
         "HImpostaRicircolo"},
        {"recirculation dialog cancelled", "", {IDCANCEL}, recirc, 0, "", "HImpostaRicircolo"},
        {"setting the recirculation",
         "[Errors]\nHImpostaRicircolo=0x20\n",
         {IDOK},
         recirc,
         1,
         "(HImpostaRicircolo)",
         ""},
        {"calibration data",
         "[Errors]\nHRichiestaDati=0x20\n",
         {IDOK},
         calibrate,
         1,
         "(HRichiestaDati)",
         "Calibrazione"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimIni(c.sim);
        ::unlink((dir / "nit/RECEIVED.LOG").c_str());
        plat::ScriptedPrompts prompts(c.answers);
        EXPECT_EQ(c.run(*m), c.result);
        if (*c.shown) {
            EXPECT_TRUE(Saw(prompts, c.shown));
        }
        if (*c.notCalled) {
            EXPECT_EQ(Received().find(c.notCalled), std::string::npos);
        }
        EXPECT_EQ(Entry(0, 1), "RED;2000;200;1500");
        EXPECT_TRUE(Logged(0).empty());
    }
}

TEST_F(Nit, RecirculationCalibrationAndServiceWindow)
{
    SimIni("[Recirc]\nDuration=45\nInterval=630\n");
    OpenIt();
    plat::ScriptedPrompts prompts({IDOK});
    EXPECT_EQ(m->Recirculation(nullptr, TRUE), 0);
    nit::Bytes set = Block("HImpostaRicircolo");
    EXPECT_EQ(At(set, 0), -1);
    EXPECT_EQ(At(set, 8), 45);
    // 630 seconds are ten and a half minutes; the half is dropped and 10 * 60 = 600 is sent back.
    EXPECT_EQ(At(set, 12), 600); // whole minutes
    EXPECT_EQ(At(set, 16), 60);

    // Privilegi 0: no service window; 2: not offered but it works.
    EXPECT_FALSE(m->HasServiceWindow());
    EXPECT_EQ(m->ShowServiceWindow(), 1);
    // Takes effect on the driver that is already open, without a new opening.
    Settings("Privilegi=2\n");
    EXPECT_FALSE(m->HasServiceWindow());
    EXPECT_EQ(m->ShowServiceWindow(), 0);
    // This setting makes the driver choose calibration by weight; without it, as in the next step,
    // it calibrates by volume.
    SimIni("[Sim]\nWeight=1\n");
    EXPECT_EQ(m->Calibrate(), 0);
    EXPECT_NE(Received().find("Calibrazione_Ponderale 2\n"), std::string::npos);
    // A yes/no method answering 0 is a refusal, which the driver reports with text 439.
    SimIni("[Sim]\nYesNo=0\n");
    EXPECT_EQ(m->Calibrate(), 1);
    EXPECT_NE(Received().find("Calibrazione_Volumetrica 2\n"), std::string::npos);
    EXPECT_EQ(prompts.Asked().back().text, MachineText(439));

    // A yes/no method the server does not know is no success.
    Make();
    // The unknown-name result is itself nonzero, so a bare nonzero test would take it for a yes.
    // The names must be missing before Open, which resolves them.
    SimIni("[Sim]\nMissing=ComandiManuali,Calibrazione_Volumetrica\n");
    ASSERT_EQ(m->Open(), 0);
    EXPECT_EQ(m->ShowServiceWindow(), 1);
    EXPECT_EQ(m->Calibrate(), 1);
}

} // namespace
