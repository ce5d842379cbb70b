/*
 * Tests the shell's waiting dialogs, its password prompt and a few small controls by driving the
 * real classes directly. Where a test needs the application or its settings, it first builds a
 * TestInstallation and takes the shell from it. Questions that would wait for a person are
 * answered by ScriptedPrompts, which also records what was asked, so it has to exist before the
 * code that asks. Waiting dialogs are opened with BeginWaitDlg, updated through the shell by the
 * address of the pointer, and closed with EndWaitDlg. The hung reader and spectra tests change
 * process-wide settings and put them back for the tests that follow.
 */
#include "platform/testing/JetFixture.h"
#include "platform/testing/WaitFor.h"
#include "tessora/shell/tests/ShellTestEnv.h"

#include "tessora/shell/DataHooks.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/PasswordDlg.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/shell/WaitDlg.h"

#include "platform/automation.h"
#include "platform/jetread.h"
#include "platform/password.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

TEST(CancelWait, TheWorkerReportsThroughTheDialogAndIsJoined)
{
    TestInstallation inst;
    std::atomic<bool> workerEnded{false};
    CCancelWaitDlg dlg;
    QString seenText;
    // Handed to the worker as m_param1. The worker posts 7 + 1, and RunDialog returns that 8.
    dlg.m_value1 = 7;
    dlg.m_proc = [&](COperation* op) {
        op->SetProgressText("step 1");
        // Turns false once OnCancel has been called, so the worker leaves this loop only through
        // the cancel below.
        while (op->IsActive())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        op->PostResult(int(op->m_param1) + 1);
        // Keeps the thread alive after its result is posted. A RunDialog that returned on the
        // result without joining would come back within these 50 ms and find workerEnded still
        // false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        workerEnded = true;
    };
    // Cancels once the worker's text has reached the dialog (or, should it
    // never come, after a generous bound so that the check below fails).
    QTimer poll;
    const auto until = std::chrono::steady_clock::now() + plat::test::Scaled(std::chrono::milliseconds(20000));
    QObject::connect(&poll, &QTimer::timeout, [&] {
        seenText = dlg.ProgressText();
        if (seenText == "step 1" || std::chrono::steady_clock::now() > until) {
            poll.stop();
            dlg.OnCancel(); // the dialog stays until the worker answers
        }
    });
    poll.start(10);
    EXPECT_EQ(dlg.RunDialog(), 8);
    EXPECT_EQ(seenText, "step 1");
    EXPECT_TRUE(workerEnded); // joined before the run returned
}

TEST(CancelWait, RunningAProgramThatCannotStart)
{
    plat::ScriptedPrompts prompts;
    COperation op;
    EXPECT_EQ(op.RunProgramAndWait("/nonexistent/program --flag"), -10);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    // The message quotes the whole command line, arguments included, not just the program's path.
    EXPECT_EQ(prompts.Asked()[0].text, "Can't run /nonexistent/program --flag");
    EXPECT_EQ(op.RunProgramAndWait("true"), 0);
}

