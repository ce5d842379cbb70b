// Tessora-e2e offscreen on a copy of the demo installation whose dispenser
// is a COROB, FLUID or SPEEDY3 machine on its stand-in, set up as
// scripts/run.sh does. COROB and FLUID load the simulator libraries named
// by their Library setting and dispense a colour of the colour page; for
// SPEEDY3 the start-up starts the server, the dispense asks for the mode in
// dialog 169, runs to its end and is logged, and the server ends on "Q".
#include "e2e/harness/DemoTest.h"
#include "platform/testing/WaitFor.h"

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

class MakerDriversEndToEnd : public e2e::DemoTest {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "maker_drivers_e2e_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    MakerDriversEndToEnd() { answerMs = 10000; }
    void TearDown() override
    {
        DemoTest::TearDown();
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
    bool WaitFile(const QString& path, const QString& part, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(ms)) {
            if (e2e::ReadText(path).contains(part))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // The demo's canisters on a machine of `kind` instead of the DEMO one.
    void MachineKind(const QString& kind)
    {
        QString machines = e2e::ReadText(work + "/MACHINES.INI");
        machines.replace("Cod=DEMO\n", "Cod=" + kind + "\n").replace("Cod=DEMO\r\n", "Cod=" + kind + "\r\n");
        ASSERT_TRUE(machines.contains("Cod=" + kind));
        ASSERT_TRUE(e2e::WriteFile(work + "/MACHINES.INI", machines.toLatin1()));
    }
    void AppendIni(const QString& text)
    {
        QFile ini(work + "/TESSORA.INI");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(text.toUtf8());
    }
    // Starts the program, opens a colour and asks for its dispense.
    void DispenseAColor()
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(WaitTrace("MACHINES open "));
        ASSERT_TRUE(Ask("colour INTMATT").startsWith("OK "));
        ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
        ASSERT_EQ(Ask("click 2001 2020"), "OK");
    }
    // The names of DISPENSE.LOG's records, once it holds at least `n`.
    QStringList LogNames(int n)
    {
        QFile log(work + "/DISPENSE.LOG");
        QByteArray records;
        QElapsedTimer t;
        t.start();
        while (records.size() < n * 44 && t.elapsed() < plat::test::Scaled(20000)) {
            QThread::msleep(100);
            if (log.open(QIODevice::ReadOnly)) {
                records = log.readAll();
                log.close();
            }
        }
        QStringList names;
        for (int i = 0; i + 44 <= records.size(); i += 44)
            names << QString::fromLatin1(records.constData() + i + 8, 32).section(QChar(0), 0, 0);
        return names;
    }
};

} // namespace

TEST_F(MakerDriversEndToEnd, ASpeedy3DispenseThroughTheColorPage)
{
    QDir().mkpath(work + "/SPEEDY3");
    ASSERT_TRUE(QFile::link(qEnvironmentVariable("TESSORA_BIN_DIR") + "/SPEEDY3", work + "/SPEEDY3/SPEEDY3"));
    ASSERT_TRUE(e2e::WriteFile(work + "/SPEEDY3/SIM.INI", "[Sim]\r\nBusy=300\r\nFactor=0.1\r\n"));
    AppendIni("\r\n[Directories]\r\nSpeedy3=" + work + "/SPEEDY3/\r\n");
    MachineKind("SPEEDY3");

    env.insert("TESSORA_RUN_DIALOGS", "CSpeedy3ModeDlg,CCancelWaitDlg");
    ASSERT_NO_FATAL_FAILURE(Start());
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
    while (records.size() < 3 * 44 && t.elapsed() < plat::test::Scaled(20000)) {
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

TEST_F(MakerDriversEndToEnd, CorobAndFluidDispenseThroughTheirLibraries)
{
    const QString bin = qEnvironmentVariable("TESSORA_BIN_DIR");
    struct Kind {
        QString kind, library, logVariable, expect;
    };
    const Kind kinds[] = {{"COROB", "/libwdsp32sim.so", "WDSP32SIM_LOG", "1 /D("},
                          {"FLUID", "/libfluid32sim.so", "FLUID32SIM_LOG", "Dispense "}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind.toStdString());
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        sock.abort();
        QFile::remove(trace);
        QFile::remove(work + "/DISPENSE.LOG");
        MachineKind(k.kind);
        AppendIni("\r\n[" + k.kind + "]\r\nLibrary=" + bin + k.library + "\r\n");
        env = e2e::DemoEnvironment(root);
        const QString received = root + "/" + k.kind + "-received.log";
        env.insert(k.logVariable, received);
        DispenseAColor();
        ASSERT_TRUE(WaitFile(received, k.expect)) << e2e::ReadText(received).toStdString();
        const QStringList names = LogNames(3);
        EXPECT_GE(names.size(), 3) << names.join(",").toStdString();
        EXPECT_FALSE(Trace().contains("Can't")) << Trace().toStdString();
        // The next kind replaces this one.
        QString machines = e2e::ReadText(work + "/MACHINES.INI");
        machines.replace("Cod=" + k.kind, "Cod=DEMO");
        ASSERT_TRUE(e2e::WriteFile(work + "/MACHINES.INI", machines.toLatin1()));
    }
}
