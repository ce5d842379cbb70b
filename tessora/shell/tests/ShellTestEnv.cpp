/*
 * Builds and removes the installation that the shell tests run in. The constructor copies part of
 * the demo into a temporary folder, loads the application from it and resets the hooks and the
 * quit request, which are shared by the whole process. Files written later go through helpers that
 * keep the profile cache and the check line right.
 */
#include "tessora/shell/tests/ShellTestEnv.h"

#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/WebTestApp.h"

#include "platform/profile.h"
#include "platform/qt/wnd.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <zlib.h>

#include <cstdlib>
#include <fstream>

namespace {

// Kept only so that AddApplication is called while statics are initialised.
const auto* g_env = webtest::AddApplication("shell_tests", false);

void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDir src(from);
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            CopyTree(fi.filePath(), to + "/" + fi.fileName());
        else
            QFile::copy(fi.filePath(), to + "/" + fi.fileName());
    }
}

} // namespace

TestInstallation::TestInstallation()
{
    QString demo = QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo";
    QString dir = m_tmp.path();
    CopyTree(demo + "/BACKS", dir + "/BACKS");
    CopyTree(demo + "/DATABASE/En", dir + "/DATABASE/En");
    CopyTree(demo + "/DATABASE/I", dir + "/DATABASE/I");
    QFile::copy(demo + "/TESSORA.INI", dir + "/TESSORA.INI");
    QFile::copy(demo + "/TESSORA.CFG", dir + "/TESSORA.CFG");
    // QFile::copy carries the permissions over, so settings copied from a read-only tree could not
    // be written.
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files))
        QFile(fi.filePath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    plat::ProfileFlushCache();
    m_app = std::make_unique<CTessoraApp>();
    m_shell = std::make_unique<CTessoraShell>(*m_app);
    m_app->SetWorkDir(Dir());
    m_app->LoadFolders();
    m_app->LoadLanguage();
    m_app->LoadFolders();
    m_app->LoadTexts();
    m_app->m_Layout = m_app->Settings().ReadLayout();
    CWebWnd::s_trustedFolders = {Dir()};
    // Drops hooks that an earlier test has set before the defaults go in.
    Hooks() = ShellHooks();
    InstallDefaultHooks();
    plat::ResetQuit();
}

TestInstallation::~TestInstallation()
{
    // The shell was built on a reference to the application, so it goes first.
    m_shell.reset();
    m_app.reset();
    plat::ProfileFlushCache();
}

std::string TestInstallation::Dir() const
{
    return m_tmp.path().toStdString() + "/";
}

void TestInstallation::WriteFile(const std::string& relative, const std::string& text) const
{
    std::string path = Dir() + relative;
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    std::ofstream(path, std::ios::binary) << text;
    // The file may be a profile already read, whose cached values would hide the new text.
    plat::ProfileFlushCache();
}

void WriteStampedPage(const std::string& path, const std::string& html)
{
    std::string body = html;
    // The added newline counts in the checksum, so it must come before it.
    if (!body.empty() && body.back() != '\n')
        body += '\n';
    uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    std::ofstream(path, std::ios::binary) << body << "<!--OVMARK--" << crc << "-->\n";
}
