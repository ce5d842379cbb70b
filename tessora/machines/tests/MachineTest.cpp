// The machine base, its factory, the canister table and the DEMO machine's
// dispense road.
#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/machines/DispDemo.h"
#include "tessora/machines/DispNone.h"
#include "tessora/machines/MachineFactory.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/MachineList.h"
#include "tessora/core/ProductRec.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <cstdlib>
#include <memory>

namespace {

// Sets number and canister count directly, without Configure, so units and flags keep the class's
// defaults unless a test sets them. An unknown kind gives null.
std::unique_ptr<CMachine> Make(const char* kind, int number = 0, int canisters = 8)
{
    std::unique_ptr<CMachine> m(CreateMachine(kind));
    if (m) {
        m->m_nMachine = number;
        m->m_nCanisters = canisters;
    }
    return m;
}

// A machine that asks first and whose opening fails until told otherwise.
class AskingMachine : public CMachine {
public:
    // Starts closed and asking, the state in which EnsureOpen has to prompt.
    AskingMachine()
    {
        m_bAskFirst = 1;
        m_bOpen = 0;
        m_strDescr = "Shop FAST";
    }
    // Counts the attempts and returns 0 for success, 1 for failure, keeping m_bOpen in step with
    // the result.
    int Open() override
    {
        ++opens;
        m_bOpen = succeed ? 1 : 0;
        return succeed ? 0 : 1;
    }
    int opens = 0;
    bool succeed = false;
};

// Lines fill the slots in the given order. Blank codes and zero quantities keep their slot, so
// tests can put gaps in the middle of a formula.
COLORREC Formula(std::vector<std::pair<const char*, DWORD>> lines)
{
    COLORREC r{};
    SetRecText(r.Code, "RED 12");
    SetRecText(r.Base, "B1");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = 1000;
    for (size_t i = 0; i < lines.size(); ++i) {
        SetRecText(r.Dye[i], lines[i].first);
        r.Quantity[i] = lines[i].second;
    }
    return r;
}

class MachineBase : public MachineEnv {};

} // namespace

TEST_F(MachineBase, TheFactoryKnowsItsKindsCaseSensitively)
{
    for (const char* kind : {"NONE", "DEMO"}) {
        auto m = Make(kind);
        ASSERT_TRUE(m) << kind;
        EXPECT_EQ(m->m_strKind, kind);
    }
    EXPECT_FALSE(CreateMachine("demo"));
    EXPECT_FALSE(CreateMachine("NO SUCH KIND"));
    EXPECT_FALSE(CreateMachine(nullptr));
    // A kind can't be registered twice: the second attempt returns false and the first maker
    // stays, which the next line shows by DEMO still being a dispenser.
    EXPECT_FALSE(RegisterMachineKind("DEMO", [] { return static_cast<CMachine*>(new CDispNone); }));
    EXPECT_TRUE(Make("DEMO")->IsDispenser());

    auto none = Make("NONE");
    EXPECT_TRUE(none->IsNoMachine());
    EXPECT_FALSE(none->CanDispenseFormula());
    // NONE answers 3 to operations it does not have, yet counts as open, so callers that check
    // m_bOpen first are not held up.
    EXPECT_EQ(none->Open(), 3);
    EXPECT_EQ(none->Dispense(nullptr, nullptr, nullptr), 3);
    EXPECT_TRUE(none->m_bOpen); // needs no opening
}

TEST_F(MachineBase, NoneIsUnitFreeWithFlagDOrUnitOne)
{
    struct Case {
        const char* flags;
        double unit, fraction;
        // Either the ratio is 1, as in 1/1, or the flag D is set in upper or lower case; 1/2
        // without it is not free, and the flag Y has no effect here.
        BOOL free;
    } cases[] = {{"", 1, 1, TRUE}, {"", 1, 2, FALSE}, {"d", 1, 2, TRUE}, {"Y", 31.2, 192, FALSE}};
    for (const auto& c : cases) {
        CDispNone m;
        m.m_strFlags = c.flags;
        m.m_dUnit = c.unit;
        m.m_dFraction = c.fraction;
        EXPECT_EQ(m.IsUnitFree(), c.free) << c.flags << " " << c.fraction;
    }
}

