// ovShowDialog's result tells whether a label was printed.
#include "etiq/tests/EtiqFixture.h"

#include "etiq/ovEtiq.h"
#include "platform/prompt.h"

#include <filesystem>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <thread>

namespace etiq::test {
namespace {

// Runs the dialog and presses the buttons in turn once it is up; messages
// are answered OK and counted.
int ShowAndPress(std::vector<int> buttons, int* messages)
{
    auto previous = plat::SetPromptHandler([&](const plat::PromptRequest& r) {
        if (r.kind == plat::PromptRequest::Message) {
            ++*messages;
            return IDOK;
        }
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            for (int id : buttons)
                if (dlg && dlg->isVisible())
                    dlg->findChild<QPushButton*>(QString::number(id))->click();
        });
        return r.run();
    });
    const int result = ovShowDialog(nullptr);
    plat::SetPromptHandler(previous);
    return result;
}

TEST_F(EtiqTest, ShowDialogGivesOneOnlyAfterAPagePrinted)
{
    ovInitialize(0x409, nullptr, nullptr);
    int messages = 0;
    EXPECT_EQ(ShowAndPress({1}, &messages), 1);
    EXPECT_EQ(messages, 0);
    EXPECT_TRUE(std::filesystem::exists(Pdf()));

    setenv("TESSORA_NO_PRINTERS", "1", 1);
    EXPECT_EQ(ShowAndPress({1, 2}, &messages), 2);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(ovTerminate(), 0);
}

TEST(ShowDialog, RefusedOutsideTheApplicationThread)
{
    int result = 0;
    std::thread([&] { result = ovShowDialog(nullptr); }).join();
    EXPECT_EQ(result, -1);
}

} // namespace
} // namespace etiq::test
