/*
 * Registers the single application object and prepares its folders, settings files, language and
 * text tables. The work folder must be set first, because the settings read afterwards come from
 * files located through it. LoadFolders and LoadLanguage then supply the database and language
 * folders, which LoadTexts joins to find its tables.
 */
#include "tessora/core/TessoraApp.h"

#include "chroma/ovChroma.h"

#include "tessora/core/TextUtils.h"

#include "platform/paths.h"

#include <cassert>

namespace {
// Not owned: the constructor sets it and the destructor clears it.
CTessoraApp* g_app = nullptr;
}

CTessoraApp* TheApp()
{
    return g_app;
}

CTessoraApp::CTessoraApp()
{
    assert(!g_app && "one application object at a time");
    g_app = this;
    ovSetMonitor(&m_Monitor, 0, 2);
}

CTessoraApp::~CTessoraApp()
{
    // Only the registered object clears the pointer, so destroying another one leaves it valid.
    if (g_app == this)
        g_app = nullptr;
}

// ===== Folders and settings files ==========================================

void CTessoraApp::SetWorkDir(const std::string& dir)
{
    using settings::File;
    m_strWorkDir = dir;
    // Names are appended without adding a separator, so dir must already end in one.
    m_strProfile = dir + "TESSORA.CFG";
    m_strIniFile = dir + "TESSORA.INI";
    m_strMachinesFile = dir + "MACHINES.INI";
    m_strWintintFile = dir + "WINTINT.INI";
    m_Settings.SetWorkDir(dir);
    m_Settings.SetKitKeysInIni(settings::IsSorvikInstallation(dir));
    m_Settings.SetFile(File::ProgramIni, settings::ProgramIniPath());
    m_Settings.SetFile(File::Profile, m_strProfile);
    m_Settings.SetFile(File::Ini, m_strIniFile);
    m_Settings.SetFile(File::Machines, m_strMachinesFile);
    m_Settings.SetFile(File::Wintint, m_strWintintFile);
}

void CTessoraApp::LoadWorkDir()
{
    SetWorkDir(settings::ReadWorkDir());
}

void CTessoraApp::LoadFolders()
{
    namespace key = settings::key;
    m_strBacksDir = m_Settings.Get(key::DirectoriesBacks);
    m_strDatabaseDir = m_Settings.Get(key::DirectoriesDatabase);
    m_strUpdateDir = m_Settings.Get(key::DirectoriesUpdate);
    m_strBinDir = m_Settings.Get(key::DirectoriesBin);
    m_strBasesFile = m_strBinDir + "BASES.DAT";
    m_Settings.SetFile(settings::File::Marchi, m_strDatabaseDir + "MARCHI.INI");
    // The language may still be empty here; LoadLanguage sets this path again once it is known.
    m_Settings.SetFile(settings::File::ColGroup, m_strDatabaseDir + m_strLanguage + "COLGROUP.INI");
}

bool CTessoraApp::LoadLanguage()
{
    namespace key = settings::key;
    bool written = true;
    // An id of 0 marks the first start. Setup language 0x410 selects folder "I", any other "En".
    if (m_Settings.Get(key::StartupLanguageId) == 0) {
        unsigned setup = m_Settings.Get(key::StartupLanguageSetup);
        const char* folder = setup == 0x410 ? "I" : "En";
        written = m_Settings.Set(key::StartupLanguageId, setup);
        // Set stands before the && so that the folder is written even when writing the id failed.
        written = m_Settings.Set(key::StartupLanguage, folder) && written;
        if (!written) {
            // Still run in the language chosen at installation.
            m_nLanguageId = int(setup);
            m_strLanguage = std::string(folder) + "/";
        }
    }
    if (written) {
        unsigned id = m_Settings.Get(key::StartupLanguageId);
        // A stored id of 0 falls back to the default of the setup key.
        m_nLanguageId = int(id ? id : key::StartupLanguageSetup.def);
        m_strLanguage = plat::ToSlashes(m_Settings.Get(key::StartupLanguage));
        if (!m_strLanguage.empty() && m_strLanguage.back() != '/')
            m_strLanguage += '/';
    }
    m_Settings.SetFile(settings::File::ColGroup, m_strDatabaseDir + m_strLanguage + "COLGROUP.INI");
    return written;
}

// ===== Text tables =========================================================

BOOL CTessoraApp::LoadTexts()
{
    // Both tables are emptied first, so texts of a previous language do not survive a failed load.
    m_Texts.RemoveAll();
    m_Messages.RemoveAll();
    const std::string folder = m_strDatabaseDir + m_strLanguage;
    if (!m_Texts.Load(folder + "TESSORA.DAT"))
        return FALSE;
    m_Messages.Load(folder + "MESSAGES.DAT");
    return TRUE;
}