// Both conditions are needed: the option on with flag X fails, and so does the option off with
// flag D. DEMO passes even with the option off.
TEST_F(MachineBase, CanDispenseOnANoneMachineNeedsManualDispenseAndAFlag)
{
    dir.Write("TESSORA.CFG", "[Options]\r\nManualDispense=1\r\n");
    CDispNone none;
    none.m_strFlags = "y";
    EXPECT_TRUE(none.CanDispense());
    none.m_strFlags = "X";
    EXPECT_FALSE(none.CanDispense());
    none.m_strFlags = "D";
    dir.Write("TESSORA.CFG", "[Options]\r\nManualDispense=0\r\n");
    // The profile has been read and cached by now; without the flush the old ManualDispense=1
    // would still be seen.
    plat::ProfileFlushCache();
    EXPECT_FALSE(none.CanDispense());
    EXPECT_TRUE(CDispDemo().CanDispense());
}

TEST_F(MachineBase, EnsureOpenAsksUntilCancelledOrOpened)
{
    dir.Write("TESSORA.INI", "[Timers]\r\nAgit_Delay_Init=5\r\nRic_Delay_Init=7\r\n");
    AskingMachine m;
    {
        // Each OK leads to one attempt to open and, when that fails, to another question. Two OKs
        // and a Cancel make two attempts and three prompts.
        plat::ScriptedPrompts prompts({IDOK, IDOK, IDCANCEL});
        EXPECT_FALSE(m.EnsureOpen());
        EXPECT_EQ(m.opens, 2);
        ASSERT_EQ(prompts.Asked().size(), 3u);
        EXPECT_NE(prompts.Asked()[0].text.find("Shop FAST"), std::string::npos);
        // The timers are armed only after a successful opening.
        EXPECT_TRUE(armed.empty());
    }
    {
        m.succeed = true;
        plat::ScriptedPrompts prompts({IDOK});
        EXPECT_TRUE(m.EnsureOpen());
        // 5 and 7 come from the [Timers] section written above; the third value, 10, is not set
        // there.
        EXPECT_EQ(armed, (std::vector<std::vector<int>>{{5, 7, 10}}));
        EXPECT_TRUE(m.EnsureOpen()); // open now: nothing asked
        EXPECT_EQ(prompts.Asked().size(), 1u);
    }
    // Opening meanwhile counts as usable.
    AskingMachine busy;
    // A machine in the middle of opening must not be opened a second time, so EnsureOpen returns
    // true with no prompt and no call to Open.
    busy.m_bOpening = 1;
    EXPECT_TRUE(busy.EnsureOpen());
    EXPECT_EQ(busy.opens, 0);
}

// The table's keys count from 1, the result from 0. K1 stands at 3 and 7 with 500 each, so the
// later one wins and the result is 6.
TEST_F(MachineBase, FindCanisterTakesTheFullestAndOfEqualTheLast)
{
    Machines("[Machine 0]\r\n1=K2;1000;100;800\r\n2=K2;1000;100;200\r\n3=K1;1000;100;500\r\n4=;1;1;1\r\n"
             "5=K3;1000;100;-5\r\n6=k4;1;1;0\r\n7=K1;1000;100;500\r\n9=K9;1;1;900\r\n");
    auto m = Make("DEMO");
    EXPECT_EQ(m->FindCanister("K1"), 6);
    // Codes match without regard to case. K2 holds 800 in canister 1 and 200 in canister 2, so
    // index 0 is returned.
    EXPECT_EQ(m->FindCanister("k2"), 0);
    EXPECT_EQ(m->FindCanister("K3"), -1); // a negative level is never found
    EXPECT_EQ(m->FindCanister("K4"), 5);  // level 0 when no other is fuller
    EXPECT_EQ(m->FindCanister("K9"), -1); // beyond the machine's canisters
    // Entry 4 has an empty code, but an empty search must not find it.
    EXPECT_EQ(m->FindCanister(""), -1);
}

