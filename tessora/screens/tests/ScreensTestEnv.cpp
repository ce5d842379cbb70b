/*
 * Builds a throwaway installation for each fixture object: demo files are copied into a temporary
 * folder and an application object is loaded from there, so a test can change files without
 * touching the source tree. The constructor copies first, loads second; WriteFile changes files
 * afterwards and flushes the profile cache each time.
 */
#include "tessora/screens/tests/ScreensTestEnv.h"

#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/WebTestApp.h"

#include "platform/profile.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

const auto* g_env = webtest::AddApplication("screens_tests", true);

} // namespace

ScreensInstallation::ScreensInstallation(const std::string& machines)
{
    QString demo = QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo";
    QString dir = m_tmp.path();
    // mkpath also creates the DATABASE parent, which the copies of PROD.DAT and MARCHI.INI need.
    QDir().mkpath(dir + "/DATABASE/En");
    QDir().mkpath(dir + "/BIN");
    for (const char* f : {"COLBASE.DAT", "TESSORA.DAT", "MESSAGES.DAT", "COLGROUP.INI"})
        QFile::copy(demo + "/DATABASE/En/" + f, dir + "/DATABASE/En/" + f);
    QDirIterator bin(demo + "/BIN", QDir::Files);
    while (bin.hasNext()) {
        bin.next();
        QFile::copy(bin.filePath(), dir + "/BIN/" + bin.fileName());
    }
    for (const char* f : {"PROD.DAT", "MARCHI.INI"})
        QFile::copy(demo + "/DATABASE/" + f, dir + "/DATABASE/" + f);
    QFile::copy(demo + "/TESSORA.INI", dir + "/TESSORA.INI");
    QFile::copy(demo + "/TESSORA.CFG", dir + "/TESSORA.CFG");
    // QFile::copy carries the source's permissions over, so files from a read-only source tree
    // would otherwise refuse later writes.
    QDirIterator all(dir, QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext())
        QFile(all.next()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!machines.empty())
        WriteFile("MACHINES.INI", machines);
    plat::ProfileFlushCache();
    m_app = std::make_unique<CTessoraApp>();
    m_app->SetWorkDir(Dir());
    m_app->LoadFolders();
    m_app->LoadLanguage();
    m_app->LoadFolders();
    m_app->LoadTexts();
    m_app->LoadProducts();
    m_app->LoadColorants();
    m_app->m_Machines.Load(m_app->Settings());
}

ScreensInstallation::~ScreensInstallation()
{
    // The application goes before the flush and before m_tmp removes the folder under it.
    m_app.reset();
    plat::ProfileFlushCache();
}

std::string ScreensInstallation::Dir() const
{
    return m_tmp.path().toStdString() + "/";
}

void ScreensInstallation::WriteFile(const std::string& relative, const std::string& text) const
{
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // flush.
    std::ofstream(Dir() + relative, std::ios::binary) << text;
    plat::ProfileFlushCache();
}
