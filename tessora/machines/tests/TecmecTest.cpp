// The TECMEC driver against its stand-in ColorTecmecDriver (sim/tecmec), a
// real process in a temporary folder: the formula file, the busy file, the
// supplied-formula file, the tank table of Macchina.mdb.
#include "tessora/machines/tests/ExchangeTestEnv.h"

#include "tessora/machines/DispTecmec.h"
#include "tessora/machines/MachineDatabase.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/TecmecFiles.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"

#include "platform/busyfile.h"
#include "platform/testing/JetFixture.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/WaitFor.h"
#include "platform/prompt.h"

#include <chrono>
#include <clocale>
#include <csignal>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the TECMEC driver through a dispense and compares three results: the file the other
// process recorded, the dispense log and the canister entries. The fixture writes the
// configuration before it creates the driver, and each test opens the driver itself, then may
// change the program's behaviour with Sim between dispenses. Tests without the fixture call the
// tecmec functions directly, on text or on a Jet file, and start no process. Formulas built here
// have a can of 1000, so amounts per litre equal the amounts dispensed.
COLORREC Formula(std::vector<std::pair<const char*, DWORD>> lines)
{
    return ExchangeFormula(1000, lines);
}

class Tecmec : public ExchangeEnv<CDispTecmec> {
protected:
    void SetUp() override
    {
        MachineEnv::SetUp();
        // A fatal assertion inside a helper returns only from that helper. The wrapper ends SetUp
        // as well, so no driver is created without its program.
        ASSERT_NO_FATAL_FAILURE(LinkStandIn("tec", {"tec/x"}, "ColorTecmecDriver", "CTD"));
        // The busy file path must stay the one FailuresLeaveTheLogAndTheRecord holds, or that test
        // would block nothing.
        dir.Write("tec/MACC.INI", "[Driver]\nBusyFile=" + dir / "tec/BUSY.TXT" +
                                      "\nNomeFile=" + dir / "tec/x/FORMULA.TXT" +
                                      "\nSuppliedFormula=" + dir / "tec/x/SUPPLIED.TXT" + "\n");
        dir.Write("TESSORA.INI", "[TECMEC]\nPath=" + dir / "tec/" + "\nModule=" + program + "\n");
        Sim("");
        // The 1;1;1 values differ from anything the tank table gives, so a test can tell an entry
        // that was rewritten from one left alone.
        Machines(
            "[Machine 0]\r\nCod=TECMEC\r\nCanisters=4\r\n1=TW;1;1;1\r\n2=BK;1;1;1\r\n3=YO;1;1;1\r\n4=RO;1;1;1\r\n");
        // RO gets group 7 and the others 0, which lets the tests check that a tank read passes
        // over a colorant of another group.
        for (auto [code, group] : {std::pair{"TW", 0}, std::pair{"BK", 0}, std::pair{"YO", 0}, std::pair{"RO", 7}}) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            c->m_nGroup = group;
            app.m_Colorants.push_back(std::move(c));
        }
        RecordCancelWait();
        CreateDriver("TECMEC", 4);
    }
    // The stand-in records what it took a moment after it was handed over.
    std::string WaitLast(size_t count)
    {
        // A timeout is not reported here. The list is read again and a short one gives an empty
        // string, so the caller's comparison fails instead of an index running past the end. The
        // count starts at one: 3 returns r[2].
        plat::test::WaitFor([&] { return Received().size() >= count; });
        auto r = Received();
        return r.size() >= count ? r[count - 1] : std::string();
    }
};

} // namespace