// With absolute set, the quantity becomes the new level; otherwise it is taken off the old one.
// The result never falls below 0: 350 - 400 gives 0. It is not capped at the capacity either: 1200
// stays 1200 in a canister of 1000.
TEST_F(MachineBase, UpdateCanisterLevel)
{
    struct Case {
        const char* entry;
        double quantity;
        BOOL absolute;
        double result, reserve;
        const char* written; // "<none>": no key
    } cases[] = {
        {"K1;1000;100;350", 400, FALSE, 0, 100, "K1;1000;100;0"},
        {"K1;1000;100;350", 0, TRUE, 350, 100, "K1;1000;100;350"},
        {"K1;1000;100;350", 1200, TRUE, 1200, 100, "K1;1000;100;1200"},
        {" K1 ; 1000 ; 100 ; 350,5 ", 0.5, FALSE, 350, 100, "K1;1000;100;350"},
        {"K1;1000;100;-5", 10, FALSE, 0, 100, "K1;1000;100;0"},
        // A level that is no number counts as empty, never as enough.
        {"K1;1000;nan;nan", 0, FALSE, 0, 0, "K1;1000;nan;nan"},
        {"K1;1000;100;inf", 10, FALSE, 0, 100, "K1;1000;100;0"},
        // Short entries keep their colorant; the missing numbers become 0.
        {"K1;1000", 10, FALSE, 0, 0, "K1;1000;0;0"},
        {"K1", 300, TRUE, 300, 0, "K1;0;0;300"},
        {"", 10, FALSE, 0, 0, "<none>"},
    };
    for (const auto& c : cases) {
        Machines(std::string("[Machine 2]\r\n") + (*c.entry ? std::string("1=") + c.entry + "\r\n" : ""));
        auto m = Make("DEMO", 2);
        // Starts at -1, which no row expects, so a reserve of 0 proves that the method has set it.
        double reserve = -1;
        EXPECT_DOUBLE_EQ(m->UpdateCanisterLevel(0, c.quantity, c.absolute, &reserve), c.result) << c.entry;
        EXPECT_DOUBLE_EQ(reserve, c.reserve) << c.entry;
        // Entry counts canisters from 1, UpdateCanisterLevel from 0; both mean the first one here.
        // An empty entry must not create a key.
        EXPECT_EQ(Entry(2, 1), c.written) << c.entry;
    }
}

TEST_F(MachineBase, DemoDispenseLowersLevelsAndLogs)
{
    // A fixed clock keeps the log's timestamps the same in each run. It is shared by the whole
    // process, so it is reset at the end of the test.
    plat::SetClock(std::chrono::system_clock::from_time_t(1767268800)); // 2026-01-01 12:00 UTC
    Machines("[Machine 0]\r\nCod=DEMO\r\nCanisters=3\r\n1=K1;1000;100;500\r\n2=K2;1000;100;400\r\n3=K3;500;50;300\r\n");
    auto m = Make("DEMO", 0, 3);
    m->m_dUnit = 2;
    m->m_dFraction = 4; // one unit is 0.5 cc
    // The zero quantity and the line with a blank code are skipped, and the line after them is
    // still dispensed.
    COLORREC rec = Formula({{"K1", 100}, {"K2", 0}, {"", 50}, {"K3", 20}});
    CProductRec product;
    product.m_strCode = "INT";
    plat::ScriptedPrompts prompts;
    EXPECT_EQ(m->Dispense(&rec, &product, nullptr), 0);
    EXPECT_TRUE(prompts.Asked().empty());
    // 100 units of 0.5 cc take 50 from K1's 500. K3 loses 10 for its 20 units, and K2 keeps its
    // level.
    EXPECT_EQ(Entry(0, 1), "K1;1000;100;450");
    EXPECT_EQ(Entry(0, 2), "K2;1000;100;400");
    EXPECT_EQ(Entry(0, 3), "K3;500;50;290");
    // One dialog with 10 steps, each of them shown, over 5000 ms in all. The sleep is only
    // recorded, so the test doesn't wait.
    EXPECT_EQ(waits, std::vector<int>{10});
    EXPECT_EQ(positions.size(), 10u);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(slept, 5000);

    using Rows = std::vector<std::pair<std::string, DWORD>>;
    // Collects name and quantity of the log's records of one type, in the order they are read.
    auto read = [&](int type) {
        std::vector<DISPENSELOG_REC> out;
        app.ReadDispenseLog(out, type, 0, 0, 99999999);
        Rows r;
        for (auto& x : out)
            r.emplace_back(x.Name(), x.quantity);
        return r;
    };
    // Colorants are logged in thousandths of a cc: 50 cc as 50000, 10 cc as 10000. The skipped
    // lines leave no record.
    EXPECT_EQ(read(0), (Rows{{"K1", 50000}, {"K3", 10000}}));
    EXPECT_EQ(read(1), (Rows{{"RED 12", 1000}}));
    // The can is named by size and unit, 1000 / 1000 giving "1 L", and its quantity is the number
    // of cans.
    EXPECT_EQ(read(2), (Rows{{"1 L", 1}}));
    EXPECT_EQ(read(3), (Rows{{"INT;B1", 1000}}));
    plat::ResetClock();
}