TEST(WaitDialogs, KindsRangesAndEnd)
{
    TestInstallation inst;
    CTessoraShell& app = inst.Shell();
    // A range of -1 asks for the dialog without a progress bar.
    CWaitDlg* plain = app.BeginWaitDlg(-1, FALSE, FALSE);
    ASSERT_NE(dynamic_cast<CPlainWaitDlg*>(plain), nullptr);
    EXPECT_EQ(plain->Text(), "Please wait...");
    // With no bar to move, the call drops its text as well as the position; only SetWaitText
    // changes a plain dialog.
    app.SetWaitPos(&plain, 5, "ignored");
    EXPECT_EQ(plain->Text(), "Please wait...");
    app.SetWaitText(&plain, "Reading");
    EXPECT_EQ(plain->Text(), "Reading");
    // Takes the address of the pointer so that it can set it to null. The calls after it therefore
    // work on null and must cope with it.
    app.EndWaitDlg(&plain);
    EXPECT_EQ(plain, nullptr);
    app.EndWaitDlg(&plain);             // only the cursor
    app.SetWaitText(&plain, "nothing"); // tolerated

    // Progress, busy and measuring dialogs: each its own, the busy and the
    // measuring dialog with their own picture; only the busy one says 210.
    struct Case {
        BOOL busy, measure;
        const char* picture;
        const char* centred;
    };
    const Case cases[] = {
        {FALSE, FALSE, nullptr, nullptr},
        {TRUE, FALSE, "picture195", "Working, please wait"},
        {TRUE, TRUE, "picture194", ""},
    };
    for (const Case& c : cases) {
        // The range is cut to 16 bits: 70000 - 65536 = 4464, the maximum expected below.
        CWaitDlg* dlg = app.BeginWaitDlg(70000, c.busy, c.measure);
        auto* busy = dynamic_cast<CBusyWaitDlg*>(dlg);
        auto* measure = dynamic_cast<CMeasureWaitDlg*>(dlg);
        auto* progressDlg = dynamic_cast<CProgressWaitDlg*>(dlg);
        // With both flags set, measuring wins over busy. That dialog is no CBusyWaitDlg but still
        // passes the cast to CProgressWaitDlg, which is where its bar is taken from.
        EXPECT_EQ(busy != nullptr, c.busy && !c.measure);
        EXPECT_EQ(measure != nullptr, bool(c.measure));
        ASSERT_TRUE(busy || progressDlg);
        QProgressBar* progress = busy ? busy->Progress() : progressDlg->Progress();
        EXPECT_EQ(progress->maximum(), 4464); // the low 16 bits
        app.SetWaitPos(&dlg, 100, "Half");
        EXPECT_EQ(progress->value(), 100);
        EXPECT_EQ(dlg->Text(), "Half");
        const QLabel* picture = nullptr;
        for (const char* name : {"picture194", "picture195"})
            if (auto* l = dlg->findChild<QLabel*>(name))
                picture = l;
        if (c.picture) {
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->objectName(), c.picture);
            EXPECT_FALSE(picture->pixmap().isNull());
            // Both cases that have a picture are either busy or measuring, so measure is not null
            // when busy is.
            EXPECT_EQ((busy ? busy->CentredText() : measure->CentredText()).toStdString(), c.centred);
        } else {
            EXPECT_FALSE(picture);
        }
        app.EndWaitDlg(&dlg);
    }
}

// A Jet reading that hangs is waited on for up to a minute on the window's
// thread: meanwhile the window's own events are still handled.
TEST(WaitDialogs, AHungJetReaderLeavesTheWindowAnswering)
{
    TestInstallation inst;
    InstallDataHooks(); // as the program's start does
    QTemporaryDir dir;
    const std::string mdb = dir.path().toStdString() + "/Prices.mdb";
    ASSERT_TRUE(
        plat::test::MakeJetFile(mdb, R"({"tables":[{"name":"Main","columns":[["Version","long"]],"rows":[[1]]}]})"));
    const std::string hang = dir.path().toStdString() + "/hang.sh";
    // The temporary stream closes at the end of the statement, so the script is complete before it
    // is run. With exec the sleep takes over the shell's process, and ending that process leaves
    // no sleeping child behind.
    std::ofstream(hang) << "#!/bin/sh\nexec sleep 100000\n";
    ::chmod(hang.c_str(), 0755);
    plat::SetJetReaderProgram(hang);
    plat::SetJetReadTimeLimit(1000);
    bool answered = false;
    // The test runs no event loop of its own, so this timer can fire only if events are handled
    // inside ReadJetTable. That is the work of the wait hook, which is cleared again below.
    QTimer::singleShot(0, [&answered] { answered = true; });
    plat::JetTable table;
    std::string error;
    const bool read = plat::ReadJetTable(mdb, "Main", table, error);
    plat::SetJetReaderProgram({});
    plat::SetJetReadTimeLimit(60000);
    plat::SetJetReadWaitHook({});
    EXPECT_FALSE(read);
    EXPECT_NE(error.find("took too long"), std::string::npos) << error;
    EXPECT_TRUE(answered);
}

