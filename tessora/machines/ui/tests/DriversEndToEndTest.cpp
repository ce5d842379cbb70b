// Tessora-e2e offscreen on a copy of the demo installation with a WINTINT
// machine switched on, its settings pointing at the WINTINT stand-in: the
// machine is opened at start-up, its program started in its own folder and idle once its mailslot is there.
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

#include <signal.h>
#include <unistd.h>
#include "platform/testing/WaitFor.h"

namespace {

class DriversEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static because QCoreApplication keeps a reference to argc and the argv pointer for its
        // whole life, long after this function returns.
        static int argc = 1;
        static char name[] = "machines_ui_tests";
        static char* argv[] = {name, nullptr};
        // Qt permits one application object per process, so one made by another suite is reused,
        // and this one is left alive for later suites.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        work = tmp.path() + "/work";
        // The target does not exist yet, so cp makes it the copy itself instead of putting a
        // "demo" folder inside it.
        ASSERT_EQ(QProcess::execute("cp", {"-r", qEnvironmentVariable("TESSORA_SOURCE_DIR") + "/data/demo", work}), 0);
        for (const char* d : {"/prog", "/reg", "/run", "/pictures"})
            QDir().mkpath(tmp.path() + d);
        // The XDG rules want a runtime directory open to its owner alone; mkpath leaves the mode
        // to the umask.
        QFile(tmp.path() + "/run").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Write(tmp.path() + "/prog/TESSORA.INI", "[Directories]\r\nWork=" + work + "/\r\n");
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
        // Printed here because the trace lies in tmp, which is deleted with the fixture.
        if (HasFailure())
            std::fprintf(stderr, "Trace of the program:\n%s\n", Trace().toUtf8().constData());
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        // The stand-in the program started, by the pid it wrote down.
        QFile pid(work + "/WINTINT/PID");
        if (pid.open(QIODevice::ReadOnly))
            ::kill(pid_t(pid.readAll().trimmed().toLong()), SIGKILL);
    }
    // Writes Latin-1 bytes with the line ends exactly as given. A failed open ends this helper
    // only, not its caller.
    static void Write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toLatin1());
    }
    QString Trace() const
    {
        // Opened afresh on each call to see the latest text; a file not there yet reads as empty,
        // so polling may begin before the program has written anything.
        QFile f(trace);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool WaitFor(const std::function<bool()>& done, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(ms)) {
            if (done())
                return true;
            QThread::msleep(50);
        }
        // One last look, for a condition that came true during the final sleep.
        return done();
    }
    // Sends one command line and returns the one-line reply, trimmed. The connection stays open
    // between calls; failures come back as text, so a comparison in the test shows them.
    QString Ask(const QString& line)
    {
        QElapsedTimer connecting;
        connecting.start();
        // The socket exists only once the program listens, so connecting is retried until the
        // limit passes or the program has ended.
        while (sock.state() != QLocalSocket::ConnectedState) {
            sock.connectToServer(tmp.path() + "/run/test.sock");
            if (sock.waitForConnected(1000))
                break;
            if (connecting.elapsed() > plat::test::Scaled(10000) || proc.state() == QProcess::NotRunning)
                return "no connection";
            QThread::msleep(100);
        }
        sock.write((line + "\n").toUtf8());
        sock.flush();
        QElapsedTimer t;
        t.start();
        // On a timeout the reply is whatever has arrived, possibly nothing.
        while (!sock.canReadLine() && t.elapsed() < plat::test::Scaled(15000))
            sock.waitForReadyRead(100);
        return QString::fromUtf8(sock.readLine()).trimmed();
    }

    // Declared first and so destroyed last, after the process and socket that use its files.
    QTemporaryDir tmp;
    QString work, trace;
    QProcessEnvironment env;
    QProcess proc;
    QLocalSocket sock;
};

} // namespace

TEST_F(DriversEndToEnd, AWinTintMachineStartsItsProgramAtStartUp)
{
    // As scripts/run.sh sets it up, under a name of this test's own.
    const QString exe = "WTE" + QString::number(::getpid());
    QDir().mkpath(work + "/WINTINT");
    // The link's name must equal the Exe entry written to WINTINT.INI below.
    ASSERT_TRUE(QFile::link(qEnvironmentVariable("TESSORA_BIN_DIR") + "/WINTINT", work + "/WINTINT/" + exe));
    Write(work + "/WINTINT.INI", "[Directories]\r\nWinTint=" + work + "/WINTINT/\r\nLocal=" + work +
                                     "/WINTINT/\r\n[Const]\r\nExe=" + exe + "\r\nDelayPost=1\r\n");
    Write(work + "/WINTINT/SIM.INI", "[Sim]\r\nLocal=" + work + "/WINTINT/\r\n");
    QFile machines(work + "/MACHINES.INI");
    ASSERT_TRUE(machines.open(QIODevice::Append));
    // After the demo's three machines.
    machines.write("\r\n[Machine 3]\r\nCod=WINTINT\r\nDescr=WinTint dispenser\r\nUnit=1\r\nFraction=10\r\n"
                   "ColGroup=1\r\nCanisters=16\r\n");
    machines.close();

    // A process takes its environment when it starts, so this has to come before start().
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(qEnvironmentVariable("TESSORA_BIN_DIR") + "/Tessora-e2e", {});
    ASSERT_TRUE(proc.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return Trace().contains("STARTUP"); }, 60000));
    EXPECT_TRUE(Trace().contains("WINTINT(dispenser)"));
    ASSERT_TRUE(WaitFor([&] { return Trace().contains("MACHINES open "); }));
    // The delayed opening started the stand-in (which made its tank
    // table) and found its mailslot.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(work + "/WINTINT/TANKS.DBF"); }, 10000));
    EXPECT_TRUE(QFile::exists(tmp.path() + "/run/mailslots/COROB_FormulaLink"));
    EXPECT_EQ(proc.state(), QProcess::Running);
    EXPECT_EQ(Ask("grab machines-wintint.png"), "OK");
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
        QFile::copy(tmp.path() + "/pictures/machines-wintint.png",
                    QString::fromLocal8Bit(out) + "/machines-wintint.png");
}
