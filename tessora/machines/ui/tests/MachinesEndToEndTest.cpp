// Tessora-e2e offscreen on a copy of the demo installation: the machines of
// MACHINES.INI become objects at start-up, timer 2049 opens them and the
// main window's timers reach them; a kind no driver knows is skipped and
// logged, and without a dispenser the tinting tile is disabled.
#include "e2e/harness/DemoRun.h"
#include "platform/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

class MachinesEndToEnd : public ::testing::Test {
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
        work = tmp.path() + "/work";
        ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
        // The agitation timer fires a second after the machines open.
        QFile ini(work + "/TESSORA.INI");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QString text = QString::fromLatin1(ini.readAll()).replace("Agit_Delay_Init=30", "Agit_Delay_Init=1");
        ini.close();
        Write(work + "/TESSORA.INI", text);
        trace = tmp.path() + "/trace.txt";
        env = e2e::DemoEnvironment(tmp.path());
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
    static void Write(const QString& path, const QString& text) { ASSERT_TRUE(e2e::WriteFile(path, text.toLatin1())); }
    QString Trace() const { return e2e::ReadText(trace); }
    bool WaitTrace(const QString& text, int ms = 30000) { return e2e::WaitForText(trace, text, 0, ms, &proc); }
    void Start()
    {
        ASSERT_TRUE(e2e::StartProgram(proc, env));
        ASSERT_TRUE(WaitTrace("STARTUP", 60000));
    }
    QString Ask(const QString& line)
    {
        return e2e::AskControl(sock, tmp.path() + "/run/test.sock", line, 10000, &proc);
    }
    // The tinting tile's link state on the main page, once it has settled.
    QString TintingTile(const QString& expected)
    {
        QString got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(10000)) {
            got = Ask("eval 2000 String(document.getElementById('2037').hasAttribute('href'))");
            if (got == expected)
                break;
            QThread::msleep(100);
        }
        return got;
    }

    QTemporaryDir tmp;
    QString work, trace;
    QProcessEnvironment env;
    QProcess proc;
    QLocalSocket sock;
};

} // namespace

TEST_F(MachinesEndToEnd, TheDemoMachinesOpenAndTheTimersReachThem)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The demo installation has its machines: nothing asks to configure them.
    EXPECT_FALSE(Trace().contains("MESSAGE "));
    EXPECT_TRUE(Trace().contains("MACHINES loaded DEMO(dispenser)"));
    ASSERT_TRUE(WaitTrace("MACHINES open "));
    ASSERT_TRUE(WaitTrace("MACHINES tick 2040 "));
    ASSERT_TRUE(WaitTrace("MACHINES startup done"));
    EXPECT_EQ(TintingTile("true"), "true");
    EXPECT_EQ(Ask("grab machines-demo.png"), "OK");
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
        QFile::copy(tmp.path() + "/pictures/machines-demo.png", QString::fromLocal8Bit(out) + "/machines-demo.png");
}

TEST_F(MachinesEndToEnd, AnUnknownKindIsSkippedAndLogged)
{
    Write(work + "/MACHINES.INI", "[Machine 0]\r\nCod=PAINTBALANCE\r\nDescr=Not a balance\r\n"
                                  "[Machine 1]\r\nCod=NONE\r\nDescr=By hand\r\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Trace().contains("unknown kind \"PAINTBALANCE\""));
    EXPECT_TRUE(Trace().contains("MACHINES loaded NONE\n"));
    ASSERT_TRUE(WaitTrace("MACHINES startup done"));
    // No dispenser: the tinting tile is disabled.
    EXPECT_EQ(TintingTile("false"), "false");
    QFile log(work + "/LOADDATA.LOG");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("PAINTBALANCE"));
    EXPECT_EQ(proc.state(), QProcess::Running);
}
