// The machine dialogs offscreen: what each button asks of the machine,
// the countdown, the range checks and the machine choice; and the hooks
// that make the machine objects from the configured list.
#include "tessora/machines/DispDemo.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/ui/AgitationDlg.h"
#include "tessora/machines/ui/InitCountdownDlg.h"
#include "tessora/machines/ui/InsertCanDlg.h"
#include "tessora/machines/ui/MachineChoiceDlg.h"
#include "tessora/machines/ui/ShelfDlg.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ShellHooks.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>
#include <memory>

namespace {

// A machine that records its shelf moves and answers with a chosen code.
class ShelfMachine : public CMachine {
public:
    // Keeps the calls in order, so a test can compare the whole sequence of action and position
    // pairs.
    int MoveShelf(int action, double position) override
    {
        moves.emplace_back(action, position);
        return answer;
    }
    BOOL IsDispenser() override { return dispenser; }
    std::vector<std::pair<int, double>> moves;
    // Returned by each MoveShelf call. The tests use 0 for a step done, 1 for a failed step and 3
    // for a machine without a shelf.
    int answer = 0;
    BOOL dispenser = TRUE;
};

// Gives the dialog tests an empty work folder, an application object and a Host() whose wait
// window is replaced by a record of the requested ranges. Dialogs are driven by clicking their
// buttons or calling their handlers directly; where a modal run is needed, ScriptedPrompts
// supplies the answer.
class MachineDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "machines_ui_tests";
        static char* argv[] = {name, nullptr};
        // Widgets need a QApplication; a QCoreApplication would not do here.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        app.SetWorkDir(dir.Path());
        plat::ProfileFlushCache();
        saved = Host();
        // The hook captures this fixture, so TearDown must restore Host() before the fixture is
        // destroyed.
        Host().beginWait = [this](int range) -> void* {
            waits.push_back(range);
            return nullptr;
        };
        Host().endWait = [](void*) {};
    }
    void TearDown() override { Host() = saved; }
    // The size is adjusted with or without a screenshot folder, so the layout is the same in both
    // cases. grab() paints a dialog that was never shown.
    void Shot(QDialog& dlg, const char* name)
    {
        dlg.adjustSize();
        if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
            dlg.grab().save(QString::fromLocal8Bit(out) + "/" + name);
    }
    // Gives null when no child has that id or when it is of another type.
    template <class T> T* Child(QDialog& dlg, int id) { return dlg.findChild<T*>(QString::number(id)); }

    plat::test::TempDir dir;
    CTessoraApp app;
    MachineHost saved;
    std::vector<int> waits;
};

} // namespace

TEST_F(MachineDialogs, InsertCanAsksTheShelfBeforeClosing)
{
    ShelfMachine m;
    CInsertCanDlg dlg(&m);
    Shot(dlg, "insert-can-dialog.png");
    // click() runs the handler before it returns, so the recorded moves can be checked on the next
    // line.
    Child<QPushButton>(dlg, 1025)->click();
    EXPECT_EQ(m.moves, (std::vector<std::pair<int, double>>{{0, 0.0}}));
    EXPECT_EQ(dlg.result(), 0); // still open

    m.answer = 1;
    Child<QPushButton>(dlg, 1)->click();
    // OK first asks the machine for action 3, and the answer decides whether the dialog may close.
    EXPECT_EQ(m.moves.back().first, 3);
    EXPECT_EQ(dlg.result(), 0); // the step failed: it stays
    m.answer = 3;               // no shelf: OK closes
    Child<QPushButton>(dlg, 1)->click();
    EXPECT_EQ(dlg.result(), IDOK);

    CInsertCanDlg ignore(&m);
    Child<QPushButton>(ignore, 5)->click();
    EXPECT_EQ(ignore.result(), 5);
    CInsertCanDlg cancel(&m);
    Child<QPushButton>(cancel, 2)->click();
    EXPECT_EQ(cancel.result(), IDCANCEL);
}

TEST_F(MachineDialogs, TheCountdownAnswersOkAfterTenTicks)
{
    CInitCountdownDlg dlg;
    Shot(dlg, "init-countdown-dialog.png");
    // Ticks are delivered by hand, so no real seconds pass. The count goes from 10 to 9 here, the
    // eight ticks of the loop bring it to 1, and the tenth brings it to 0 and closes with OK.
    dlg.OnTick();
    EXPECT_EQ(dlg.CountText(), "9 sec.");
    for (int i = 0; i < 8; ++i)
        dlg.OnTick();
    EXPECT_EQ(dlg.result(), 0);
    dlg.OnTick();
    EXPECT_EQ(dlg.CountText(), "0 sec.");
    EXPECT_EQ(dlg.result(), IDOK);
}

