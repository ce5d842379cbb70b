// The kit's windows driven as a technician would: the dispenser list, the
// wizard pages and the serial settings, with questions answered by script.
#include "tessadmin/Installation.h"
#include "tessadmin/KitForm.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/Wizard.h"
#include "tessadmin/frmDispenser.h"
#include "tessadmin/frmMenu.h"
#include "tessadmin/frmWizConfigDisp.h"
#include "tessadmin/frmWizDisp.h"
#include "tessadmin/frmWizGroup.h"
#include "tessadmin/frmWizSerial.h"
#include "tessadmin/modMain.h"
#include "tessadmin/tests/KitTestSupport.h"

#include "platform/profile.h"
#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <deque>
#include <filesystem>
#include <sys/stat.h>

using namespace modMain;

namespace {

// Answers message boxes from a list and runs each modal dialog with the
// next action of a script, done on the dialog once it is up.
class DialogScript {
public:
    // The last answer left in the list is not used up, so {IDNO} says No to every question, while
    // {IDYES, IDOK} says Yes once and OK from then on. An empty list answers IDOK.
    explicit DialogScript(std::vector<int> answers = {IDYES}) : m_answers(answers.begin(), answers.end())
    {
        // The handler holds this, so the script has to stay in place while it is installed. Beeps
        // are answered at once and not recorded, which keeps m_messages to real questions.
        m_previous = plat::SetPromptHandler([this](const plat::PromptRequest& r) {
            if (r.kind == plat::PromptRequest::Beep)
                return 0;
            if (r.kind == plat::PromptRequest::Message) {
                m_messages.push_back(r.text);
                int a = m_answers.empty() ? IDOK : m_answers.front();
                if (m_answers.size() > 1)
                    m_answers.pop_front();
                return a;
            }
            m_dialogs.push_back(r.dialog);
            // A dialog the script has no action for is cancelled without being run, so a wizard
            // page nobody planned for cannot block the test. Its name is still recorded in
            // m_dialogs.
            if (m_actions.empty())
                return IDCANCEL;
            auto action = m_actions.front();
            m_actions.pop_front();
            // The timer has to be set before r.run(), which blocks until the dialog closes. With a
            // delay of 0 it fires from the dialog's own event loop, when the dialog is the active
            // modal widget. The action is captured by value because its queue entry is already
            // gone.
            QTimer::singleShot(0, [action] {
                if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    action(d);
            });
            return r.run();
        });
    }
    // Scripts can be stacked in one test: the newest gets the prompts, and since locals are
    // destroyed in reverse order, each puts back the handler it found.
    ~DialogScript() { plat::SetPromptHandler(m_previous); }
    void Then(std::function<void(QDialog*)> action) { m_actions.push_back(std::move(action)); }

    std::vector<std::string> m_messages;
    std::vector<std::string> m_dialogs;

private:
    std::deque<int> m_answers;
    std::deque<std::function<void(QDialog*)>> m_actions;
    plat::PromptHandler m_previous;
};

// Finds the button by its object name, which must exist on the dialog. As with a real user,
// clicking a disabled button has no effect.
void Click(QDialog* d, const char* name)
{
    d->findChild<QPushButton*>(name)->click();
}

// Chooses a row by the number stored under Qt::UserRole, so the tests do not depend on the row's
// text or position. With no match the selection stays as it was; with several the last one wins.
void PickData(QDialog* d, const char* list, int data)
{
    auto* l = d->findChild<QListWidget*>(list);
    for (int r = 0; r < l->count(); ++r)
        if (l->item(r)->data(Qt::UserRole).toInt() == data)
            l->setCurrentRow(r);
}

// Gives each test its own QApplication and kit folder. QApplication keeps references to argc and
// argv, so these are declared before it and outlive it; the kit fixture comes after it and is
// therefore torn down first.
class Windows : public ::testing::Test {
protected:
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QApplication app{argc, argv};
    KitFixture f;

