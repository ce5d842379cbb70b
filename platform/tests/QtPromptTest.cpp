/*
 * Runs the Qt prompt handler with real message boxes, which a timer answers by pressing a button.
 * MessageBox blocks until its box is closed, so PressWhenShown has to be called first; its timer
 * then fires inside the event loop of the box, notes what is shown in a Seen object and clicks.
 * The fixture installs the handler for each test and puts the former one back afterwards.
 */
#include "platform/qt/qtprompt.h"

#include "platform/prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QApplication* App()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and not locals.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    // A process may have only one application object, so an existing one is used again.
    static QApplication* app = qApp ? qobject_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return app;
}

struct Seen {
    QStringList buttons;
    QString defaultButton;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

// Answers the next message box by pressing the button with that text, noting
// what the box offered. Never waits for a person.
void PressWhenShown(const QString& buttonText, Seen* seen)
{
    auto* timer = new QTimer;
    auto* tries = new int(0);
    // The pointers are captured by value because this function returns long before the timer
    // fires. The Seen object belongs to the caller and must live until the box is answered.
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++*tries > 500) { // 5 s: give up rather than hang
                timer->deleteLater();
                delete tries;
            }
            return;
        }
        // Stopped before the click, so that one call answers one box only.
        timer->stop();
        timer->deleteLater();
        delete tries;
        // Everything is noted before a button is pressed, since the click closes the box.
        seen->text = box->text();
        seen->title = box->windowTitle();
        seen->icon = box->icon();
        seen->parent = box->parentWidget();
        // Button texts may hold an ampersand that marks the shortcut letter; it is removed so that
        // plain names can be compared.
        for (QAbstractButton* b : box->buttons())
            seen->buttons << b->text().remove('&');
        if (box->defaultButton())
            seen->defaultButton = box->defaultButton()->text().remove('&');
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove('&') == buttonText)
                b->click();
    });
    timer->start(10);
}

class QtPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        saved = plat::SetPromptHandler(nullptr);
        plat::InstallQtPromptHandler();
    }
    void TearDown() override { plat::SetPromptHandler(saved); }
    plat::PromptHandler saved;
};

TEST_F(QtPromptTest, ShowsTheWindowsButtonSetsAndGivesTheirAnswers)
{
    struct {
        UINT style;
        const char* press;
        int answer;
        QStringList buttons;
        QString defaultButton;
    } cases[] = {
        {MB_OK, "OK", IDOK, {"OK"}, "OK"},
        {MB_OKCANCEL, "Cancel", IDCANCEL, {"OK", "Cancel"}, "OK"},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, "No", IDNO, {"Yes", "No", "Cancel"}, "No"},
        {MB_YESNO | MB_ICONQUESTION, "Yes", IDYES, {"Yes", "No"}, "Yes"},
        {MB_RETRYCANCEL, "Retry", IDRETRY, {"Retry", "Cancel"}, "Retry"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, "Ignore", IDIGNORE, {"Abort", "Retry", "Ignore"}, "Ignore"},
    };
    for (auto& c : cases) {
        Seen seen;
        PressWhenShown(c.press, &seen);
        // The text goes in as Windows-1252, where 0xE8 is one letter, and must reach the box as
        // the same letter, which is C3 A8 in UTF-8.
        EXPECT_EQ(plat::MessageBox("Livello basso: \xE8 pronto?", "Tessora", c.style), c.answer) << c.press;
        // Sorted on both sides, because the order of the buttons on screen depends on the platform
        // style.
        QStringList sortedSeen = seen.buttons, sortedWant = c.buttons;
        sortedSeen.sort();
        sortedWant.sort();
        EXPECT_EQ(sortedSeen, sortedWant) << c.press;
        EXPECT_EQ(seen.defaultButton, c.defaultButton) << c.press;
        EXPECT_EQ(seen.text, QString::fromUtf8("Livello basso: \xC3\xA8 pronto?"));
        EXPECT_EQ(seen.title, "Tessora");
    }
}

TEST_F(QtPromptTest, BoxesBelongToTheirOwnerWhenItIsAWidget)
{
    QWidget owner;
    Seen seen;
    PressWhenShown("OK", &seen);
    EXPECT_EQ(plat::MessageBox("owned", "", MB_OK | MB_ICONINFORMATION, &owner), IDOK);
    EXPECT_EQ(seen.parent, &owner);
    EXPECT_EQ(seen.icon, QMessageBox::Information);

    // An owner that is not a widget must not be used as a parent; the box is still shown, without
    // one.
    int notAWidget = 0;
    Seen other;
    PressWhenShown("OK", &other);
    EXPECT_EQ(plat::MessageBox("stray owner", "", MB_OK, &notAWidget), IDOK);
    EXPECT_EQ(other.parent, nullptr);
}

TEST_F(QtPromptTest, RunsDialogsAndAnswersFromOtherThreads)
{
    EXPECT_EQ(plat::DoModal("CTestDlg", [] { return 42; }), 42);
    plat::Beep();

    // A worker's question is shown on the UI thread while the worker waits.
    Seen seen;
    // Zero means no answer yet, which works because IDYES and IDNO are not zero.
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = plat::MessageBox("from a worker", "", MB_YESNO); });
    PressWhenShown("No", &seen);
    // The worker cannot be joined before its box was answered here.
    while (answer == 0) {
        // The box runs on this thread, so events have to be handled here. Joining at once would
        // leave both threads waiting for each other.
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(seen.text, "from a worker");
}

} // namespace