TEST(WaitDialogs, SpectraOfTheMeasuringDialog)
{
    TestInstallation inst;
    CTessoraShell& app = inst.Shell();
    // 400 to 700 nm in 10 nm steps.
    const int n = 31;
    // 16 bytes ahead of the values plus 31 doubles of 8 bytes make 264; the size field counts the
    // whole block.
    std::vector<char> block(16 + sizeof(double) * n);
    auto* sp = reinterpret_cast<SPECTRE*>(block.data());
    sp->size = int32_t(block.size());
    sp->first = 400;
    sp->last = 700;
    sp->step = 10;
    for (int i = 0; i < n; ++i)
        sp->value[i] = 50.0;
    // The curve drops the fraction and does not round: 37.9 is drawn at 37, and -0.5 at 0. The
    // second spectrum's 60.2 likewise becomes 60.
    sp->value[0] = 37.9;
    sp->value[1] = -0.5;

    CWaitDlg* plain = app.BeginWaitDlg(-1, FALSE, FALSE);
    app.ShowWaitSpectre(&plain, sp); // not a measuring dialog: nothing
    app.EndWaitDlg(&plain);

    // The dialog hosts the real controls, registered from the build.
    QTemporaryDir reg;
    // Registration goes to a temporary folder for this test, so the controls registered here do
    // not mix with those of the surrounding run.
    QByteArray savedReg = qgetenv("TESSORA_REGISTRY_DIR");
    qputenv("TESSORA_REGISTRY_DIR", reg.path().toUtf8());
    const QString bin = qEnvironmentVariable("TESSORA_BIN_DIR");
    for (const char* lib : {"libovCurveView.so", "libovDeltaGauge.so"})
        ASSERT_EQ(plat::automation::RegisterServer(QDir(bin).absoluteFilePath(lib).toStdString(), false), S_OK);

    CWaitDlg* dlg = app.BeginWaitDlg(100, TRUE, TRUE);
    // The unchecked cast relies on BeginWaitDlg giving a measuring dialog when both flags are
    // TRUE.
    auto* measure = static_cast<CMeasureWaitDlg*>(dlg);
    ASSERT_TRUE(measure->Curve()->IsCreated());
    ASSERT_TRUE(measure->Standard()->IsCreated());
    EXPECT_EQ(measure->Standard()->GetRenderType(), 2);
    app.ShowWaitSpectre(&dlg, sp);
    COvCurveView* curve = measure->Curve();
    auto pointY = [curve](long line, long index) {
        long x = 0;
        // Starts at a value no check expects, so a point that is never delivered cannot pass as 0.
        double y = -1;
        curve->GetLinePoint(line, index, x, y);
        return y;
    };
    ASSERT_EQ(curve->GetLineCount(), 2);
    ASSERT_EQ(curve->GetLinePointCount(0), n);
    EXPECT_EQ(pointY(0, 0), 37.0);
    EXPECT_EQ(pointY(0, 1), 0.0);
    // Both lines exist after the first spectrum, but the second stays empty, and the sample gauge
    // hidden, until ShowWaitSpectre2.
    EXPECT_EQ(curve->GetLinePointCount(1), 0);
    EXPECT_FALSE(measure->Standard()->Widget()->isHidden());
    EXPECT_TRUE(measure->Sample()->Widget()->isHidden());
    double L = 0, a = 0, b = 0;
    // The standard's reference colour is derived from the spectrum. L starts at 0, so a value
    // above it shows that one was really set.
    ASSERT_TRUE(measure->Standard()->GetRefPoint(L, a, b));
    EXPECT_GT(L, 0.0);

    sp->value[0] = 60.2;
    app.ShowWaitSpectre2(&dlg, sp);
    app.ShowWaitSpectre2(&dlg, sp); // the second time the points are replaced
    // Still 31 points after two calls, where appending would give 62.
    EXPECT_EQ(curve->GetLinePointCount(1), n);
    EXPECT_EQ(pointY(1, 0), 60.0);
    EXPECT_FALSE(measure->Sample()->Widget()->isHidden());
    app.EndWaitDlg(&dlg);

    // Without the controls registered the dialog still opens, without them.
    plat::automation::RegisterServer(QDir(bin).absoluteFilePath("libovCurveView.so").toStdString(), true);
    // Passing true above unregistered the curve control alone. ShowWaitSpectre must then get
    // through without a curve to draw on.
    CWaitDlg* bare = app.BeginWaitDlg(100, TRUE, TRUE);
    EXPECT_FALSE(static_cast<CMeasureWaitDlg*>(bare)->Curve()->IsCreated());
    app.ShowWaitSpectre(&bare, sp);
    app.EndWaitDlg(&bare);
    qputenv("TESSORA_REGISTRY_DIR", savedReg);
}