    // Renders the widget and expects a picture in every run, but saves it only when
    // TESSADMIN_PICTURES names a folder. Events are processed first so that the shown widget is
    // laid out before it is grabbed.
    void Pictures(QWidget* w, const char* name)
    {
        w->show();
        QApplication::processEvents();
        QPixmap shot = w->grab();
        EXPECT_FALSE(shot.isNull());
        if (const char* dir = std::getenv("TESSADMIN_PICTURES"))
            shot.save(QString(dir) + "/" + name + ".png");
    }
    // Flattens the tree from top to bottom into its first-column texts, with two spaces before an
    // item that has a parent. One list comparison thus checks the groups, their machines and the
    // order of both.
    QStringList Texts(QTreeWidget* tree)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << QString((*it)->parent() ? "  " : "") + (*it)->text(0);
        return out;
    }
};

} // namespace

TEST_F(Windows, DispenserListKeepsMovesAndMachinesOfGroupsNotLoaded)
{
    // The demo pictures make the tree as a technician sees it.
    const std::string src = std::getenv("TESSORA_SOURCE_DIR") ? std::getenv("TESSORA_SOURCE_DIR") : "";
    if (!src.empty())
        std::filesystem::copy(src + "/data/demo/TessAdmin/IMAGES", f.Kit() + "IMAGES",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    if (std::getenv("TESSADMIN_PICTURES") && !src.empty()) {
        // The picture for the notes speaks English.
        std::filesystem::copy_file(src + "/data/demo/TessAdmin/TESSADMIN.DAT", f.Kit() + "TESSADMIN.DAT",
                                   std::filesystem::copy_options::overwrite_existing);
        SetLanguage(1033);
    }
    InitCodeTables();
    // Groups 2 and 0 are loaded and appear as Exterior and Interior; group 9 is not, so its
    // machine goes under "? 9". That machine sits between B and C in the file, so moves inside
    // Exterior have to step over it.
    f.WriteWork("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\nDescr=A\r\nColGroup=2\r\nCanisters=1\r\n1=W;1\r\n"
                                "[Machine 1]\r\nCod=DEMO\r\nDescr=B\r\nColGroup=2\r\n"
                                "[Machine 2]\r\nCod=NONE\r\nDescr=Elsewhere\r\nColGroup=9\r\n"
                                "[Machine 3]\r\nCod=DEMOBALANCE\r\nDescr=C\r\nColGroup=2\r\n"
                                "[Machine 4]\r\nCod=FAST\r\nDescr=D\r\nColGroup=0\r\n");
    ASSERT_TRUE(LoadInstallation());
    LoadMachines();
    auto* list = static_cast<frmDispenser*>(KitForm::Create("frmDispenser"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Texts(list->treDispenser),
              QStringList({"Interior", "  D", "Exterior", "  A", "  B", "  C", "? 9", "  Elsewhere"}));
    // Nothing has changed since loading, so there is nothing to save yet.
    EXPECT_FALSE(list->cmdSave->isEnabled());

    // Set default on C: C, A, B; the table takes the order at once.
    list->treDispenser->setCurrentItem(list->NodeOfKey("M4"));
    EXPECT_TRUE(list->cmdSetDefault->isEnabled());
    // C is the last machine of its own group, so it cannot go down, although other machines follow
    // it in the tree.
    EXPECT_FALSE(list->cmdDown->isEnabled());
    list->cmdSetDefault->click();
    EXPECT_EQ(Texts(list->treDispenser),
              QStringList({"Interior", "  D", "Exterior", "  C", "  A", "  B", "? 9", "  Elsewhere"}));
    EXPECT_TRUE(list->Modified);
    EXPECT_FALSE(list->cmdUp->isEnabled()); // C is first now
    Pictures(list, "tessadmin-tree");

    // Deleting another machine keeps the unsaved order.
    DialogScript script({IDYES});
    // The key is the table index plus one, as in M4 for C at index 3. Set default has reordered
    // the table, so D is searched by its description instead of assuming M5.
    list->treDispenser->setCurrentItem(list->NodeOfKey("M" + QString::number([] {
                                                           for (int i = 0; i < kMaxMachines; ++i)
                                                               if (Machines[i].Descr == "D")
                                                                   return i + 1;
                                                           return 0;
                                                       }())));
    list->cmdDelete->click();
    ASSERT_EQ(script.m_messages.size(), 1u);
    // The question names the machine before the text, so the technician sees what will be deleted.
    EXPECT_EQ(script.m_messages[0], "D\r\n" + Text(34));
    EXPECT_EQ(Texts(list->treDispenser),
              QStringList({"Interior", "Exterior", "  C", "  A", "  B", "? 9", "  Elsewhere"}));

    list->cmdSave->click();
    EXPECT_FALSE(list->Modified);
    const std::string file = f.Work() + "MACHINES.INI";
    // The sections are renumbered without gaps: C, A, B and Elsewhere become Machine 0 to 3. The
    // canister row "W;1" has to travel with A from section 0 to section 1, and section 4 must be
    // gone because only four machines are left.
    EXPECT_EQ(plat::ProfileGet("Machine 0", "Descr", "", file), "C");
    EXPECT_EQ(plat::ProfileGet("Machine 1", "Descr", "", file), "A");
    EXPECT_EQ(plat::ProfileGet("Machine 1", "1", "", file), "W;1");
    EXPECT_EQ(plat::ProfileGet("Machine 3", "Descr", "", file), "Elsewhere");
    EXPECT_EQ(plat::ProfileGet("Machine 4", "Cod", "", file), "");
    EXPECT_TRUE(std::filesystem::exists(f.Work() + "MACHINES.000"));

    // Back returns to the caller without a question.
    QWidget caller;
    // With a caller set, Back shows that window again and the kit goes on running, which the count
    // of 0 in f.ended confirms.
    list->m_pCaller = &caller;
    list->cmdGoBack->click();
    EXPECT_TRUE(caller.isVisible());
    EXPECT_EQ(f.ended, 0);
}

// Queues one action for each wizard page before clicking Add, because that click returns only when
// the whole wizard is over.
TEST_F(Windows, WizardAddsADemoDispenser)
{
    ASSERT_TRUE(LoadInstallation());
    LoadMachines();
    auto* list = static_cast<frmDispenser*>(KitForm::Create("frmDispenser"));
    DialogScript script;
    script.Then([](QDialog* d) {
        EXPECT_FALSE(d->findChild<QPushButton*>("cmdBack")->isEnabled());
        // The row's number is one more than the colour group it stands for: 3 here ends up as
        // ColGroup "2" in the machine.
        PickData(d, "lstGroup", 3); // Exterior, group 2
        Click(d, "cmdNext");
    });
    script.Then([](QDialog* d) {
        PickData(d, "lstDisp", 11); // DEMO
        Click(d, "cmdNext");
    });
    script.Then([&](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("txtDescr")->text(), "E75");
        EXPECT_EQ(d->findChild<QLineEdit*>("txtCan")->text(), "16");
        EXPECT_EQ(d->findChild<QComboBox*>("cboUnit")->currentText(), "31.2");
        EXPECT_EQ(d->findChild<QComboBox*>("cboFraction")->currentText(), "384");
        EXPECT_FALSE(d->findChild<QPushButton*>("cmdSerial")->isVisible());
        Pictures(d, "tessadmin-wizard");
        d->findChild<QLineEdit*>("txtCan")->setText("x");
        // The bad canister count brings one message, which the script answers on the spot, and the
        // page stays open. The same action can therefore correct the field and click Next again.
        Click(d, "cmdNext"); // text 68, the page stays
        d->findChild<QLineEdit*>("txtCan")->setText("16");
        d->findChild<QLineEdit*>("txtDescr")->setText("Demo dispenser");
        Click(d, "cmdNext");
    });
    list->cmdAdd->click();
    EXPECT_EQ(script.m_messages, std::vector<std::string>({"E68"}));
    // The third page is listed once, which shows that the refused value did not close and reopen
    // it.
    EXPECT_EQ(script.m_dialogs, std::vector<std::string>({"frmWizGroup", "frmWizDisp", "frmWizConfigDisp"}));
    EXPECT_TRUE(list->Modified);
    EXPECT_EQ(Machines[0].cod, "DEMO");
    EXPECT_EQ(Machines[0].Descr, "Demo dispenser");
    EXPECT_EQ(Machines[0].ColGroup, "2");
    EXPECT_EQ(Machines[0].Canisters, "16");
    EXPECT_EQ(Machines[0].Unit, "31.2");
    EXPECT_EQ(Machines[0].Flags, kUnset);
    EXPECT_NE(list->NodeOfKey("M1"), nullptr);

    // Cancel on the second page leaves the table as it was.
    script.Then([](QDialog* d) { Click(d, "cmdNext"); });
    script.Then([](QDialog* d) { Click(d, "cmdCancel"); });
    list->cmdAdd->click();
    EXPECT_TRUE(Machines[1].IsEmpty());
    // Both are cleared before closing because a list with unsaved changes asks questions on its
    // way out, as LeavingTheWindows shows.
    list->Modified = false;
    list->AskOnClose = false;
    list->close();
}

TEST_F(Windows, EditingAMachineOfAGroupNotLoadedKeepsItsGroupUnlessAnotherIsPicked)
{
    f.WriteWork("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\nDescr=Elsewhere\r\nColGroup=9\r\nCanisters=16\r\n");
    struct Case {
        int pick; // the group row's data to choose, 0 to leave the page as it opens
        const char* group;
        QStringList tree;
    };
    const std::vector<Case> cases = {
        {0, "9", {"Interior", "Exterior", "? 9", "  Elsewhere"}},
        {3, "2", {"Interior", "Exterior", "  Elsewhere"}},
    };
    // Nothing is saved inside the loop, so each round loads the same machine of group 9 from the
    // file again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_TRUE(LoadInstallation());
        LoadMachines();
        auto* list = static_cast<frmDispenser*>(KitForm::Create("frmDispenser"));
        ASSERT_NE(list, nullptr);
        list->treDispenser->setCurrentItem(list->NodeOfKey("M1"));
        DialogScript script;
        script.Then([&](QDialog* d) {
            auto* groups = d->findChild<QListWidget*>("lstGroup");
            ASSERT_TRUE(groups->currentItem());
            EXPECT_EQ(groups->currentItem()->text(), "? 9"); // the machine's own group is the choice
            // A pick of 3 moves the machine to group "2", and the "? 9" branch disappears because
            // nothing is left in it. A pick of 0 clicks Next on the preselected row, which has to
            // keep "9".
            if (c.pick)
                PickData(d, "lstGroup", c.pick);
            Click(d, "cmdNext");
        });
        script.Then([](QDialog* d) { Click(d, "cmdNext"); });
        script.Then([](QDialog* d) { Click(d, "cmdNext"); });
        list->cmdEdit->click();
        EXPECT_EQ(script.m_dialogs, std::vector<std::string>({"frmWizGroup", "frmWizDisp", "frmWizConfigDisp"}));
        EXPECT_TRUE(script.m_messages.empty());
        EXPECT_EQ(Machines[0].ColGroup, c.group);
        EXPECT_EQ(Machines[0].Descr, "Elsewhere");
        EXPECT_EQ(Texts(list->treDispenser), c.tree);
        list->Modified = false;
        list->AskOnClose = false;
        list->close();
    }
}

