/*
 * Sets up a throwaway installation, starts a program on it and follows it from outside.
 * PrepareDemo must come before the start, because DemoEnvironment only names paths under the same
 * root. After that the trace file shows progress through WaitForText, and AskControl exchanges
 * single lines with the control socket. Waits are polled, and their limits are stretched by the
 * test time scale.
 */
#include "e2e/harness/DemoRun.h"

#include "platform/testing/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace e2e {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QString ReadText(const QString& path)
{
    QFile f(path);
    // An unreadable file looks like an empty one, which lets WaitForText poll for a file that does
    // not exist yet.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool PrepareDemo(const QString& root)
{
    const QString work = root + "/work";
    // "work" must not exist beforehand: cp would then put the copy inside it, as "work/demo".
    if (QProcess::execute("cp", {"-r", qEnvironmentVariable("TESSORA_SOURCE_DIR") + "/data/demo", work}) != 0)
        return false;
    for (const char* d : {"/prog", "/reg", "/run", "/pictures"})
        QDir().mkpath(root + d);
    // The control refuses a socket folder with any group or other permission, and mkpath under a
    // usual umask leaves 0755.
    QFile(root + "/run").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return WriteFile(root + "/prog/TESSORA.INI", ("[Directories]\r\nWork=" + work + "/\r\n").toUtf8()) &&
           WriteFile(work + "/WINTINT.INI", "[Const]\r\nDelayPost=1\r\n");
}

QProcessEnvironment DemoEnvironment(const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSORA_PROGRAM_INI", root + "/prog/TESSORA.INI");
    env.insert("TESSORA_REGISTRY_DIR", root + "/reg");
    // Points into the copy, so a socket given by bare name also lands under `root`.
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("TESSORA_TRACE", root + "/trace.txt");
    env.insert("TESSORA_AUTO_ANSWER", "1");
    env.insert("TESSORA_TEST_SOCKET", root + "/run/test.sock");
    env.insert("TESSORA_TEST_PICTURES", root + "/pictures");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

QString TessoraE2e()
{
    return qEnvironmentVariable("TESSORA_BIN_DIR") + "/Tessora-e2e";
}

bool StartProgram(QProcess& proc, const QProcessEnvironment& env, const QString& program)
{
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(program, {});
    return proc.waitForStarted(plat::test::Scaled(10000));
}

bool WaitForText(const QString& path, const QString& text, int from, int ms, const QProcess* proc)
{
    QElapsedTimer t;
    t.start();
    const int bound = plat::test::Scaled(ms);
    while (t.elapsed() < bound) {
        if (ReadText(path).indexOf(text, from) >= 0)
            return true;
        // The program may have written the text between the read above and its end, so the file is
        // read one last time.
        if (proc && proc->state() == QProcess::NotRunning)
            return ReadText(path).indexOf(text, from) >= 0;
        QThread::msleep(50);
    }
    return false;
}

QString AskControl(QLocalSocket& sock, const QString& path, const QString& line, int connectMs, const QProcess* proc,
                   int tryMs)
{
    QElapsedTimer connecting;
    connecting.start();
    // A socket still connected from an earlier call is used as it is, so a series of commands
    // shares one connection.
    while (sock.state() != QLocalSocket::ConnectedState) {
        sock.connectToServer(path);
        if (sock.waitForConnected(tryMs))
            break;
        // Tested only after a failed try, so at least one attempt is made even with a limit of 0
        // or a program that has ended.
        if (connecting.elapsed() > plat::test::Scaled(connectMs) || (proc && proc->state() == QProcess::NotRunning))
            return "no connection";
        QThread::msleep(100);
    }
    sock.write((line + "\n").toUtf8());
    sock.flush();
    QElapsedTimer t;
    t.start();
    // The limit for the answer is separate from the one for connecting: 15 seconds before scaling.
    // If nothing arrives, the result is an empty string, not "no connection".
    while (!sock.canReadLine() && t.elapsed() < plat::test::Scaled(15000))
        sock.waitForReadyRead(100);
    return QString::fromUtf8(sock.readLine()).trimmed();
}

} // namespace e2e
