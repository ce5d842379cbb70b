// For the kit's end-to-end tests: a demo copy's kit (or main program)
// started in its end-to-end variant, its control asked, and the process
// ended with the test.
#pragma once

#include "e2e/harness/DemoRun.h"
#include "platform/testing/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

namespace kite2e {

// The Qt application one test runs under.
class TestApp {
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
};

// The control socket of a running variant.
class Control {
public:
    explicit Control(QString path) : m_path(std::move(path)) {}
    QString Ask(const QString& line, int connectMs = 60000)
    {
        return e2e::AskControl(m_sock, m_path, line, connectMs, nullptr, 500);
    }
    // Asks until the answer is `expected` (or, with a leading '~', holds
    // the rest); prints the last answer when it never came.
    bool Wait(const QString& line, const QString& expected, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        QString last;
        const int bound = plat::test::Scaled(ms);
        while (t.elapsed() < bound) {
            last = Ask(line);
            if (last == expected || (expected.startsWith('~') && last.contains(expected.mid(1))))
                return true;
            QThread::msleep(100);
        }
        std::fprintf(stderr, "%s gave %s\n", qPrintable(line), qPrintable(last));
        return false;
    }

private:
    QString m_path;
    QLocalSocket m_sock;
};

// Past the splash in English with the technician's password, to the menu.
inline void EnterWithPassword(Control& kit, const QString& password)
{
    ASSERT_TRUE(kit.Wait("show frmSplash", "1"));
    EXPECT_EQ(kit.Ask("check frmSplash.optLanguage1"), "OK");
    EXPECT_EQ(kit.Ask("text frmSplash.txtPwd " + password), "OK");
    EXPECT_EQ(kit.Ask("click frmSplash.cmdOk"), "OK");
    ASSERT_TRUE(kit.Wait("show frmMenu", "1"));
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Kills `p` at the end of the scope when it still runs.
struct KillAtEnd {
    QProcess& p;
    ~KillAtEnd()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

// A process killed with its scope.
struct Running {
    QProcess p;
    KillAtEnd end{p};
};

// The kit's settings file `ini`, pointing at the kit folder of `work`.
inline bool WriteKitIni(const QString& ini, const QString& work)
{
    return e2e::WriteFile(ini, ("[Directories]\r\nWork=" + work + "/TessAdmin/\r\n").toUtf8());
}

// The demo environment of `root` with the kit's settings file `ini`, its
// trace at <root>/<name>.txt, control at <root>/run/<name>.sock.
inline QProcessEnvironment KitEnvironment(const QString& root, const QString& ini, const QString& name)
{
    QProcessEnvironment env = e2e::DemoEnvironment(root);
    env.insert("TESSADMIN_PROGRAM_INI", ini);
    env.insert("TESSADMIN_TRACE", root + "/" + name + ".txt");
    env.insert("TESSADMIN_TEST_SOCKET", root + "/run/" + name + ".sock");
    env.insert("TESSADMIN_TEST_PICTURES", root + "/pictures");
    return env;
}

// Starts `program` with `env` and `args`, its output forwarded; false when
// it did not start.
inline bool StartForwarded(QProcess& p, const QProcessEnvironment& env, const QString& program,
                           const QStringList& args = {})
{
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForStarted(10000);
}

inline QString KitE2e()
{
    return qEnvironmentVariable("TESSORA_BIN_DIR") + "/TessAdmin-e2e";
}

} // namespace kite2e