TEST_F(Windows, ConfigurationPageKeepsFlagsAndStoresBalances)
{
    ASSERT_TRUE(LoadInstallation());
    using namespace wizard;
    // A YI machine edited in Y units keeps its I.
    Reset();
    WizardDispType = 2; // COROB
    WizardGroup = 1;
    WizardMachine.cod = "COROB";
    WizardMachine.Flags = "YI";
    WizardMachine.Unit = "29.57";
    WizardMachine.Canisters = "12";
    {
        frmWizConfigDisp page;
        EXPECT_TRUE(page.optUM[1]->isChecked());
        EXPECT_EQ(page.cboUnit->currentText(), "29.57");
        ASSERT_TRUE(page.StoreMachineSettings());
        // Storing the page untouched must not reduce the flags to the unit's own letter. Choosing
        // another unit below does replace them, and YI becomes YD.
        EXPECT_EQ(WizardMachine.Flags, "YI");
        EXPECT_EQ(WizardMachine.ColGroup, "0");
        page.optUM[3]->setChecked(true);
        EXPECT_EQ(page.cboFraction->currentText(), "48");
        EXPECT_EQ(page.txtRoundings[0]->text(), "25");
        EXPECT_EQ(page.txtRoundings[1]->text(), "75");
        ASSERT_TRUE(page.StoreMachineSettings());
        EXPECT_EQ(WizardMachine.Flags, "YD");
        EXPECT_EQ(WizardMachine.CutH, "75");
    }
    // A METTLER balance: weight only, precision 0.1 by default.
    Reset();
    WizardDispType = 5;
    WizardGroup = 3;
    {
        frmWizConfigDisp page;
        EXPECT_TRUE(page.optUM[2]->isChecked());
        EXPECT_FALSE(page.optUM[0]->isEnabled());
        EXPECT_EQ(page.cboPrecision->currentText(), "0.1");
        // The page itself is not shown here, so isVisible would be false for any button.
        // isVisibleTo tells whether the button would appear together with the page.
        EXPECT_TRUE(page.cmdSerial->isVisibleTo(&page));
        ASSERT_TRUE(page.StoreMachineSettings());
    }
    EXPECT_EQ(WizardMachine.Unit, "1");
    // The precision of 0.1 is stored as a unit of 1 divided by a fraction of 10.
    EXPECT_EQ(WizardMachine.Fraction, "10");
    EXPECT_EQ(WizardMachine.Weight, "1");
    EXPECT_EQ(WizardMachine.Canisters, kUnset);
    EXPECT_EQ(WizardMachine.ColGroup, "2");
}

