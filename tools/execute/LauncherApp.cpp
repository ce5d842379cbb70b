#include "tools/execute/LauncherApp.h"

#include "tools/execute/LauncherWnd.h"

#include "platform/paths.h"
#include "platform/profile.h"

namespace {

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

LauncherSettings CLauncherApp::ReadSettings(const std::string& programPath)
{
    LauncherSettings s;
    std::string programDir = FolderOf(programPath);
    std::string ini = BaseName(programPath) + ".ini";
    s.settingsFile = programDir + ini;
    std::string work = plat::ProfileGet("Debug", "Work", "", s.settingsFile);
    if (!work.empty()) {
        work = plat::ToSlashes(work);
        bool drive = work.size() >= 2 && work[1] == ':';
        if (drive)
            work = plat::MapWindowsPath(work);
        else if (work.front() != '/')
            work = programDir + work;
        // A Work without trailing slash names its parent for the ini file.
        s.settingsFile = plat::FindPath(FolderOf(work) + ini);
        s.workFolder = plat::WithTrailingSlash(plat::FindPath(work));
    } else {
        s.workFolder = programDir;
    }
    s.startPage = plat::ProfileGet("Start", "Filename", "default.htm", s.settingsFile);
    int w = int(GetPrivateProfileInt("Start", "Width", 800, s.settingsFile.c_str()));
    int h = int(GetPrivateProfileInt("Start", "Height", 600, s.settingsFile.c_str()));
    s.width = w > 0 ? w : 800;
    s.height = h > 0 ? h : 600;
    return s;
}

CLauncherWnd* CLauncherApp::InitInstance(const std::string& programPath)
{
    m_settings = ReadSettings(programPath);
    m_wnd = std::make_unique<CLauncherWnd>(m_settings.workFolder);
    if (!m_wnd->Create(m_settings.width, m_settings.height)) {
        m_wnd.reset();
        return nullptr;
    }
    m_wnd->Navigate(m_settings.startPage);
    m_wnd->show();
    return m_wnd.get();
}
