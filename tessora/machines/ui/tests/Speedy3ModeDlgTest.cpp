// Dialog 169 offscreen: its three mode buttons end it with their ids, which
// the driver turns into the modes 0 to 2; Cancel ends it with IDCANCEL. The
// program runs it by class name.
#include "tessora/machines/ui/Speedy3ModeDlg.h"
#include "tessora/machines/MachineHost.h"

#include "tessora/core/TessoraApp.h"

#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>

namespace {

class Speedy3ModeDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, since QApplication refers to these variables for its whole life, beyond the end
        // of this function.
        static int argc = 1;
        static char name[] = "machines_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override { app.SetWorkDir(dir.Path()); }
    // Declared before the application, so the folder is still there while the application is
    // destroyed.
    plat::test::TempDir dir;
    CTessoraApp app;
};

} // namespace

TEST_F(Speedy3ModeDlgTest, ButtonsEndItWithTheirIds)
{
    EXPECT_EQ(Host().dialogs.count("CSpeedy3ModeDlg"), 1u);
    // Pairs of button id and the m_nMode expected after it; id 2 is IDCANCEL and must leave -1.
    const std::pair<int, int> buttons[] = {{1025, 0}, {1026, 1}, {1027, 2}, {2, -1}};
    for (auto [id, mode] : buttons) {
        // A new dialog for each button, so that no result or mode carries over from the one
        // before.
        CSpeedy3ModeDlg dlg;
        EXPECT_EQ(dlg.windowTitle(), "Dispense mode");
        for (int icon = 175; icon <= 177; ++icon)
            EXPECT_NE(dlg.findChild<QLabel*>(QString::number(icon)), nullptr);
        dlg.show();
        auto* b = dlg.findChild<QPushButton*>(QString::number(id));
        // Stops the test here, because the button is dereferenced below.
        ASSERT_NE(b, nullptr) << id;
        if (id == 1026) {
            EXPECT_EQ(b->text(), "Volumetric");
            dlg.adjustSize();
            // The picture is saved only when the variable is set; no check depends on it.
            if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
                dlg.grab().save(QString::fromLocal8Bit(out) + "/speedy3-mode.png");
        }
        // click() runs the handlers before it returns, so the result can be read at once without
        // an event loop.
        b->click();
        EXPECT_EQ(dlg.result(), id == 2 ? IDCANCEL : id);
        EXPECT_EQ(dlg.m_nMode, mode);
    }
}