TEST(TecmecFile, FormulaAndSupplied)
{
    tecmec::FormulaInput in;
    in.product = "Wall \"matt\"";
    in.color = "RED 12";
    in.base = "B1";
    in.unitText = "L";
    in.baseQuantity = 2500;
    in.unit = 1;
    in.fraction = 10;
    // 100 units at 10 to the cc are 10 cc, the T total. The C amounts are per litre, so the 2.5
    // litre can makes that 4.000. A slot of 0 is still written. Each quote inside the product name
    // becomes a space.
    in.slots = {{"TW", 100}, {"BK", 0}};
    tecmec::FormulaFile f = tecmec::WriteFormula(in);
    EXPECT_EQ(f.bytes,
              "P,Tessora\r\nI,\"Wall  matt \"\r\nI,\"RED 12\"\r\nI,\"B1\"\r\nT,10.000, 3\r\nL,2.5, 0\r\n"
              "R,\"B1\", 0,0\r\nC,\"TW\", 4.000,-1\r\nC,\"BK\", 0.000,-1\r\nU,\"L\",0\r\nD,0,-1\r\nN,1,-1\r\nV,1\r\n");
    // Hundredths divide by a further 100: the total goes from 10.000 to 0.100 and the amount per
    // litre from 4.000 to 0.040. Weight turns the V line from 1 to 0.
    in.hundredths = true;
    in.byWeight = true;
    f = tecmec::WriteFormula(in);
    EXPECT_NE(f.bytes.find("T,0.100, 3\r\nL,2.5, 0\r\n"), std::string::npos);
    EXPECT_NE(f.bytes.find("C,\"TW\", 0.040,-1\r\n"), std::string::npos);
    EXPECT_NE(f.bytes.find("V,0\r\n"), std::string::npos);
    // A comma would split the field, so the code is refused and named. A can of 0 is refused too,
    // since the amounts per litre are divided by its size.
    in.slots = {{"T,W", 1}};
    EXPECT_EQ(tecmec::WriteFormula(in).refused, "T,W");
    in.slots = {{"TW", 1}};
    in.baseQuantity = 0;
    EXPECT_EQ(tecmec::WriteFormula(in).refused, "0");
    EXPECT_EQ(tecmec::Command("SML"), "X,SML");

    // An empty answer means an unknown code, which is why ZZ leaves no entry. Both spellings of TW
    // become one code, yet their lines stay separate entries and are not summed.
    auto canonical = [](const std::string& c) { return c == "tw" || c == "TW" ? std::string("TW") : std::string(); };
    tecmec::Supplied s;
    tecmec::ReadSupplied("&COMP,\"tw\",1,5\r\n&COMP,\"TW\",2,0\r\n&COMP,\"ZZ\",3,3\r\n&mode,\"p\"\r\n"
                         "&COMP,TW,1.5,0\r\n&TERM,\"ERR\"\r\n&TERM,\"ok\"\r\n",
                         canonical, s);
    EXPECT_EQ(s.codes, (std::vector<std::string>{"TW", "TW", "TW"}));
    EXPECT_EQ(s.amounts, (std::vector<unsigned long>{5000, 2000, 0}));
    EXPECT_TRUE(s.terminated && s.ok);
    // Without a &TERM line the result is not terminated, so amounts already read cannot pass for a
    // finished answer.
    tecmec::Supplied none;
    tecmec::ReadSupplied("&COMP,TW,1,1\r\n", canonical, none);
    EXPECT_FALSE(none.terminated);
}

TEST_F(Tecmec, TheWholeRoadAgainstTheProgram)
{
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->Open(), 0);
    EXPECT_EQ(m->Version, "[3.1.4.1]");
    EXPECT_EQ(m->Name, "Color Tecmec Driver");

    COLORREC rec = Formula({{"TW", 100}, {"YO", 25}});
    CProductRec product;
    product.m_strCode = "INT";
    ASSERT_EQ(m->Dispense(&rec, &product, nullptr), 0);
    // The total is (100 + 25) / 10 = 12.500. The can is one litre, so the C amounts are simply
    // 10.000 and 2.500.
    EXPECT_EQ(Received().back(),
              "P,Tessora | I,\"\" | I,\"RED 12\" | I,\"B1\" | T,12.500, 3 | L,1, 0 | R,\"B1\", 0,0 | "
              "C,\"TW\", 10.000,-1 | C,\"YO\", 2.500,-1 | U,\"L\",0 | D,0,-1 | N,1,-1 | V,1");
    // Colorants are logged in thousandths of a cc: 100 units are 10 cc, logged as 10000.
    EXPECT_EQ(Log(0), (std::vector<std::pair<std::string, DWORD>>{{"TW", 10000}, {"YO", 2500}}));
    EXPECT_EQ(Log(2), (std::vector<std::pair<std::string, DWORD>>{{"1 L", 1}}));
    // Success clears the quantities in the caller's record; a failed dispense must leave them, as
    // the next test checks.
    EXPECT_EQ(rec.Quantity[0], 0u);

    // The tank table from Macchina.mdb, as the program left it; RO is of
    // another colour group and stays.
    EXPECT_EQ(m->ReadMachineInfo(), 0);
    // The levels lie below 1500 by exactly what was dispensed: 10 cc of TW and 2.5 cc of YO.
    EXPECT_EQ(Entry(0, 1), "TW;2000;200;1490.000;");
    EXPECT_EQ(Entry(0, 3), "YO;2000;200;1497.500;");
    EXPECT_EQ(Entry(0, 4), "RO;1;1;1");

    // The count is taken before the window command, so that command is entry n + 1 and the closing
    // one n + 2.
    size_t n = Received().size();
    EXPECT_EQ(m->ShowServiceWindow(), 0);
    EXPECT_EQ(WaitLast(n + 1), "X,SML");
    // The pid is read before Close, while the driver still has its process.
    long pid = m->StartedPid();
    m->Close(nullptr);
    EXPECT_EQ(WaitLast(n + 2), "X,XXX");
    EXPECT_TRUE(plat::test::WaitFor([&] { return !plat::IsPidRunning(pid); }));
    EXPECT_EQ(m->Purge(0, nullptr, nullptr, nullptr), 1);
}

