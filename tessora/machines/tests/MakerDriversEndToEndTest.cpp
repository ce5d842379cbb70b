// Tessora-e2e offscreen on a copy of the demo installation whose dispenser
// is a SPEEDY3 machine on the SPEEDY3 stand-in, set up as scripts/run.sh
// does: the start-up starts the server, the colour page's dispense asks for
// the mode in dialog 169, the formula is dispensed to its end and logged,
// the server ends on "Q".
#include "e2e/harness/DemoRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

class MakerDriversEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "maker_drivers_e2e_tests";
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
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Trace of the program:\n%s\n", Trace().toUtf8().constData());
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        EndServer();
    }
    // "Q" on the server's DDE topic, as the driver ends it.
    void EndServer()
    {
        QLocalSocket dde;
        dde.connectToServer(root + "/run/dde/SPEEDY3.CMD");
        if (!dde.waitForConnected(2000))
            return;
        dde.write(QByteArray("Q", 2));
        dde.flush();
        dde.waitForBytesWritten(2000);
    }
    QString Trace() const { return e2e::ReadText(trace); }
    bool WaitTrace(const QString& text, int ms = 20000, int from = 0)
    {
        return e2e::WaitForText(trace, text, from, ms, &program);
    }
    QString Ask(const QString& line) { return e2e::AskControl(sock, root + "/run/test.sock", line, 10000, &program); }
    bool WaitAnswer(const QString& line, const QString& part, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (Ask(line).contains(part))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    bool WaitFile(const QString& path, const QString& part, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (e2e::ReadText(path).contains(part))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir tmp;
    QString root, work, trace;
    QProcess program;
    QLocalSocket sock;
};

} // namespace

TEST_F(MakerDriversEndToEnd, ASpeedy3DispenseThroughTheColourPage)
{
    QDir().mkpath(work + "/SPEEDY3");
    ASSERT_TRUE(QFile::link(qEnvironmentVariable("TESSORA_BIN_DIR") + "/SPEEDY3", work + "/SPEEDY3/SPEEDY3"));
    ASSERT_TRUE(e2e::WriteFile(work + "/SPEEDY3/SIM.INI", "[Sim]\r\nBusy=300\r\nFactor=0.1\r\n"));
    QFile ini(work + "/TESSORA.INI");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(("\r\n[Directories]\r\nSpeedy3=" + work + "/SPEEDY3/\r\n").toUtf8());
    ini.close();
    // The demo's canisters, on a SPEEDY3 machine instead of the DEMO one.
    QString machines = e2e::ReadText(work + "/MACHINES.INI");
    machines.replace("Cod=DEMO\n", "Cod=SPEEDY3\n").replace("Cod=DEMO\r\n", "Cod=SPEEDY3\r\n");
    ASSERT_TRUE(machines.contains("Cod=SPEEDY3"));
    ASSERT_TRUE(e2e::WriteFile(work + "/MACHINES.INI", machines.toLatin1()));

    QProcessEnvironment env = e2e::DemoEnvironment(root);
    env.insert("TESSORA_RUN_DIALOGS", "CSpeedy3ModeDlg,CCancelWaitDlg");
    ASSERT_TRUE(e2e::StartProgram(program, env));
    ASSERT_TRUE(WaitTrace("STARTUP", 60000));
    EXPECT_TRUE(Trace().contains("SPEEDY3(dispenser)"));
    ASSERT_TRUE(WaitTrace("MACHINES open "));
    // The opening started the server; its tank file is there.
    ASSERT_TRUE(WaitAnswer("state", "machines=SPEEDY3"));
    EXPECT_TRUE(QFile::exists(work + "/SPEEDY3/SERBATOI.CSM"));

    ASSERT_TRUE(Ask("colour INTMATT").startsWith("OK "));
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    ASSERT_EQ(Ask("click 2001 2020"), "OK");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1026", "visible=1", 20000)) << Trace().toStdString();
    EXPECT_TRUE(Ask("ctl dialog 1025").contains("visible=1"));
    EXPECT_TRUE(Ask("ctl dialog 1026 click").startsWith("visible="));
    ASSERT_TRUE(WaitTrace("DIALOG CSpeedy3ModeDlg 1026"));

    // The dispense ran to its end: the server received it, then the levels
    // and the log followed.
    ASSERT_TRUE(WaitFile(work + "/SPEEDY3/RECEIVED.LOG", "D1;"));
    QFile log(work + "/DISPENSE.LOG");
    QByteArray records;
    QElapsedTimer t;
    t.start();
    while (records.size() < 3 * 44 && t.elapsed() < 20000) {
        QThread::msleep(100);
        if (log.open(QIODevice::ReadOnly)) {
            records = log.readAll();
            log.close();
        }
    }
    ASSERT_GE(records.size(), 3 * 44);
    EXPECT_TRUE(e2e::ReadText(work + "/SPEEDY3C.LOG").contains("exit loop D1;"));
    Ask("grab machines-speedy3.png");
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
        QFile::copy(root + "/pictures/machines-speedy3.png", QString::fromLocal8Bit(out) + "/machines-speedy3.png");

    // The server the program started is ended the way the driver ends it:
    // "Q" on its DDE topic.
    program.kill();
    program.waitForFinished(5000);
    EndServer();
    EXPECT_TRUE(WaitFile(work + "/SPEEDY3/RECEIVED.LOG", "\nQ\n", 5000));
}