// Checks both directions between the dialog's lists and the machine's fields. The two differ: stop
// bit "1" is stored as "0" and "Xon / Xoff" as "X".
TEST_F(Windows, SerialSettings)
{
    using namespace wizard;
    Reset();
    WizardDispType = 5; // METTLER, never set: its defaults
    {
        frmWizSerial dlg;
        EXPECT_EQ(dlg.cboPort->currentText(), "COM2");
        EXPECT_EQ(dlg.cboParity->currentText(), "E72");
        EXPECT_EQ(dlg.cboStop->currentText(), "1");
        EXPECT_EQ(dlg.cboProtocol->currentText(), "Xon / Xoff");
        Pictures(&dlg, "tessadmin-serial");
        dlg.cmdOk_Click();
    }
    EXPECT_EQ(WizardMachine.Port, "COM2");
    EXPECT_EQ(WizardMachine.Baud, "4800");
    EXPECT_EQ(WizardMachine.Parity, "2");
    EXPECT_EQ(WizardMachine.StopBit, "0");
    EXPECT_EQ(WizardMachine.Protocol, "X");

    // A port in no list stays what it is; a FAST machine has no handshake.
    WizardMachine.Port = "COM20";
    WizardMachine.Baud = "1200";
    WizardDispType = 10;
    WizardMachine.Protocol = kUnset;
    {
        frmWizSerial dlg;
        EXPECT_EQ(dlg.cboPort->currentText(), "COM20");
        EXPECT_EQ(dlg.cboBaud->currentText(), "1200");
        EXPECT_EQ(dlg.cboProtocol->currentIndex(), 0);
        dlg.cmdOk_Click();
    }
    EXPECT_EQ(WizardMachine.Port, "COM20");
    // The unset protocol comes back as an empty text, so after OK it counts as chosen and is no
    // longer kUnset.
    EXPECT_EQ(WizardMachine.Protocol, "");

    // Cancel changes nothing.
    {
        frmWizSerial dlg;
        dlg.cboPort->setCurrentIndex(0);
        dlg.cmdCancel->click();
    }
    EXPECT_EQ(WizardMachine.Port, "COM20");
}