TEST_F(Tecmec, FailuresLeaveTheLogAndTheRecord)
{
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->Open(), 0);
    // The same record goes through the failures below, so the checks at the end cover all of them
    // together.
    COLORREC rec = Formula({{"TW", 100}});

    Sim("Term=ERR 12\n");
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_TRUE(Saw(prompts, "ERR 12"));

    // A can of 0 is refused before anything is written.
    Sim("");
    size_t n = Received().size();
    COLORREC empty = Formula({{"TW", 100}});
    empty.BaseQuantity = 0;
    EXPECT_EQ(m->Dispense(&empty, nullptr, nullptr), 1);
    EXPECT_EQ(Received().size(), n);

    {
        plat::BusyFileHold hold(dir / "tec/BUSY.TXT");
        int polls = 0;
        // Gives up at the sixth poll. The lambda refers to a counter local to this block, so
        // cancel must be set again before a later dispense.
        cancel = [&](const std::vector<std::string>&) { return ++polls > 5; };
        EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
        EXPECT_TRUE(Saw(prompts, "Machine error 1: Color Tecmec Driver"));
        EXPECT_EQ(Received().size(), n);
    }
    Sim("Hang=1\n");
    int polls = 0;
    // Polls count only once two texts have been shown, because && stops at the first false. The
    // cancel thus comes after the hand-over, when the program may still dispense.
    cancel = [&](const std::vector<std::string>& shown) { return shown.size() >= 2 && ++polls > 10; };
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 1);
    EXPECT_TRUE(Saw(prompts, "it may still dispense it"));

    EXPECT_EQ(rec.Quantity[0], 100u);
    EXPECT_TRUE(Log(0).empty());
    EXPECT_TRUE(Log(1).empty());
}

TEST_F(Tecmec, AnUnreadableDatabaseKeepsTheTable)
{
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->Open(), 0);
    // The stand-in makes its demo database at its start: wait for it.
    struct stat st {};
    ASSERT_TRUE(plat::test::WaitFor([&] { return ::stat((dir / "tec/Macchina.mdb").c_str(), &st) == 0; }));
    // The second case has a Jet signature and then only zeros. Its length must be given, since the
    // text starts with a zero byte: 4 + 15 + 4 bytes and the literal's closing zero make 24.
    for (const std::string& bytes : {std::string("not a database"),
                                     std::string("\0\1\0\0Standard Jet DB\0\0\0\0", 24) + std::string(4096, '\0')}) {
        dir.Write("tec/Macchina.mdb", bytes);
        EXPECT_EQ(m->ReadMachineInfo(), 1);
        EXPECT_TRUE(Saw(prompts, "Macchina.mdb"));
        EXPECT_EQ(Entry(0, 1), "TW;1;1;1");
    }
    // The file just refused still counts as Jet, so IsJetFile answers from the header and does not
    // promise readable tables.
    EXPECT_TRUE(tecmec::IsJetFile(dir / "tec/Macchina.mdb"));
}

TEST_F(Tecmec, AMissingProgramIsNotOpen)
{
    ::unlink((dir / ("tec/" + program)).c_str());
    plat::ScriptedPrompts prompts({IDOK});
    EXPECT_EQ(m->Open(), 4);
    EXPECT_TRUE(Saw(prompts, "Cannot find or create " + dir / ("tec/" + program)));
    EXPECT_EQ(m->Version, "[0.0.0.0]");
}