TEST(Password, TypedInAnyCaseMatchesTheHash)
{
    CPasswordDlg dlg;
    // The hash is of the capitals, because the dialog raises what is typed to capitals before
    // comparing. It compares on every change and closes itself with IDOK on the first match, with
    // no button pressed.
    dlg.m_strExpected = plat::HashPassword("SECRET");
    dlg.OnChange("secre");
    EXPECT_EQ(dlg.result(), 0);
    dlg.OnChange("secret");
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_strTyped, "SECRET");
}

TEST(Password, ALegacyClearPasswordIsStoredHashed)
{
    TestInstallation inst;
    inst.App().Settings().Set(settings::key::OptionsPassword, std::string("Shop1"));
    CMainW main;
    main.CreatePanes();
    plat::ScriptedPrompts prompts({IDCANCEL});
    main.SendMessage(WM_COMMAND, 2036, 0);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CPasswordDlg");
    EXPECT_EQ(main.GetCurrentPage(), nullptr); // cancelled: no configuration page
    // The clear text is replaced by its hash even though the prompt was cancelled. It is checked
    // with SHOP1 because the dialog only ever delivers capitals.
    std::string stored = inst.App().Settings().Get(settings::key::OptionsPassword);
    EXPECT_TRUE(plat::IsPasswordHash(stored));
    EXPECT_TRUE(plat::VerifyPassword("SHOP1", stored));

    // With the dialog answered OK the configuration page opens.
    prompts.SetAnswers({IDOK});
    // The stored password is a hash by now, so this run takes the ordinary path.
    main.SendMessage(WM_COMMAND, 2036, 0);
    ASSERT_NE(main.GetCurrentPage(), nullptr);
    EXPECT_STREQ(main.GetCurrentPage()->GetPageClass()->name, "CConfigChild");
    main.CloseAllChildren();
}

TEST(SmallControls, EnterGoesToTheParentWindow)
{
    struct Parent : CWnd {
        std::vector<std::pair<UINT, WPARAM>> keys;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
        {
            keys.push_back({msg, w});
            return CWnd::WindowProc(msg, w, l);
        }
    } parent;
    auto* edit = new CKeyEdit(&parent);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(edit, &letter);
    QCoreApplication::sendEvent(edit, &enter);
    EXPECT_EQ(edit->text(), "a");
    // Return reaches the parent as a key-down followed by a character, in that order, and leaves
    // the text alone. The letter stays in the edit and sends the parent nothing.
    EXPECT_EQ(parent.keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, VK_RETURN}}));
}

TEST(SmallControls, AppendingEditAndTextDialog)
{
    CPlainEdit edit;
    edit.setPlainText("ab");
    // Returns the length of the whole text, 2 + 3 = 5, not of the part added.
    EXPECT_EQ(edit.AppendText("cde"), 5);
    EXPECT_EQ(edit.toPlainText(), "abcde");

    // DoModal returns the scripted answer, so no window waits for a click.
    plat::ScriptedPrompts prompts({IDOK});
    CTextDlg dlg;
    dlg.m_strLabel = "Name";
    dlg.m_bShowCancel = FALSE;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(prompts.Asked().back().dialog, "CTextDlg");
}
