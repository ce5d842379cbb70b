// The WINTINT driver against its stand-in (sim/wintint), a real process in
// a temporary folder: FORMULA.DAT, the mailslot, TANKS and the log.
#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/machines/DispWinTint.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/WinTintFiles.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/testing/DemoTexts.h"

#include "platform/dbase.h"
#include "platform/prompt.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/WaitFor.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the WINTINT driver through a hand-over: it writes FORMULA.DAT, sends a message by mailslot,
// asks the operator to confirm, then reads the levels back from TANKS into the canister entries
// and logs the dispense. The fixture builds both ini files, the table and the program link before
// it creates the driver, and TearDown closes that driver. Since the other process records a
// formula some time after the message, tests wait through Received before they compare. Formulas
// built here have a can of 2500, which some tests then change.
COLORREC Formula(std::vector<std::pair<const char*, DWORD>> lines)
{
    // The braces clear the record, so slots beyond the given lines are blank and Flags is 0 until
    // a test sets it.
    COLORREC r{};
    SetRecText(r.Code, "RED 12");
    SetRecText(r.Base, "B1");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = 2500;
    for (size_t i = 0; i < lines.size(); ++i) {
        SetRecText(r.Dye[i], lines[i].first);
        r.Quantity[i] = lines[i].second;
    }
    return r;
}

// TANKS with the columns the driver reads by position and by name.
void MakeTanks(const std::string& path, const std::vector<std::tuple<int, const char*, double>>& rows)
{
    using F = plat::DbaseTable::Field;
    using K = plat::DbaseTable::FieldKind;
    // Order matters: the code below writes and reads by index, with the maximum at 3, the minimum
    // at 4 and the level at 5. The fillers at 6 to 11 bring COMMENT to 12.
    std::vector<F> fields = {{"ID", K::Integer, 4, 0},    {"TANK_NO", K::Integer, 4, 0}, {"NAME", K::Text, 10, 0},
                             {"MAX_Q", K::Double, 10, 1}, {"MIN_Q", K::Double, 10, 1},   {"CUR_Q", K::Double, 12, 3}};
    for (int i = 6; i < 12; ++i)
        fields.push_back({"F" + std::to_string(i), K::Text, 4, 0});
    fields.push_back({"COMMENT", K::Text, 12, 0});
    plat::DbaseTable t;
    ASSERT_TRUE(t.Create(path, fields)) << t.Error();
    int row = 0;
    for (auto& [n, code, level] : rows) {
        t.WriteInteger(row, 0, row + 1);
        t.WriteInteger(row, 1, n);
        t.WriteDouble(row, 3, 2000);
        t.WriteDouble(row, 4, 200);
        t.WriteDouble(row, 5, level);
        // The colorant code goes into COMMENT, not NAME, which stays unwritten.
        t.WriteText(row, 12, code);
        ++row;
    }
}

// Returns the level of the first row with this code, so for K1 that of tank 1 and not of the later
// tank 9. An unopened table or an unknown code gives -1, which no test uses as a level.
double Level(const std::string& path, const char* code)
{
    plat::DbaseTable t;
    if (!t.Open(path))
        return -1;
    for (int r = 0; r < t.RecordCount(); ++r) {
        double v = 0;
        if (t.Text(r, 12) == code && t.Number(r, 5, v))
            return v;
    }
    return -1;
}