namespace {
// A Macchina.mdb as the maker's program keeps it: a real Jet 4 file.
const char kJetTanks[] = R"({"tables":[{"name":"SERBATOI","columns":[["COL","text",20],["CAP","double"],
    ["ALL","double"],["TNKQNT","double"],["TNKCOD","int"]],"rows":[
    ["TW",2.0,0.2,1.25,1],["YO",2.5,0.25,0.0625,3],[null,1.0,0.1,1.0,2],["RO",1.0,0.1,0.5,4]]}]})";
} // namespace

TEST(TecmecJet, TanksFromAJetFile)
{
    plat::test::TempDir dir;
    const std::string db = dir / "Macchina.mdb";
    ASSERT_TRUE(plat::test::MakeJetFile(db, kJetTanks));
    ASSERT_TRUE(tecmec::IsJetFile(db));
    // The numbers come the same under a decimal comma.
    for (const char* locale : {"C", "it_IT.UTF-8"}) {
        // Copied into a string because a later setlocale call may overwrite the text behind the
        // returned pointer.
        const std::string old = std::setlocale(LC_NUMERIC, nullptr);
        // Where the Italian locale is not installed the call changes nothing, and the second pass
        // repeats the first.
        std::setlocale(LC_NUMERIC, locale);
        std::vector<tecmec::TankRow> rows;
        std::string error;
        const bool ok = tecmec::ReadTanks(db, "", rows, error);
        // Restored before the assertions, since a failing ASSERT leaves the test at once and would
        // pass the locale on to later tests.
        std::setlocale(LC_NUMERIC, old.c_str());
        ASSERT_TRUE(ok) << error;
        // The row with a null code is returned as well; leaving it out is up to ReadMachineInfo.
        ASSERT_EQ(rows.size(), 4u) << locale;
        EXPECT_EQ(rows[0].col, "TW");
        EXPECT_DOUBLE_EQ(rows[0].cap, 2.0);
        EXPECT_DOUBLE_EQ(rows[0].all, 0.2);
        EXPECT_DOUBLE_EQ(rows[0].qnt, 1.25);
        EXPECT_EQ(rows[0].cod, 1);
        EXPECT_DOUBLE_EQ(rows[1].qnt, 0.0625) << locale;
        EXPECT_EQ(rows[1].cod, 3);
        EXPECT_EQ(rows[2].col, ""); // a null code
        EXPECT_EQ(rows[3].col, "RO");
    }

    // A Jet file without the table, or with a column missing, is an error.
    ASSERT_TRUE(plat::test::MakeJetFile(db, R"({"tables":[{"name":"OTHER","columns":[["A","long"]],"rows":[[1]]}]})"));
    std::vector<tecmec::TankRow> rows;
    std::string error;
    EXPECT_FALSE(tecmec::ReadTanks(db, "", rows, error));
    EXPECT_NE(error.find("SERBATOI"), std::string::npos);
    // The table exists this time but lacks ALL, TNKQNT and TNKCOD. The read must fail without
    // leaving a partly filled row.
    ASSERT_TRUE(plat::test::MakeJetFile(
        db, R"({"tables":[{"name":"SERBATOI","columns":[["COL","text",20],["CAP","double"]],"rows":[["TW",1]]}]})"));
    EXPECT_FALSE(tecmec::ReadTanks(db, "", rows, error));
    EXPECT_TRUE(rows.empty());
}

TEST_F(Tecmec, ReadsTheTanksOfAJetMachineDatabase)
{
    plat::ScriptedPrompts prompts({IDOK});
    ASSERT_EQ(m->Open(), 0);
    // The stand-in makes its own database at its start: wait, then replace it.
    struct stat st {};
    ASSERT_TRUE(plat::test::WaitFor([&] { return ::stat((dir / "tec/Macchina.mdb").c_str(), &st) == 0; }));
    ASSERT_TRUE(plat::test::MakeJetFile(dir / "tec/Macchina.mdb", kJetTanks));
    EXPECT_EQ(m->ReadMachineInfo(), 0);
    // Entries hold a thousand times the table's numbers: 2.0, 0.2 and 1.25 become 2000, 200 and
    // 1250.000.
    EXPECT_EQ(Entry(0, 1), "TW;2000;200;1250.000;");
    EXPECT_EQ(Entry(0, 2), "BK;1;1;1"); // the row without a code changes nothing
    EXPECT_EQ(Entry(0, 3), "YO;2500;250;62.500;");
    EXPECT_EQ(Entry(0, 4), "RO;1;1;1"); // another colour group
}