TEST_F(MachineBase, DemoDispenseRefusalsChangeNothing)
{
    const std::string table =
        "[Machine 0]\r\nCanisters=3\r\n1=K1;1000;100;500\r\n2=K2;1000;100;150\r\n3=K3;500;50;300\r\n";
    struct Case {
        const char* name;
        COLORREC rec;
        std::vector<int> answers;
        // An empty string accepts whatever text is shown, since rfind finds it at position 0.
        std::string asked; // start of the first message
    } cases[] = {
        {"no canister", Formula({{"K1", 10}, {"K7", 10}}), {IDOK}, "K7 - "},
        {"runs empty", Formula({{"K1", 10}, {"K3", 600}}), {IDOK}, "K3 - "},
        // Each line alone fits; together they overdraw the canister.
        {"two lines of one colorant", Formula({{"K3", 200}, {"K1", 10}, {"K3", 200}}), {IDOK}, "K3 - "},
        {"reserve refused", Formula({{"K2", 200}}), {IDNO}, ""},
    };
    // Each case begins with the table rewritten, so a level lowered by one case could not hide in
    // the next.
    for (auto& c : cases) {
        Machines(table);
        auto m = Make("DEMO", 0, 3);
        plat::ScriptedPrompts prompts(c.answers);
        EXPECT_EQ(m->Dispense(&c.rec, nullptr, nullptr), 1) << c.name;
        ASSERT_EQ(prompts.Asked().size(), 1u) << c.name;
        // With 0 as the start position rfind can only match at the beginning, so the message has
        // to open with the colorant's code. In the case of two K3 lines, 200 + 200 is 400 against
        // a level of 300.
        EXPECT_EQ(prompts.Asked()[0].text.rfind(c.asked, 0), 0u) << c.name << ": " << prompts.Asked()[0].text;
        // The whole formula is checked before the first level is lowered. K1 comes first in some
        // cases and would fit, yet the file must stay the same to the byte.
        EXPECT_EQ(dir.Read("MACHINES.INI"), table) << c.name;
        EXPECT_FALSE(plat::PathExists(app.DispenseLogPath())) << c.name;
    }
    // The reserve accepted: dispensed.
    Machines(table);
    auto m = Make("DEMO", 0, 3);
    plat::ScriptedPrompts yes({IDYES});
    // 150 - 100 leaves 50, below the reserve of 100 but not empty, so the operator is asked and
    // may go on.
    COLORREC rec = Formula({{"K2", 100}});
    EXPECT_EQ(m->Dispense(&rec, nullptr, nullptr), 0);
    EXPECT_EQ(Entry(0, 2), "K2;1000;100;50");
}

TEST_F(MachineBase, TheListKeepsTheMachinesOfKnownKindsOnly)
{
    Machines(
        "[Machine 0]\r\nCod=DEMO\r\n[Machine 1]\r\nCod=CUSTOMBALANCE\r\n[Machine 2]\r\nCod=demo\r\nCanisters=40\r\n"
        "[Machine 3]\r\nCod=NONE\r\nFlags=D\r\n");
    dir.Write("TESSORA.CFG", "[Options]\r\nUnitN=2\r\nUnitD=8\r\n");
    plat::ScriptedPrompts prompts;
    std::vector<std::string> logged;
    auto log = [&](const std::string& t) { logged.push_back(t); };
    // Called by MakeObjects for each entry. Besides returning the object it writes back to the
    // entry whether it dispenses or weighs. For an unknown kind it returns null and leaves the
    // entry as it is.
    auto make = [](ConfiguredMachine& e) {
        MachinePtr p(CreateMachine(e.kind.c_str()), [](CMachine* m) { delete m; });
        if (p) {
            p->Configure(e);
            e.dispenser = p->IsDispenser();
            e.balance = p->IsBalance();
        }
        return p;
    };
    CMachineList list;
    // Load reads the sections and MakeObjects then builds the machines, so the size checked below
    // is the one after unknown kinds have been dropped.
    list.Load(app.Settings(), log);
    list.MakeObjects(make, app.Settings(), log);
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list[0].number, 0);
    // A dropped machine leaves a gap: numbers stay those of the sections, so index 1 is Machine 2.
    // Its kind is written "demo", which CreateMachine alone would refuse but the list accepts.
    EXPECT_EQ(list[1].number, 2);
    EXPECT_EQ(list[2].number, 3);
    // The 40 canisters configured are cut to 32.
    EXPECT_EQ(list[1].object->m_nCanisters, 32);
    EXPECT_EQ(list[1].object->m_nMachine, 2);
    EXPECT_FALSE(list[2].dispenser);
    EXPECT_EQ(list.Count(true, true), 2);
    ASSERT_FALSE(logged.empty());
    bool named = false;
    for (const auto& l : logged)
        named |= l.find("CUSTOMBALANCE") != std::string::npos;
    EXPECT_TRUE(named);

    // Nothing known: one NONE machine in the profile's units.
    Machines("[Machine 0]\r\nCod=WHATEVER\r\n");
    plat::ProfileFlushCache();
    // The same list is loaded again, and the earlier three machines must be gone.
    list.Load(app.Settings(), log);
    list.MakeObjects(make, app.Settings(), log);
    ASSERT_EQ(list.Size(), 1);
    EXPECT_EQ(list[0].kind, "NONE");
    ASSERT_TRUE(list[0].object);
    // 2 and 8 are UnitN and UnitD from TESSORA.CFG, since no machine section supplies the units
    // here.
    EXPECT_DOUBLE_EQ(list[0].object->m_dUnit, 2.0);
    EXPECT_DOUBLE_EQ(list[0].object->m_dFraction, 8.0);
    EXPECT_EQ(list[0].object->m_nMachine, -1); // not the unknown kind's section
    EXPECT_EQ(list[0].object->FindCanister("K1"), -1);
}

