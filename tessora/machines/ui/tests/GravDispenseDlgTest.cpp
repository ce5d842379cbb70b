// Dialog 197 over the coupled FAST and Mettler simulators on in-process
// lines: what it lists, a dispensing run from its OK button, and the
// METTLERFAST balance's dispense reaching it through the modal seam.
#include "tessora/machines/ui/GravDispenseDlg.h"

#include "sim/gravimetric/GravimetricSim.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/machines/BalanceMettler.h"
#include "tessora/machines/DispFast.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/tests/GravRig.h"
#include "tessora/machines/ui/MachineHooks.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/widgets/ColorListCtrl.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

using plat::serial::VirtualLine;

namespace {

// Couples the dialog, a FAST dispenser and a Mettler balance to simulators inside the test
// process, so a whole weighing run goes by direct calls, without hardware, a modal loop or real
// pauses. SetUp writes the settings, swaps the shared Host() hooks, routes the lines and then
// opens the machines, in that order. The tests share one two-colorant recipe and judge a run by
// the dialog's list and log, or by the balance's return code.
class GravDialog : public ::testing::Test, protected GravRig {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "machines_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        app.SetWorkDir(dir.Path());
        dir.Write("MACHINES.INI", "[Machine 0]\nCod=FAST\nUnit=1\nFraction=100\nCanisters=4\nPort=COM7\nColGroup=1\n"
                                  "1=W1;1000;100;800\n2=B2;1000;100;500\n"
                                  "[Machine 1]\nCod=METTLERFAST\nUnit=1\nFraction=100\nWeight=1\nPort=COM8\n"
                                  "ColGroup=1\n");
        // Makes the next reads see the file just written and not values cached from an earlier
        // test.
        plat::ProfileFlushCache();
        // Host() is shared by the whole process, so its state is kept for TearDown to put back.
        saved = Host();
        Host().sleep = [](int) {};
        Host().beginWait = [](int) -> void* { return nullptr; };
        Host().endWait = [](void*) {};
        RouteLines();
        AddColorants(app, {{"W1", 1.0}, {"B2", 1.25}}, "Colorant ");
        // Weight of one 0.01 cc unit: density 1.0 gives 0.01 g and density 1.25 gives 0.0125 g, so
        // 1040 units of B2 weigh 13 g.
        pair.SetGramsPerUnit(1, 0.01);
        pair.SetGramsPerUnit(2, 0.0125);
        pair.fast->SetPosition(1);
        // A fatal failure inside the helper would end only the helper; this ends SetUp too, so no
        // test runs on unopened machines.
        ASSERT_NO_FATAL_FAILURE(OpenMachines());
        SetRecText(rec.Code, "GREY 1");
        SetRecText(rec.Base, "P");
        SetRecText(rec.BaseUnit, "L");
        rec.BaseQuantity = 1000;
        // B2 comes first here although it sits in canister 2, which shows that the list's rows
        // follow the recipe and not the canisters.
        SetRecText(rec.Dye[0], "B2");
        rec.Quantity[0] = 1300; // 13 g
        SetRecText(rec.Dye[1], "W1");
        rec.Quantity[1] = 250;
    }
    void TearDown() override
    {
        EndRig();
        // Also brings back the dialog entry that a test has erased.
        Host() = saved;
    }

    plat::test::TempDir dir;
    CTessoraApp app;
    MachineHost saved;
    COLORREC rec;
};

} // namespace