TEST_F(Windows, MenuChecksTheWorkFolder)
{
    // The edition is set before the menu is created, so that the button states checked next are
    // those of this edition.
    EditionFlags |= EF_STANDARD;
    auto* menu = static_cast<frmMenu*>(KitForm::Create("frmMenu"));
    EXPECT_FALSE(menu->cmdMaintenance->isEnabled());
    EXPECT_FALSE(menu->cmdConvert->isVisibleTo(menu));
    DialogScript script({IDOK});
    menu->txtWorkDir->setText(QString::fromStdString(f.dir.Path() + "nowhere"));
    menu->cmdInstall->click();
    EXPECT_EQ(script.m_messages, std::vector<std::string>({"E89"}));
    // A folder typed without its slash is taken with it.
    menu->txtWorkDir->setText(QString::fromStdString(f.Work().substr(0, f.Work().size() - 1)));
    menu->show();
    menu->cmdInstall->click();
    EXPECT_EQ(WorkDir, f.Work());
    EXPECT_FALSE(menu->isVisible()); // handed over to the installation window
    // Options hands over to the serial tool launcher.
    menu->show();
    menu->cmdOptions->click();
    EXPECT_FALSE(menu->isVisible());
}

// Follows f.ended, the count of times the kit was ended: 0 while the hub refuses to close, 1 after
// the installation window's exit, still 1 after the failed save, and 2 once the list really
// closes.
TEST_F(Windows, LeavingTheWindows)
{
    ASSERT_TRUE(LoadInstallation());
    f.WriteWork("MACHINES.INI", "[Machine 0]\r\nCod=DEMO\r\nDescr=A\r\nColGroup=2\r\n"
                                "[Machine 1]\r\nCod=DEMO\r\nDescr=B\r\nColGroup=2\r\n");
    LoadMachines();
    DialogScript script({IDNO});

    // Installation mode: the installation window's exit ends the kit
    // without a question; the hub still asks.
    EditionFlags |= EF_INST;
    KitForm* install = KitForm::Create("frmInstall");
    EXPECT_EQ(install->findChild<QPushButton*>("cmdGoBack")->text(), "E2");
    KitForm* config = KitForm::Create("frmConfig");
    config->show();
    EXPECT_FALSE(config->close()); // text 16, No: it stays
    EXPECT_EQ(script.m_messages, std::vector<std::string>({"E16"}));
    install->findChild<QPushButton*>("cmdGoBack")->click();
    EXPECT_EQ(f.ended, 1);
    EXPECT_EQ(script.m_messages.size(), 1u);

    // The list closed by its close box with unsaved changes: the exit
    // question, then the save question; a failed save keeps the window
    // and its changes.
    auto* list = static_cast<frmDispenser*>(KitForm::Create("frmDispenser"));
    list->show();
    list->treDispenser->setCurrentItem(list->NodeOfKey("M2"));
    list->cmdUp->click();
    // A read-only file makes the save fail. The three answers below then go to the exit question,
    // the save question and the failure message, in that order.
    chmod((f.Work() + "MACHINES.INI").c_str(), 0444);
    DialogScript answers({IDYES, IDYES, IDOK});
    EXPECT_FALSE(list->close());
    EXPECT_EQ(answers.m_messages, std::vector<std::string>({"E16", "E42", "E20"}));
    EXPECT_TRUE(list->Modified);
    EXPECT_TRUE(list->cmdSave->isEnabled());
    EXPECT_EQ(f.ended, 1);
    chmod((f.Work() + "MACHINES.INI").c_str(), 0644);
    // One Yes covers both the exit and the save question. The file is writable again, so the move
    // is saved and B becomes Machine 0.
    DialogScript yes({IDYES});
    EXPECT_TRUE(list->close());
    EXPECT_EQ(f.ended, 2);
    EXPECT_EQ(plat::ProfileGet("Machine 0", "Descr", "", f.Work() + "MACHINES.INI"), "B");
}
