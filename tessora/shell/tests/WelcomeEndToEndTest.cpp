// The welcome dialog in the real program: Tessora-e2e offscreen on a copy of
// the demo installation, with and without a WELCOME.RTF in the language
// folder. The automatic answers cancel the dialog and write it to the trace.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include "platform/testing/WaitFor.h"

namespace {

// Each test gets its own temporary directory holding a copy of the demo, the program's INI,
// registry and runtime folders, and the trace. SetUp() only prepares files and environment;
// Start() launches the program, so a test changes its WELCOME.RTF between the two.
class WelcomeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = tmp.path() + "/work";
        // The target must not exist yet: cp -r then makes the copy itself "work", while an
        // existing folder would receive it as work/demo.
        ASSERT_EQ(QProcess::execute("cp", {"-r", qEnvironmentVariable("TESSORA_SOURCE_DIR") + "/data/demo", work}), 0);
        for (const char* d : {"/prog", "/reg", "/run"})
            QDir().mkpath(tmp.path() + d);
        // The XDG rules want the runtime directory open to its owner alone, mode 0700.
        QFile(tmp.path() + "/run").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Write(tmp.path() + "/prog/TESSORA.INI", ("[Directories]\r\nWork=" + work + "/\r\n").toUtf8());
        Write(work + "/WINTINT.INI", "[Const]\r\nDelayPost=1\r\n");
        trace = tmp.path() + "/trace.txt";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSORA_PROGRAM_INI", tmp.path() + "/prog/TESSORA.INI");
        env.insert("TESSORA_REGISTRY_DIR", tmp.path() + "/reg");
        env.insert("XDG_RUNTIME_DIR", tmp.path() + "/run");
        env.insert("TESSORA_TRACE", trace);
        env.insert("TESSORA_AUTO_ANSWER", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    void TearDown() override
    {
        // The trace lies in tmp, which goes with the fixture, so a failed test prints it now.
        if (HasFailure())
            std::fprintf(stderr, "Trace of the program:\n%s\n", Trace().toUtf8().constData());
        // A test ends while the program is still running; it has to be gone before its directory
        // is removed.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    // A failed open marks the test as failed but returns only from this helper; the caller goes
    // on.
    static void Write(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Reads the whole file anew at each call; until the program has created it, the result is
    // empty.
    QString Trace() const
    {
        QFile f(trace);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Starts the program and waits for its delayed start-up.
    bool Start()
    {
        program.start(qEnvironmentVariable("TESSORA_BIN_DIR") + "/Tessora-e2e", {});
        if (!program.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        // Polls every 50 ms and gives up early when the program exits.
        while (t.elapsed() < plat::test::Scaled(60000) && program.state() != QProcess::NotRunning) {
            if (Trace().contains("STARTUP"))
                return true;
            QThread::msleep(50);
        }
        // One last look catches a STARTUP written between the last poll and the program's exit.
        return Trace().contains("STARTUP");
    }

    QTemporaryDir tmp;
    QString work, trace;
    QProcess program;
};

} // namespace

TEST_F(WelcomeEndToEnd, ShownAtTheEndOfTheStartUpWhenThereIsAText)
{
    Write(work + "/DATABASE/En/WELCOME.RTF",
          "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Welcome to the demo shop.\\par}");
    ASSERT_TRUE(Start());
    // One snapshot, so the positions below refer to the same text. A missing RUNNING gives -1 and
    // fails the last check too.
    const QString t = Trace();
    const int shown = t.indexOf("WELCOME shown");
    const int dialog = t.indexOf("DIALOG CWelcomeDlg");
    ASSERT_GE(shown, 0);
    EXPECT_GT(dialog, shown);
    EXPECT_LT(dialog, t.indexOf("RUNNING"));
}

TEST_F(WelcomeEndToEnd, NoTextNoDialog)
{
    // The demo installation has a welcome text: a shop without one.
    ASSERT_TRUE(QFile::remove(work + "/DATABASE/En/WELCOME.RTF"));
    ASSERT_TRUE(Start());
    const QString t = Trace();
    EXPECT_TRUE(t.contains("WELCOME none")) << t.toStdString();
    EXPECT_FALSE(t.contains("DIALOG CWelcomeDlg"));
    EXPECT_TRUE(t.contains("RUNNING"));
}