TEST_F(MachineDialogs, TheShelfMovesUnderTheWaitDialog)
{
    ShelfMachine m;
    CShelfDlg dlg(&m);
    Shot(dlg, "shelf-dialog.png");
    // Only button 1027 passes the typed position on, as action 2; the other two send 0.0 whatever
    // the field holds.
    dlg.Position()->setText("-20");
    Child<QPushButton>(dlg, 1027)->click();
    Child<QPushButton>(dlg, 1026)->click();
    Child<QPushButton>(dlg, 1025)->click();
    EXPECT_EQ(m.moves, (std::vector<std::pair<int, double>>{{2, -20.0}, {1, 0.0}, {0, 0.0}}));
    // One wait per move, each with the range -1.
    EXPECT_EQ(waits, (std::vector<int>{-1, -1, -1}));
}

TEST_F(MachineDialogs, AgitationRefusesValuesOutOfRange)
{
    MachineDialogArgs v;
    // Switches off group 1015 and its field 1006, while field 1004 outside it stays usable.
    v.recEnabled = false;
    CAgitationDlg dlg(v);
    Shot(dlg, "agitation-dialog.png");
    EXPECT_FALSE(dlg.Group(1015)->isEnabled());
    EXPECT_FALSE(dlg.Edit(1006)->isEnabled());
    EXPECT_TRUE(dlg.Edit(1004)->isEnabled());
    plat::ScriptedPrompts prompts;
    // One below the lower bound of 5, so OnOK must refuse it and give a single message naming the
    // range.
    dlg.Edit(1004)->setText("4");
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("between 5 and 3600"), std::string::npos);
    dlg.Edit(1004)->setText("120");
    // Text that is not a number is refused as well, even though the other field is now valid.
    dlg.Edit(1005)->setText("x");
    EXPECT_FALSE(dlg.OnOK());
    dlg.Edit(1005)->setText("1440");
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_values.agitDuration, 120);
    EXPECT_EQ(dlg.m_values.agitInterval, 1440);
}

TEST_F(MachineDialogs, TheMachineChoiceListsByGroupAndKind)
{
    auto add = [&](const char* descr, int group, bool dispenser) {
        ConfiguredMachine e;
        e.descr = descr;
        e.colGroup = group;
        e.dispenser = dispenser;
        app.m_Machines.Add(e);
    };
    add("Balance", 3, false);
    add("Tinter A", 3, true);
    add("Tinter B", 1, true);
    add("Tinter C", 3, true);
    // Index 3 in the full list is Tinter C. The filter drops the balance and Tinter B of group 1,
    // which leaves Tinter A in row 0 and Tinter C in row 1.
    app.SetCurrentMachine(3);
    MachineDialogArgs a;
    a.colGroup = 3;
    a.dispensersOnly = true;
    a.message = "Choose";
    CMachineChoiceDlg dlg(a);
    Shot(dlg, "machine-choice-dialog.png");
    ASSERT_EQ(dlg.List()->count(), 2);
    EXPECT_EQ(dlg.List()->item(0)->text(), "Tinter A");
    EXPECT_EQ(dlg.List()->currentRow(), 1); // the current machine
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    dlg.List()->setCurrentRow(0);
    dlg.OkButton()->click();
    EXPECT_EQ(dlg.result(), IDOK);
    // Row 0 is translated back to Tinter A's index in the full list, not used as the index itself.
    EXPECT_EQ(app.m_Machines.CurrentIndex(), 1);

    // As a page runs it: members set after construction, the seam answers.
    CMachineChoiceDlg none;
    // Set after the constructor has run, so the list has to be filled when DoModal starts. No
    // machine has group 7, hence no rows and a disabled OK.
    none.m_args.colGroup = 7;
    plat::ScriptedPrompts prompts({IDCANCEL});
    EXPECT_EQ(none.DoModal(), IDCANCEL);
    EXPECT_EQ(prompts.Asked().at(0).dialog, "CMachineChoiceDlg");
    EXPECT_EQ(none.List()->count(), 0);
    EXPECT_FALSE(none.OkButton()->isEnabled());
}

TEST_F(MachineDialogs, ADialogRunsThroughTheModalSeam)
{
    plat::ScriptedPrompts prompts({5});
    MachineDialogArgs a;
    // The scripted 5 comes back unchanged as the dialog's result.
    EXPECT_EQ(RunMachineDialog("CInsertCanDlg", a), 5);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CInsertCanDlg");
    EXPECT_TRUE(Host().dialogs.count("CAgitationDlg")); // installed with the program
}

