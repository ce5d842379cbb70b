// The launcher program: finds its settings file and work folder, creates
// the window and shows the start page.
#pragma once

#include <memory>
#include <string>

class CLauncherWnd;

struct LauncherSettings {
    std::string settingsFile;
    std::string workFolder; // with a trailing slash
    std::string startPage = "default.htm";
    int width = 800;
    int height = 600;
};

class CLauncherApp {
public:
    static constexpr const char* kTitle = "Olvaro Execute";

    // The settings for the program at `programPath`: its own ini file, or
    // the one in the folder of [Debug] Work (a relative Work counts from the
    // program's folder).
    static LauncherSettings ReadSettings(const std::string& programPath);

    // Creates and shows the main window; null ends the program.
    CLauncherWnd* InitInstance(const std::string& programPath);

    const LauncherSettings& Settings() const { return m_settings; }
    CLauncherWnd* MainWindow() const { return m_wnd.get(); }

private:
    LauncherSettings m_settings;
    std::unique_ptr<CLauncherWnd> m_wnd;
};
