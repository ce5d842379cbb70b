/*
 * Turns the ini file found for the program's path into settings, then builds the window from them,
 * loads the start page and shows the window. The application object keeps both the settings and
 * the window.
 */
#include "tools/execute/LauncherApp.h"

#include "tools/execute/LauncherWnd.h"

#include "tools/common/ToolFolders.h"

#include "platform/paths.h"
#include "platform/profile.h"

LauncherSettings CLauncherApp::ReadSettings(const std::string& programPath)
{
    LauncherSettings s;
    const ToolFolders folders = FindToolFolders(programPath);
    s.settingsFile = folders.settingsFile;
    s.workFolder = folders.workFolder;
    s.startPage = plat::ProfileGet("Start", "Filename", "default.htm", s.settingsFile);
    int w = int(GetPrivateProfileInt("Start", "Width", 800, s.settingsFile.c_str()));
    int h = int(GetPrivateProfileInt("Start", "Height", 600, s.settingsFile.c_str()));
    // Zero or a negative size in the ini file also falls back: Width=0 gives 800.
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
    // The result is not looked at: without a start page the window still appears, empty.
    m_wnd->Navigate(m_settings.startPage);
    m_wnd->show();
    return m_wnd.get();
}