// The page or dialog an operation runs for owns what the operation asks:
// a driver's message box and a machine dialog both open over it, and over
// no window when there is no owner.
TEST_F(MachineDialogs, AnOperationsPromptsOpenOverItsOwner)
{
    dir.Write("MACHINES.INI", "[Machine 0]\r\nCanisters=1\r\n1=K1;1000;100;500\r\n");
    plat::ProfileFlushCache();
    QWidget page;
    // The cast gives both elements the same type; a bare nullptr would keep the list's type from
    // being deduced.
    for (QWidget* owner : {&page, static_cast<QWidget*>(nullptr)}) {
        const void* expected = owner;
        // CreateMachine returns a plain pointer that the caller owns.
        auto m = std::unique_ptr<CMachine>(CreateMachine("DEMO"));
        ASSERT_TRUE(m);
        m->m_nMachine = 0;
        m->m_nCanisters = 1;
        COLORREC rec{};
        SetRecText(rec.Dye[0], "K7"); // no canister: the driver says so and stops
        rec.Quantity[0] = 10;
        // Answers are used in order, IDOK for the driver's message and IDCANCEL for the dialog. A
        // new script for each owner starts the count of requests again.
        plat::ScriptedPrompts prompts({IDOK, IDCANCEL});
        EXPECT_EQ(m->Dispense(&rec, nullptr, owner), 1);
        MachineDialogArgs a;
        a.owner = owner;
        EXPECT_EQ(RunMachineDialog("CInsertCanDlg", a), IDCANCEL);
        ASSERT_EQ(prompts.Asked().size(), 2u);
        EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Message);
        EXPECT_EQ(prompts.Asked()[0].owner, expected);
        EXPECT_EQ(prompts.Asked()[1].dialog, "CInsertCanDlg");
        EXPECT_EQ(prompts.Asked()[1].owner, expected);
    }
}

TEST_F(MachineDialogs, TheHooksMakeTheMachinesByKnownKinds)
{
    // The first section names an unknown kind, and the second writes a known one in lower case,
    // which must still match.
    dir.Write("MACHINES.INI", "[Machine 0]\r\nCod=SOMEBALANCE\r\n[Machine 1]\r\nCod=demo\r\nDescr=Demo tinter\r\n"
                              "Canisters=2\r\n1=K1;1000;100;500\r\n");
    plat::ScriptedPrompts prompts;
    app.m_Machines.Load(app.Settings());
    ASSERT_TRUE(Hooks().loadMachines);
    // Load only reads the entries; this hook makes their objects and drops the entry whose kind is
    // unknown.
    Hooks().loadMachines();
    ASSERT_EQ(app.m_Machines.Size(), 1);
    const ConfiguredMachine& e = app.m_Machines[0];
    ASSERT_TRUE(e.object);
    EXPECT_EQ(e.object->m_strDescr, "Demo tinter");
    // The section number survives the dropped entry: the machine is at index 0 in the list but
    // still belongs to [Machine 1].
    EXPECT_EQ(e.object->m_nMachine, 1);
    // Canister names match regardless of case, and canister 1 of the file has index 0.
    EXPECT_EQ(e.object->FindCanister("k1"), 0);
    EXPECT_EQ(app.GetMachine(0), e.object);
    EXPECT_EQ(app.GetMachineCount(TRUE, FALSE), 1);

    // Classified by what the object is, not by its name.
    EXPECT_FALSE(e.balance);
    EXPECT_TRUE(e.dispenser);
    Hooks().asyncMessage(nullptr, 12345, 1); // names no machine: nothing is called
}

namespace {

// A balance kind of the tests' own, whose name does not say so.
class ScaleForTests : public CMachine {
public:
    BOOL IsBalance() override { return TRUE; }
};
// Registered at namespace scope, so the kind can be named in MACHINES.INI like a built-in one.
TESSORA_REGISTER_MACHINE("SCALEFORTESTS", []() -> CMachine* { return new ScaleForTests; });

} // namespace

TEST_F(MachineDialogs, ABalanceIsWhatItsKindIsNotWhatItsNameSays)
{
    // For each Cod, the machines counted without and with balances, and the kinds left in the
    // list. The scale counts only when balances are included, and the NONE machine counts in
    // neither case.
    struct Case {
        const char* cod;
        int dispensers, withBalances;
        const char* kinds;
    } cases[] = {
        {"SCALEFORTESTS", 0, 1, "SCALEFORTESTS"},
        {"NOTABALANCE", 0, 0, "NONE"}, // unknown: skipped, the NONE machine stands in
        {"DEMO", 1, 1, "DEMO"},
    };
    for (const auto& c : cases) {
        dir.Write("MACHINES.INI", std::string("[Machine 0]\r\nCod=") + c.cod + "\r\n");
        plat::ProfileFlushCache();
        app.m_Machines.Load(app.Settings());
        Hooks().loadMachines();
        std::string kinds;
        // Joined without a separator, so a surplus or missing machine also changes the text
        // compared below.
        for (const auto& m : app.m_Machines)
            kinds += m.kind;
        EXPECT_EQ(kinds, c.kinds) << c.cod;
        EXPECT_EQ(app.GetMachineCount(TRUE, FALSE), c.dispensers) << c.cod;
        EXPECT_EQ(app.GetMachineCount(TRUE, TRUE), c.withBalances) << c.cod;
    }
}
