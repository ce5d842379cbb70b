// What the tools' tests share: a temporary folder, a desktop of our own
// (XDG folders where sim_opener is the viewer), and a tool's end-to-end
// variant run as a process and driven through its test control.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "platform/testing/WaitFor.h"

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace tooltest {

inline std::string BinDir()
{
    const char* d = std::getenv("TESSORA_BIN_DIR");
    return d ? std::string(d) + "/" : std::string();
}

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessora-tool-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl + "/";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(path_ + name).parent_path());
        std::ofstream f(path_ + name, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream f(path_ + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

private:
    std::string path_;
};

// A desktop whose only viewer is sim_opener, for PDF files; everything it
// opens is recorded in <dir>/opened.log. `fakeXdgOpen` puts sim_opener
// first on PATH as xdg-open instead of going through the real one.
inline QProcessEnvironment Desktop(const TempDir& dir, bool fakeXdgOpen = false, int viewerExit = 0)
{
    namespace fs = std::filesystem;
    std::string opener = BinDir() + "sim_opener";
    dir.Write("xdg/data/applications/sim-opener.desktop", "[Desktop Entry]\nType=Application\nName=Sim opener\nExec=" +
                                                              opener + " %f\nMimeType=application/pdf;\n");
    dir.Write("xdg/config/mimeapps.list", "[Default Applications]\napplication/pdf=sim-opener.desktop\n");
    fs::create_directories(dir / "xdg/share");
    std::error_code ec;
    fs::create_symlink("/usr/share/mime", dir / "xdg/share/mime", ec);
    fs::create_directories(dir / "xdg/bin");
    if (fakeXdgOpen)
        fs::create_symlink(opener, dir / "xdg/bin/xdg-open", ec);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    env.insert("XDG_DATA_HOME", q(dir / "xdg/data"));
    env.insert("XDG_DATA_DIRS", q(dir / "xdg/data") + ":" + q(dir / "xdg/share"));
    env.insert("XDG_CONFIG_HOME", q(dir / "xdg/config"));
    env.insert("XDG_CONFIG_DIRS", q(dir / "xdg/config"));
    env.insert("DISPLAY", ":77"); // xdg-open asks the desktop only with a display
    env.remove("XDG_CURRENT_DESKTOP");
    env.remove("DESKTOP_SESSION");
    env.insert("PATH", q(dir / "xdg/bin") + ":" + env.value("PATH"));
    env.insert("SIM_OPENER_LOG", q(dir / "opened.log"));
    env.insert("SIM_OPENER_EXIT", QString::number(viewerExit));
    env.insert("TESSORA_REGISTRY_DIR", q(dir / "registry"));
    env.insert("XDG_RUNTIME_DIR", q(dir / "run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    return env;
}

// A tool's end-to-end variant, its control socket and its trace.
class ToolRun {
public:
    ToolRun(const TempDir& dir, QProcessEnvironment env) : m_dir(dir)
    {
        env.insert("TESSORA_TEST_SOCKET", QString::fromStdString(dir / "run/control"));
        env.insert("TESSORA_TEST_PICTURES", QString::fromStdString(dir.Path()));
        env.insert("TESSORA_TRACE", QString::fromStdString(dir / "trace.log"));
        if (!env.contains("TESSORA_AUTO_ANSWER"))
            env.insert("TESSORA_AUTO_ANSWER", "1");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~ToolRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the program and waits for its control to answer.
    bool Start(const std::string& program, const QStringList& args = {}, const std::string& workdir = {})
    {
        m_process.setWorkingDirectory(QString::fromStdString(workdir.empty() ? m_dir.Path() : workdir));
        m_process.start(QString::fromStdString(program), args);
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(60000)) {
            m_socket.connectToServer(QString::fromStdString(m_dir / "run/control"));
            if (m_socket.waitForConnected(200))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }

    // One command, its answer.
    QString Ask(const QString& command)
    {
        m_socket.write((command + "\n").toUtf8());
        m_socket.flush();
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(20000))
                return "ERR no answer";
        return QString::fromUtf8(m_socket.readLine()).chopped(1);
    }

    // Asks until the answer is `expected` (or the time is up); the last answer.
    QString AskUntil(const QString& command, const QString& expected, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        QString a;
        do {
            a = Ask(command);
            if (a == expected)
                break;
            QThread::msleep(50);
        } while (t.elapsed() < plat::test::Scaled(ms));
        return a;
    }

    // Waits for the program's end; its exit code, or -1.
    int Finish(int ms = 20000)
    {
        if (!m_process.waitForFinished(ms))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QProcess& Process() { return m_process; }

private:
    const TempDir& m_dir;
    QProcess m_process;
    QLocalSocket m_socket;
};

// The shipped program carries no test control; its variant does.
inline void ExpectTestControlOnlyInVariant(const std::string& program)
{
    auto contents = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QByteArray shipped = contents(BinDir() + program);
    QByteArray variant = contents(BinDir() + program + "-e2e");
    ASSERT_FALSE(shipped.isEmpty());
    ASSERT_FALSE(variant.isEmpty());
    for (const char* mark : {"CTestControl", "TESSORA_TEST_SOCKET", "TESSORA_AUTO_ANSWER"}) {
        EXPECT_FALSE(shipped.contains(mark)) << mark;
        EXPECT_TRUE(variant.contains(mark)) << mark;
    }
}

// Waits until `file` holds `text` (or the time is up); the file's text.
inline std::string WaitForText(const TempDir& dir, const std::string& file, const std::string& text, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    std::string s;
    while (t.elapsed() < plat::test::Scaled(ms)) {
        s = dir.Read(file);
        if (s.find(text) != std::string::npos)
            break;
        QThread::msleep(50);
    }
    return s;
}

} // namespace tooltest