TEST_F(GravDialog, ListsTheColorantsAndDispensesFromItsOkButton)
{
    // The demo's English wording, for the picture.
    for (auto [n, t] : {std::pair{9, "Cancel"}, std::pair{36, "Dispense"}, std::pair{71, "Colorant"},
                        std::pair{99, "cc"}, std::pair{147, "Product"}, std::pair{149, "Can size"},
                        std::pair{152, "Gravimetric dispensing"}, std::pair{236, "Grams"},
                        std::pair{251, "Close"}, std::pair{458, "Reset"}, std::pair{526, "Colour"},
                        std::pair{527, "Base"}})
        app.m_Texts.SetText(n, t);
    CGravDispenseDlg dlg;
    scale->LoadSettings(app.m_strMachinesFile.c_str(), "Machine 1");
    // The dialog only borrows these pointers. They are set before OnInitDialog, which fills the
    // list and decides whether OK is enabled.
    dlg.m_pBalance = scale.get();
    dlg.m_pMachine = fast.get();
    dlg.m_pColor = &rec;
    dlg.OnInitDialog();
    // The controls carry their numeric ids as object names, so a child is looked up by the id as
    // text.
    auto* list = dlg.findChild<CColorListCtrl*>("1154");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "B2 Colorant B2");
    EXPECT_EQ(list->GetItemText(0, 1), "1040"); // 13 g at 1.25 g/cc in 0.01 cc
    EXPECT_EQ(list->GetItemText(0, 2), "13.00");
    EXPECT_EQ(list->GetItemText(0, 3), "0.00");
    EXPECT_TRUE(dlg.findChild<QPushButton*>("1")->isEnabled());

    // No answers are scripted, as the run is expected to finish without a question.
    plat::ScriptedPrompts prompts(std::vector<int>{});
    // Returns once the run is over, so the log and the weights can be read at once.
    EXPECT_TRUE(dlg.OnOK());
    const std::string log = dlg.findChild<CPlainEdit*>("1162")->toPlainText().toStdString();
    EXPECT_NE(log.find("Port..... Done"), std::string::npos) << log;
    EXPECT_NE(log.find("Result... Process completed!"), std::string::npos) << log;
    // The 0.05 g allowance equals four B2 units of 0.0125 g.
    EXPECT_NEAR(std::stod(list->GetItemText(0, 3)), 13.0, 0.05);
    EXPECT_NEAR(std::stod(list->GetItemText(1, 3)), 2.5, 0.05);
    // Not running any more: OK and close enabled, stop hidden.
    EXPECT_TRUE(dlg.findChild<QPushButton*>("2")->isEnabled());
    // The dialog is never shown, so isVisible() would be false for every child; isVisibleTo()
    // tells whether the button itself is hidden.
    EXPECT_FALSE(dlg.findChild<QPushButton*>("1171")->isVisibleTo(&dlg));
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR")) {
        dlg.resize(560, 540);
        dlg.grab().save(QString::fromLocal8Bit(out) + "/grav-dispense.png");
    }

    // Without a machine the dialog cannot start.
    CGravDispenseDlg empty;
    empty.m_pColor = &rec;
    empty.OnInitDialog();
    EXPECT_FALSE(empty.findChild<QPushButton*>("1")->isEnabled());
    // Only the heading for unit 1 ends in "cc"; with unit 31.2 the fraction stands alone.
    EXPECT_EQ(CGravDispenseDlg::UnitHeading(31.2, 192), "1/192");
    EXPECT_EQ(CGravDispenseDlg::UnitHeading(1, 100), "1/100 cc");
}

TEST_F(GravDialog, TheBalancesDispenseRunsItThroughTheModalSeam)
{
    // Not installed: the balance says it cannot.
    Host().dialogs.erase("CGravDispenseDlg");
    ConfiguredMachine a, c;
    a.kind = "FAST";
    a.colGroup = 1;
    a.object = fast.get();
    c.kind = "METTLERFAST";
    c.colGroup = 1;
    c.object = scale.get();
    // The list order is the reverse of the section numbers set in m_nMachine below, so position
    // and number differ for both machines.
    app.m_Machines.Add(c);
    app.m_Machines.Add(a);
    scale->m_nColGroup = 1;
    fast->m_nColGroup = 1;
    scale->m_nMachine = 1;
    fast->m_nMachine = 0;
    EXPECT_EQ(scale->Dispense(&rec, nullptr, nullptr), 3);

    InstallMachineHooks();
    ASSERT_TRUE(Host().dialogs.count("CGravDispenseDlg"));
    plat::ScriptedPrompts prompts({IDCANCEL});
    // Cancelling the dialog still gives 0, unlike the 3 for a dialog that is not installed.
    EXPECT_EQ(scale->Dispense(&rec, nullptr, nullptr), 0);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CGravDispenseDlg");
    // The entries point at objects the rig owns, so they are removed before TearDown ends the rig.
    app.m_Machines.Clear();
}
