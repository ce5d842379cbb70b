// Tessora-e2e offscreen on a copy of the demo installation: the machines of
// MACHINES.INI become objects at start-up, timer 2049 opens them and the
// main window's timers reach them; a kind no driver knows is skipped and
// logged, and without a dispenser the tinting tile is disabled.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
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
        ASSERT_EQ(QProcess::execute("cp", {"-r", qEnvironmentVariable("TESSORA_SOURCE_DIR") + "/data/demo", work}), 0);
        for (const char* d : {"/prog", "/reg", "/run", "/pictures"})
            QDir().mkpath(tmp.path() + d);
        QFile(tmp.path() + "/run").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Write(tmp.path() + "/prog/TESSORA.INI", "[Directories]\r\nWork=" + work + "/\r\n");
        Write(work + "/WINTINT.INI", "[Const]\r\nDelayPost=1\r\n");
        // The agitation timer fires a second after the machines open.
        QFile ini(work + "/TESSORA.INI");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QString text = QString::fromLatin1(ini.readAll()).replace("Agit_Delay_Init=30", "Agit_Delay_Init=1");
        ini.close();
        Write(work + "/TESSORA.INI", text);
        trace = tmp.path() + "/trace.txt";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSORA_PROGRAM_INI", tmp.path() + "/prog/TESSORA.INI");
        env.insert("TESSORA_REGISTRY_DIR", tmp.path() + "/reg");
        env.insert("XDG_RUNTIME_DIR", tmp.path() + "/run");
        env.insert("TESSORA_TRACE", trace);
        env.insert("TESSORA_AUTO_ANSWER", "1");
        env.insert("TESSORA_TEST_SOCKET", tmp.path() + "/run/test.sock");
        env.insert("TESSORA_TEST_PICTURES", tmp.path() + "/pictures");
        env.insert("QT_QPA_PLATFORM", "offscreen");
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
    static void Write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toLatin1());
    }
    QString Trace() const
    {
        QFile f(trace);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool WaitTrace(const QString& text, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (Trace().contains(text))
                return true;
            if (proc.state() == QProcess::NotRunning)
                return Trace().contains(text);
            QThread::msleep(50);
        }
        return false;
    }
    void Start()
    {
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(qEnvironmentVariable("TESSORA_BIN_DIR") + "/Tessora-e2e", {});
        ASSERT_TRUE(proc.waitForStarted(10000));
        ASSERT_TRUE(WaitTrace("STARTUP", 60000));
    }
    QString Ask(const QString& line)
    {
        QElapsedTimer connecting;
        connecting.start();
        while (sock.state() != QLocalSocket::ConnectedState) {
            sock.connectToServer(tmp.path() + "/run/test.sock");
            if (sock.waitForConnected(1000))
                break;
            if (connecting.elapsed() > 10000 || proc.state() == QProcess::NotRunning)
                return "no connection";
            QThread::msleep(100);
        }
        sock.write((line + "\n").toUtf8());
        sock.flush();
        QElapsedTimer t;
        t.start();
        while (!sock.canReadLine() && t.elapsed() < 15000)
            sock.waitForReadyRead(100);
        return QString::fromUtf8(sock.readLine()).trimmed();
    }
    // The tinting tile's link state on the main page, once it has settled.
    QString TintingTile(const QString& expected)
    {
        QString got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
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
