// Tessora-e2e offscreen on a copy of the demo installation: the weighing and
// manual tinting pages as the colour page opens them, reached through the
// test control's "openformula" and their own panes ("page:2801",
// "page:2802").
#include "e2e/harness/DemoRun.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

class DosingEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "machines_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        root = tmp.path();
        work = root + "/work";
        trace = root + "/trace.txt";
        ASSERT_TRUE(e2e::PrepareDemo(root));
        env = e2e::DemoEnvironment(root);
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Trace of the program:\n%s\n", Trace().toUtf8().constData());
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    void Start()
    {
        ASSERT_TRUE(e2e::StartProgram(proc, env));
        ASSERT_TRUE(WaitTrace("STARTUP", 60000));
    }
    QString Trace() const { return e2e::ReadText(trace); }
    bool WaitTrace(const QString& text, int ms = 30000, int from = 0)
    {
        return e2e::WaitForText(trace, text, from, ms, &proc);
    }
    QString Ask(const QString& line) { return e2e::AskControl(sock, root + "/run/test.sock", line, 10000, &proc); }
    // Waits until the answer to `line` contains `part`; the last answer.
    QString WaitAnswer(const QString& line, const QString& part, int ms = 15000)
    {
        QString got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            got = Ask(line);
            if (got.contains(part))
                break;
            QThread::msleep(50);
        }
        return got;
    }

    QTemporaryDir tmp;
    QString root, work, trace;
    QProcessEnvironment env;
    QProcess proc;
    QLocalSocket sock;
};

} // namespace

TEST_F(DosingEndToEnd, TheTestControlRefusesWhatItCannotOpen)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Ask("openformula CBalanceChild INTMATT").startsWith("ERR usage"));
    EXPECT_TRUE(Ask("openformula CBalanceChild INTMATT X 0").startsWith("ERR usage"));
    EXPECT_EQ(Ask("openformula CColorChild INTMATT X 1000"), "ERR no such page");
    EXPECT_EQ(Ask("openformula CBalanceChild NOSUCH X 1000"), "ERR no product");
    EXPECT_EQ(Ask("openformula CTintoManChild INTMATT NO-SUCH-COLOUR 1000"), "ERR no colour");
    // The main page has no panes of its own.
    EXPECT_EQ(Ask("eval page:2801 1"), "ERR no such window");
    EXPECT_EQ(Ask("eval page: 1"), "ERR no such window");
    EXPECT_EQ(proc.state(), QProcess::Running);
}