class WinTint : public MachineEnv {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        ::mkdir((dir / "run").c_str(), 0700);
        ::mkdir((dir / "wt").c_str(), 0700);
        ::mkdir((dir / "local").c_str(), 0700);
        // A name of its own, so stand-ins of tests running beside this one
        // do not count as "running".
        exe = "WT" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        ASSERT_EQ(::symlink(TESSORA_SIM_DIR "/WINTINT", (dir / ("wt/" + exe)).c_str()), 0);
        // Both ini files must name the same mailslot and the same Local folder, or the message and
        // the levels would not meet.
        dir.Write("wt/SIM.INI", "[Sim]\nMailslot=\\\\.\\mailslot\\WT\nLocal=" + dir / "local" + "\n" + simExtra);
        dir.Write("WINTINT.INI", "[Directories]\nWinTint=" + dir / "wt" + "\nLocal=" + dir / "local" +
                                     "\n[Const]\nExe=" + exe + "\nDelay=5000\nmailslot=\\\\.\\mailslot\\WT\n");
        // Only tanks 1 and 2 match a canister. K3 has tank number 0 and the second K1 has 9,
        // beyond the three canisters, so neither may reach an entry.
        MakeTanks(dir / "local/TANKS.DBF", {{1, "K1", 1500}, {2, "K2", 800}, {0, "K3", 900}, {9, "K1", 5}});
        // OLD is no code in TANKS, so an entry that still shows it was never rewritten.
        Machines("[Machine 0]\r\nCod=WINTINT\r\nCanisters=3\r\n1=OLD;1;1;1\r\n2=OLD;1;1;1\r\n3=OLD;1;1;1\r\n");
        for (const char* code : {"K1", "K2", "K3"}) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            app.m_Colorants.push_back(std::move(c));
        }
        m.reset(static_cast<CDispWinTint*>(CreateMachine("WINTINT")));
        ASSERT_TRUE(m);
        m->m_nMachine = 0;
        m->m_nCanisters = 3;
        m->m_dUnit = 1;
        m->m_dFraction = 10; // a unit is 0.1 cc
    }
    void TearDown() override
    {
        // The driver is missing when SetUp stopped early. Otherwise Close ends the started process
        // before the base class cleans up.
        if (m)
            m->Close(nullptr);
        m.reset();
        MachineEnv::TearDown();
    }
    // The stand-in's record, waited for (it writes after the message).
    std::string Received(size_t lines = 1)
    {
        // Text is assigned inside the wait, so what is returned is the very content that was
        // counted. Only finished lines count, and a timeout returns whatever was read last, or
        // nothing if the log never appeared.
        std::string r;
        plat::test::WaitFor([&] {
            struct stat st {};
            if (::stat((dir / "wt/RECEIVED.LOG").c_str(), &st) != 0)
                return false;
            r = dir.Read("wt/RECEIVED.LOG");
            return size_t(std::count(r.begin(), r.end(), '\n')) >= lines;
        });
        return r;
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

    // Initialised with the fixture object, so the variable is set before SetUp creates the driver
    // or a test starts a process.
    plat::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir / "run"};
    std::string exe, simExtra;
    // Shared by all fixtures of the process; a plain member would start again at 0 for each test
    // and repeat names.
    static inline int serial = 0;
    std::unique_ptr<CDispWinTint> m;
};

} // namespace

