// Dialog 200 offscreen: the number of cans is taken only from 1 to 100.
#include "tessora/machines/ui/CanCountDlg.h"

#include "tessora/machines/MachineHost.h"

#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>

TEST(CanCountDlg, TakesOneToOneHundredCans)
{
    static int argc = 1;
    static char name[] = "machine_gecotcp_nit_ui_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object, so an existing one is reused. QApplication keeps a
    // reference to argc and the argv pointer, hence the statics above.
    if (!QApplication::instance())
        new QApplication(argc, argv);
    CCanCountDlg dlg;
    EXPECT_EQ(dlg.Spin()->value(), 1);
    EXPECT_NE(dlg.findChild<QLabel*>("1180"), nullptr);
    EXPECT_EQ(dlg.findChild<QLineEdit*>("1129"), dlg.Edit());
    EXPECT_NE(dlg.findChild<QPushButton*>("1"), nullptr);
    for (auto [typed, ok] : {std::pair{"0", false}, {"101", false}, {"1", true}, {"100", true}, {"-3", false}}) {
        // New for each case, so Asked holds just this case's prompts. A refused number must raise
        // a prompt and an accepted one must not, which is why emptiness is compared with ok.
        plat::ScriptedPrompts prompts({IDOK});
        dlg.Edit()->setText(typed);
        EXPECT_EQ(dlg.OnOK(), ok) << typed;
        EXPECT_EQ(prompts.Asked().empty(), ok) << typed;
    }
    // The last case, -3, was refused, so this also shows that a refusal leaves the accepted 100 in
    // place.
    EXPECT_EQ(dlg.m_nCans, 100);
    // It is registered with the machine dialogs under its class name.
    EXPECT_EQ(Host().dialogs.count("CCanCountDlg"), 1u);
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR")) {
        dlg.Spin()->setValue(2);
        dlg.show();
        dlg.grab().save(QString::fromLocal8Bit(out) + "/can-count-dialog.png");
    }
}
