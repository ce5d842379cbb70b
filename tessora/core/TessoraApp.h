// The application object of the main program: folders, settings files, text
// tables, lists and the current machine. main.cpp owns the QApplication; this
// is a plain object of which one exists at a time, reached through TheApp().
#pragma once

#include "Settings.h"
#include "TextTable.h"

#include "platform/wintypes.h"

#include <string>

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
};

// The one application object; null when none exists.
CTessoraApp* TheApp();