TEST_F(MachineBase, DemoServiceOperationsShowTheirWaitDialogs)
{
    // A plain object is enough, as these operations need no canister table.
    CDispDemo m;
    EXPECT_EQ(m.Purge(-1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(waits, std::vector<int>{10});
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(slept, 2000);
    for (int r :
         {m.Reset(nullptr), m.Agitation(nullptr, TRUE), m.Recirculation(nullptr, FALSE), m.PrepareFill(0, nullptr)})
        EXPECT_EQ(r, 0);
    // Purge shows a dialog with 10 steps, the other four operations one with -1 and no step count.
    // They add 4000 ms to the purge's 2000.
    EXPECT_EQ(waits, (std::vector<int>{10, -1, -1, -1, -1}));
    EXPECT_EQ(ended, 5);
    EXPECT_EQ(slept, 6000);
    EXPECT_EQ(m.SetFillOffset(0, nullptr), 0);
    EXPECT_EQ(m.Open(), 0);
    EXPECT_TRUE(m.HasAgitation() && m.HasRecirculation());
    // DEMO has no shelf to move and answers 3, as NONE does for what it can't do.
    EXPECT_EQ(m.MoveShelf(0, 0), 3);
}

TEST(MachineTexts, EveryDemoLanguageHasTheMachineTexts)
{
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    // Stops here when the variable is unset, because building a std::string from null is
    // undefined.
    ASSERT_TRUE(src);
    const int texts[] = {9,   45,  54,  68,  69,  75,  76,  94,  137, 138, 141, 142, 143,
                         161, 162, 163, 164, 165, 166, 167, 173, 174, 175, 334, 366};
    for (const char* lang : {"En/", "I/"}) {
        CTessoraApp app;
        app.m_strDatabaseDir = std::string(src) + "/data/demo/DATABASE/";
        app.m_strLanguage = lang;
        // Without its texts loaded a language can't be checked, so this ends the test instead of
        // reporting every number as empty.
        ASSERT_TRUE(app.LoadTexts()) << lang;
        for (int n : texts)
            EXPECT_FALSE(app.GetText(n).empty()) << lang << " text " << n;
        // The port's name and the machine's description go into one "%s".
        for (int n : {173, 174, 366}) {
            const std::string& t = app.GetText(n);
            EXPECT_NE(t.find("%s"), std::string::npos) << lang << n;
            // The first "%s" must also hold the last percent sign. A second placeholder after it
            // would ask the formatting for an argument that isn't passed.
            EXPECT_EQ(t.find("%s"), t.rfind('%')) << lang << n;
        }
    }
}

TEST_F(MachineBase, ThirtyTwoMachinesAtMostAndTheRestIsReported)
{
    // 34 sections, two more than the list takes, each with a negative canister count.
    std::string ini;
    for (int n = 0; n < 34; ++n)
        ini += "[Machine " + std::to_string(n) + "]\r\nCod=DEMO\r\nCanisters=-3\r\n";
    Machines(ini);
    std::vector<std::string> logged;
    CMachineList list;
    list.Load(app.Settings(), [&](const std::string& t) { logged.push_back(t); });
    // Machines 0 to 31 are kept and the last two left out. The log has to say so by naming Machine
    // 31, or the operator would miss them without a reason.
    EXPECT_EQ(list.Size(), 32);
    EXPECT_EQ(list[31].canisters, 0); // a negative count reads as none
    bool reported = false;
    for (const auto& l : logged)
        reported |= l.find("after Machine 31") != std::string::npos;
    EXPECT_TRUE(reported);
}