TEST(WinTintFile, FormulaBytesAndTheirReading)
{
    // Two of the four slots count: the blank code is skipped despite its 40, and K2 because its
    // quantity is 0. The skipped slots do not end the list, so K3 is still written.
    COLORREC rec = Formula({{"K1", 120}, {"", 40}, {"K2", 0}, {"K3", 7}});
    wintint::FormulaInput in;
    in.rec = &rec;
    in.withProduct = true;
    // Quotes, carriage returns and line feeds each become one space, so a description cannot close
    // its field or start a new line.
    in.productGroup = "Brand \"A\"";
    in.productDescr = "Wall\r\npaint";
    in.unit = 1;
    in.fraction = 10;
    in.baseText = "Base";
    wintint::FormulaFile f = wintint::WriteFormula(in);
    EXPECT_EQ(f.colorants, 2);
    EXPECT_EQ(f.bytes, "@RUN\r\n@PRD \"Brand  A \" \"Wall  paint\"\r\n@WGH 0\r\n@UNT 1 10\r\n"
                       "@CLR \"RED 12|        Base B1  -  2.5 L        \"\r\n@CAN 2500.0\r\n@FRM 2500.0\r\n"
                       "@CNT \"K1\" 120 \"K3\" 7\r\n@END\r\n");
    wintint::ParsedFormula p;
    std::string why;
    // Reading the bytes back shows that the writer and the parser agree on the format, beyond the
    // exact text compared above.
    ASSERT_TRUE(wintint::ParseFormula(f.bytes, p, why)) << why;
    EXPECT_EQ(p.items, (std::vector<std::pair<std::string, double>>{{"K1", 120}, {"K3", 7}}));
    EXPECT_EQ(p.fraction, 10);

    // Hundredths, a can of 0, no product, no colorant.
    rec = Formula({{"K1", 250}});
    // Flag 2 marks hundredths, so 250 is written as 2.5. With a can of 0 both @CAN and @FRM fall
    // back to 1000.0.
    rec.Flags = 2;
    rec.BaseQuantity = 0;
    in.withProduct = false;
    in.weight = true;
    f = wintint::WriteFormula(in);
    EXPECT_NE(f.bytes.find("@WGH 1\r\n"), std::string::npos);
    EXPECT_NE(f.bytes.find("@CAN 1000.0\r\n@FRM 1000.0\r\n@CNT \"K1\" 2.5\r\n"), std::string::npos);
    EXPECT_EQ(f.bytes.find("@PRD"), std::string::npos);
    // A code of one space is as blank as an empty one. With nothing left to dispense, @CNT is
    // still written, without items.
    rec = Formula({{"K1", 0}, {" ", 5}});
    f = wintint::WriteFormula(in);
    EXPECT_EQ(f.colorants, 0);
    EXPECT_NE(f.bytes.find("\r\n@CNT\r\n@END\r\n"), std::string::npos);

    // Codes that would break the file are refused, naming them.
    for (const char* bad : {"K\"1", "K\n1"}) {
        // The bad code stands behind a good one, to show that the whole formula is refused and not
        // just the one colorant left out.
        rec = Formula({{"K2", 5}, {bad, 5}});
        f = wintint::WriteFormula(in);
        EXPECT_EQ(f.refused, bad);
        EXPECT_TRUE(f.bytes.empty());
    }
    rec = Formula({{"K2", 5}});
    // The @CLR text uses a bar between the formula code and the base, so a bar within the code
    // would move that boundary.
    SetRecText(rec.Code, "A|B");
    EXPECT_EQ(wintint::WriteFormula(in).refused, "A|B");

    // In order: an empty file, a file that stops after @RUN, a fraction of 0, a colorant without
    // an amount, an unclosed quote, and @END ahead of @RUN.
    for (const char* broken :
         {"", "@RUN\r\n", "@RUN\r\n@WGH 0\r\n@UNT 1 0\r\n@CLR \"x\"\r\n@CAN 1\r\n@FRM 1\r\n@CNT\r\n@END\r\n",
          "@RUN\r\n@WGH 0\r\n@UNT 1 1\r\n@CLR \"x\"\r\n@CAN 1\r\n@FRM 1\r\n@CNT \"K1\"\r\n@END\r\n",
          "@RUN\r\n@WGH 0\r\n@UNT 1 1\r\n@CLR \"x\r\n@CAN 1\r\n@FRM 1\r\n@CNT\r\n@END\r\n", "@END\r\n@RUN\r\n"})
        EXPECT_FALSE(wintint::ParseFormula(broken, p, why)) << broken;
}

