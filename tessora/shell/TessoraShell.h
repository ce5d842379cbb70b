// CTessoraShell: the main program's start-up and what it shows: the single
// instance, the configuration's reading, the main window with the web engine
// check on its panes, the fonts and the wait dialogs. main.cpp owns it; the data it
// reads live in the application object (CTessoraApp) it is given.
#pragma once

#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

class CMainW;
class CTessoraApp;
class CWaitDlg;
class QFont;
class QWidget;
struct SPECTRE;

namespace plat {
class SingleInstance;
}

class CTessoraShell {
public:
    explicit CTessoraShell(CTessoraApp& app);
    ~CTessoraShell();
    CTessoraShell(const CTessoraShell&) = delete;
    CTessoraShell& operator=(const CTessoraShell&) = delete;

    CTessoraApp& App() const { return m_app; }

    // The start-up: single instance, configuration, main window (the web
    // engine checked on its panes), welcome. False ends the program. `args` are the command-line words.
    BOOL InitInstance(const std::vector<std::string>& args);
    // Closes the databases; the exit code.
    int ExitInstance();
    // Screen, work folder, layout, fonts, folders, language and texts,
    // machines file, machines, colour matching, calibration, web menus.
    BOOL LoadConfiguration();
    // The web engine check, on the main window's panes as they load: waits
    // until every pane asked for has loaded (or one has and the bound has
    // passed); false when a renderer stopped, or no page loaded within
    // s_engineWaitMs. True without a main window or a page to load.
    BOOL CheckWebEngine();
    static int s_engineWaitMs; // 20 s
    // Gives a dialog and its children the dialog font.
    static void SetDialogFontProc(QWidget* dialog);
    // The folders whose files pages may reach: those of the pages and their
    // pictures, not the settings, the databases or the kit beside them.
    static std::vector<std::string> PageFolders(const CTessoraApp& app);
    void SetGridFont(const QFont& font, QWidget* list) const;

    // The main window; null before InitInstance made it.
    CMainW* MainWindow() const { return m_pMainWnd.get(); }

    // Wait dialogs over the main window's page.
    CWaitDlg* BeginWaitDlg(int range, BOOL busy, BOOL measure);
    void EndWaitDlg(CWaitDlg** dialog);
    void SetWaitRange(CWaitDlg** dialog, int upper);
    void SetWaitPos(CWaitDlg** dialog, int position, const char* text);
    void SetWaitText(CWaitDlg** dialog, const char* text);
    // The standard's (ShowWaitSpectre) and the sample's (ShowWaitSpectre2)
    // spectre in the measuring wait dialog; nothing without either.
    void ShowWaitSpectre(CWaitDlg** dialog, const SPECTRE* spectre);
    void ShowWaitSpectre2(CWaitDlg** dialog, const SPECTRE* spectre);

    std::shared_ptr<QFont> m_pFontNormal, m_pFontBold, m_pFontSmallBold, m_pFontDialog;
    std::vector<std::string> m_args;
    bool m_bNoWebExt = false; // "/NOWEBEXT"
    UINT m_nAutoPlayMsg = 0;  // "QueryCancelAutoPlay"
    int m_nAutoPlayAnswer = 0;

private:
    CTessoraApp& m_app;
    std::unique_ptr<CMainW> m_pMainWnd;
    std::unique_ptr<plat::SingleInstance> m_pInstance; // "Olvaro Tessora Semaphore"
};

// The one shell object; null when none exists (the tests make windows
// without one).
CTessoraShell* TheShell();
