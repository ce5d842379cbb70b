// The application object of the main program: folders, settings files, text
// tables, lists and the current machine. main.cpp owns the QApplication; this
// is a plain object of which one exists at a time, reached through TheApp().
#pragma once

#include "Settings.h"
#include "TextTable.h"

#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

class CMainW;
class CWaitDlg;
class CSingleInstance;
class QFont;
class QWidget;

class CTessoraApp {
public:
    CTessoraApp();
    virtual ~CTessoraApp();
    CTessoraApp(const CTessoraApp&) = delete;
    CTessoraApp& operator=(const CTessoraApp&) = delete;

    // ===== Folders and settings files ======================================
    // Folders end in "/" except the work folder, which is used as written.

    // Sets the work folder (as written) and the paths of the settings files
    // in it (TESSORA.CFG, TESSORA.INI, MACHINES.INI, WINTINT.INI).
    void SetWorkDir(const std::string& dir);
    // The work folder from the TESSORA.INI beside the program (or the
    // program folder), then SetWorkDir.
    void LoadWorkDir();
    // Backs, Database, Update and Bin from TESSORA.CFG [Directories], the
    // bases file in Bin, MARCHI.INI in Database.
    void LoadFolders();
    // Language id and folder from TESSORA.INI [Startup]; at first start
    // (no LanguageId) both are derived from LanguageSetup and written back.
    // False only when that write failed; the language is set regardless.
    bool LoadLanguage();

    std::string m_strWorkDir;      // as written
    std::string m_strProfile;      // work + "TESSORA.CFG"
    std::string m_strIniFile;      // work + "TESSORA.INI"
    std::string m_strMachinesFile; // work + "MACHINES.INI"
    std::string m_strWintintFile;  // work + "WINTINT.INI"
    std::string m_strBacksDir;     // [Directories] Backs, default work + "BACKS/"
    std::string m_strDatabaseDir;  // [Directories] Database, default work + "DATABASE/"
    std::string m_strUpdateDir;    // [Directories] Update, default work + "UPDATE/"
    std::string m_strBinDir;       // [Directories] Bin, default work + "BIN/"
    std::string m_strBasesFile;    // bin + "BASES.DAT"
    std::string m_strLanguage;     // language folder name with "/", e.g. "I/"
    int m_nLanguageId = 0;         // Windows language id, 0x410 by default

    // Typed access to every key in its own file (settings::key::...).
    settings::CSettings m_Settings;
    const settings::CSettings& Settings() const { return m_Settings; }

    // ===== Text tables =====================================================

    // TESSORA.DAT and MESSAGES.DAT of database + language folder. False when
    // TESSORA.DAT cannot be read; a missing MESSAGES.DAT leaves it empty.
    BOOL LoadTexts();
    const std::string& GetText(int n) const { return m_Texts.GetText(n); }
    const std::string& GetMessageText(int n) const { return m_Messages.GetText(n); }

    CTextTable m_Texts;    // TESSORA.DAT
    CTextTable m_Messages; // MESSAGES.DAT

    // ===== Products, colorants and look-ups ================================

    // ===== Start-up, machines and main window ==============================
    // (the shell's part: implemented in tessora/shell/TessoraAppStartup.cpp)

    // The start-up: single instance, web engine, configuration, main window,
    // welcome. False ends the program. `args` are the command-line words.
    BOOL InitInstance(const std::vector<std::string>& args);
    // Closes the databases; the exit code.
    int ExitInstance();
    // Screen, work folder, layout, fonts, folders, language and texts,
    // machines file, machines, colour matching, calibration, web menus.
    BOOL LoadConfiguration();
    // True when a web view can be made here (the pages need it).
    BOOL CheckWebEngine();
    // Gives a dialog and its children the dialog font.
    static void SetDialogFontProc(QWidget* dialog);

    // Wait dialogs over the main window's page.
    CWaitDlg* BeginWaitDlg(int range, BOOL busy, BOOL measure);
    void EndWaitDlg(CWaitDlg** dialog);
    void SetWaitRange(CWaitDlg** dialog, int upper);
    void SetWaitPos(CWaitDlg** dialog, int position, const char* text);
    void SetWaitText(CWaitDlg** dialog, const char* text);

    settings::Layout m_Layout{0, 1, 120, 30, 40, 30, 80, 240, 40, 270, 80, 240, 120, 510, 640, 60};
    std::shared_ptr<QFont> m_pFontNormal, m_pFontBold, m_pFontSmallBold, m_pFontDialog;
    CMainW* m_pMainWnd = nullptr;
    std::shared_ptr<CSingleInstance> m_pInstance; // "Olvaro Tessora Semaphore"
    std::vector<std::string> m_args;
    bool m_bNoWebExt = false;   // "/NOWEBEXT"
    int m_nColorOrigin = 0;     // 0 colour wizard, 1 and 2 colour and search screens
    UINT m_nAutoPlayMsg = 0;    // "QueryCancelAutoPlay"
    int m_nAutoPlayAnswer = 0;
    int m_nColorMatching = 0;   // 0 NONE, 1 DEMO, 2 DARVEST, 3 MERIN
    int m_nDebug = 0;           // [Options] Debug
    int m_nWebMenus = 0;        // TESSORA.INI [Options] ShowWebMenus
    // ===== end of the shell's part =========================================
};

// The one application object; null when none exists.
CTessoraApp* TheApp();