TEST_F(WinTint, PanelOperationsAreNotOfferedOnLinux)
{
    EXPECT_TRUE(m->IsDispenser());
    EXPECT_FALSE(m->HasRecirculation());
    EXPECT_FALSE(m->HasAgitation());
    EXPECT_FALSE(m->HasServiceWindow());
    EXPECT_FALSE(m->HasTimerSettings());
    // A caller that ignores the Has answers still gets 3 and not 0, so it cannot take the
    // operation for done.
    EXPECT_EQ(m->Purge(-1, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(m->Purge(2, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(m->Initialise(), 3);
    EXPECT_EQ(m->Agitation(nullptr, TRUE), 3);
    EXPECT_EQ(m->Recirculation(nullptr, TRUE), 3);
}

TEST_F(WinTint, DispenseStartsWinTintHandsOverAndReadsTheLevelsBack)
{
    // The operator answers once WinTint has dispensed.
    std::vector<std::string> asked;
    plat::PromptHandler previous = plat::SetPromptHandler([&](const plat::PromptRequest& r) {
        asked.push_back(r.text);
        // Answering only after the record has appeared makes the order certain: Dispense reads
        // TANKS once the confirmation returns, and the levels must have changed by then.
        if (r.text == CDispWinTint::kConfirmText)
            Received();
        return IDOK;
    });
    COLORREC rec = Formula({{"K1", 100}, {"K2", 30}});
    CProductRec product;
    product.m_strCode = "INT";
    product.m_strCategory = "Interior";
    product.m_strDescr = "Wall paint";
    ASSERT_EQ(m->Dispense(&rec, &product, nullptr), 0);
    plat::SetPromptHandler(previous);
    ASSERT_NE(m->StartedPid(), 0);
    EXPECT_EQ(asked.back(), CDispWinTint::kConfirmText);

    const std::string formula = dir.Read("FORMULA.DAT");
    EXPECT_NE(formula.find("@PRD \"Interior\" \"Wall paint\"\r\n"), std::string::npos);
    // Comparing the entire log also proves that exactly one formula was handed over.
    EXPECT_EQ(Received(), "OK " + dir / "FORMULA.DAT" + " K1 K2\n");
    // 100 units are 10 cc, and 1500 less 10 leaves 1490.
    EXPECT_DOUBLE_EQ(Level(dir / "local/TANKS.DBF", "K1"), 1490);

    // The canister keys come from TANKS as WinTint left it; rows that name
    // no canister of ours leave their key at "0".
    EXPECT_EQ(Entry(0, 1), "K1;2000;200;1490");
    // 30 units are 3 cc, so 800 becomes 797. Canister 3 has no row in TANKS and loses its old
    // entry.
    EXPECT_EQ(Entry(0, 2), "K2;2000;200;797");
    EXPECT_EQ(Entry(0, 3), "0");
    // Colorants are logged in thousandths of a cc, 10 cc as 10000, while the formula and the
    // product carry the can size of 2500.
    EXPECT_EQ(Log(0), (std::vector<std::pair<std::string, DWORD>>{{"K1", 10000}, {"K2", 3000}}));
    EXPECT_EQ(Log(1), (std::vector<std::pair<std::string, DWORD>>{{"RED 12", 2500}}));
    EXPECT_EQ(Log(3), (std::vector<std::pair<std::string, DWORD>>{{"INT;B1", 2500}}));

    // Close ends the WinTint this driver started, and only it.
    long pid = m->StartedPid();
    m->Close(nullptr);
    EXPECT_FALSE(plat::IsPidRunning(pid));
}

TEST_F(WinTint, OperatorCancelLogsNothingAndFailures)
{
    {
        // The second answer cancels the confirmation. The formula has been handed over by then,
        // yet neither the log nor the canister entries may change.
        plat::ScriptedPrompts prompts({IDOK, IDCANCEL});
        COLORREC rec = Formula({{"K1", 100}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        EXPECT_TRUE(Log(0).empty());
        EXPECT_TRUE(Log(1).empty());
        EXPECT_EQ(Entry(0, 1), "OLD;1;1;1");
    }
    // Waits for the cancelled formula's line, so it cannot arrive later and be mistaken for that
    // of the last block.
    const std::string before = Received();
    {
        // A code the file cannot carry: refused before the hand-over.
        plat::ScriptedPrompts prompts({IDOK});
        COLORREC rec = Formula({{"K1", 100}, {"K\"2", 5}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        EXPECT_NE(prompts.Asked().back().text.find("K\"2"), std::string::npos);
    }
    {
        // Nothing to dispense: the file, no message, no question.
        plat::ScriptedPrompts prompts({IDOK});
        COLORREC rec = Formula({{"K1", 0}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
        EXPECT_TRUE(prompts.Asked().empty());
        EXPECT_TRUE(Log(1).empty());
    }
    {
        // The stand-in takes hand-overs in order: the record of the next
        // formula handed over is the next line, so the refused one never was.
        plat::ScriptedPrompts prompts({IDOK, IDOK});
        COLORREC rec = Formula({{"K1", 100}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
        const size_t lines = size_t(std::count(before.begin(), before.end(), '\n'));
        const std::string after = Received(lines + 1);
        // Must be fatal: substr below throws if the new text is shorter than the old.
        ASSERT_EQ(after.substr(0, before.size()), before);
        EXPECT_EQ(after.substr(before.size()), "OK " + dir / "FORMULA.DAT" + " K1\n");
    }
}

TEST_F(WinTint, OpenFailures)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        int result;
    };
    const Case cases[] = {
        {"no program", [this] { ::unlink((dir / ("wt/" + exe)).c_str()); }, "WinTint not found", 4},
        {"no TANKS",
         [this] {
             ::unlink((dir / "local/TANKS.DBF").c_str());
             // Points the other program at another folder, while the driver's ini still names the
             // one TANKS was removed from.
             dir.Write("wt/SIM.INI", "[Sim]\nMailslot=\\\\.\\mailslot\\WT\nLocal=" + dir / "wt" + "\n");
         },
         "Error opening LOCAL database", 4},
        {"no mailslot", [this] { dir.Write("wt/SIM.INI", "[Sim]\nError=noslot\n"); }, "Error opening mailslot", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs untouched files and a new program name. The lambdas capture the fixture
        // and not the name, so arrange uses the value this SetUp has set.
        TearDown();
        SetUp();
        c.arrange();
        // Only the mailslot case expects 1. Its shorter delay spares the test the full wait; the
        // 10 replaced characters are exactly Delay=5000.
        if (c.result == 1) {
            std::string ini = dir.Read("WINTINT.INI");
            ini.replace(ini.find("Delay=5000"), 10, "Delay=300");
            dir.Write("WINTINT.INI", ini);
        }
        plat::ScriptedPrompts prompts({IDOK, IDCANCEL});
        COLORREC rec = Formula({{"K1", 100}});
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), c.result);
        bool shown = false;
        for (auto& a : prompts.Asked())
            shown |= a.text.rfind(c.message, 0) == 0;
        EXPECT_TRUE(shown);
        EXPECT_TRUE(Log(0).empty());
    }
}

TEST_F(WinTint, AnUnreadableTanksKeepsTheCanisterKeys)
{
    plat::ScriptedPrompts prompts({IDOK});
    // A good read comes first, so the later checks tell entries kept from that read apart from the
    // OLD ones.
    ASSERT_EQ(m->ReadMachineInfo(), 0);
    EXPECT_EQ(Entry(0, 1), "K1;2000;200;1500");
    dir.Write("local/TANKS.DBF", "not a table");
    EXPECT_EQ(m->ReadMachineInfo(), 1);
    EXPECT_EQ(Entry(0, 1), "K1;2000;200;1500");
    EXPECT_EQ(Entry(0, 2), "K2;2000;200;800");
}

// A TANKS that cannot be used says what is wrong with it by the engine's
// code: missing, not a table, or without the columns the driver needs.
TEST_F(WinTint, DatabaseErrorsCarryTheirOwnCode)
{
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->ReadMachineInfo(), 0);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<int()> run;
        const char* prefix;
    };
    // The cases share one folder and run in this order; each arrange replaces the state the one
    // before it left. They enter through both reading and writing, which report errors alike.
    const Case cases[] = {
        {"missing", [this] { ::unlink((dir / "local/TANKS.DBF").c_str()); }, [this] { return m->ReadMachineInfo(); },
         "Error 0xbd0 : "},
        {"not a table", [this] { dir.Write("local/TANKS.DBF", "not a table"); },
         [this] { return m->SetCanisterLevel("K1", 5); }, "Error 0xd0f : "},
        {"no level column",
         [this] {
             plat::DbaseTable t;
             // This table opens without error, so the failure comes from looking up a column and
             // not from the file.
             ASSERT_TRUE(t.Create(dir / "local/TANKS.DBF", {{"COMMENT", plat::DbaseTable::FieldKind::Text, 10, 0}}));
         },
         [this] { return m->SetCanisterLevel("K1", 5); }, "Error 0xcc1 : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // A new recorder for each case, so its list holds that case's message alone.
        plat::ScriptedPrompts told;
        EXPECT_EQ(c.run(), 1);
        ASSERT_EQ(told.Asked().size(), 1u);
        EXPECT_EQ(told.Asked()[0].text.rfind(c.prefix, 0), 0u) << told.Asked()[0].text;
        EXPECT_EQ(told.Asked()[0].text.back(), '\n');
    }
}

TEST_F(WinTint, SetCanisterLevelWritesTanks)
{
    plat::ScriptedPrompts prompts({IDOK});
    // The code is matched without regard to case: k2 changes the K2 row.
    EXPECT_EQ(m->SetCanisterLevel("k2", 1234.5), 0);
    EXPECT_DOUBLE_EQ(Level(dir / "local/TANKS.DBF", "K2"), 1234.5);
    // An unknown code is an error, while a null one is accepted and returns 0.
    EXPECT_EQ(m->SetCanisterLevel("K9", 1), 1);
    EXPECT_EQ(m->SetCanisterLevel(nullptr, 0), 0);
}

TEST(DriverTexts, EveryDemoLanguageHasTheDriversTexts)
{
    // An empty list means that no demo language lacks any of these texts. A text number that a
    // driver starts to use has to be added here to be checked.
    EXPECT_EQ(demotexts::Missing({33, 49, 56, 57, 81, 140, 188, 208, 338, 418, 455, 457, 458, 459, 460, 461, 462, 464}),
              std::vector<std::string>{});
}
