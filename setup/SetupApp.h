// The installer: settings, file list, language and the installation steps.
#pragma once

#include "setup/SetupConfig.h"
#include "setup/StepContext.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CInstallManifest;

constexpr std::uint32_t ENTRY_DIRECTORY = 0x10;
// In an installation folder made by a first installation until it completes.
constexpr const char* kIncompleteMark = "Setup.incomplete";

// An entry of the file list.
class CSetupFile {
public:
    std::string m_Name;
    std::int64_t m_WriteTime = 0; // seconds
    std::uint32_t m_Attributes = 0;
    std::uint32_t m_Size = 0; // low 32 bits
    std::uint64_t m_FullSize = 0;
    std::string m_RelativeFolder; // from the current source folder, with "/" (empty at the top)
    std::string m_TargetFolder;   // empty for a directory section's own entry
    int m_Flags = 0;

    bool IsFolder() const { return m_Attributes & ENTRY_DIRECTORY; }
    bool FindSource(const std::string& part1, const std::string& part2, const std::string& name);
};

class CSetupApp {
public:
    CSetupApp();
    ~CSetupApp();
    CSetupApp(const CSetupApp&) = delete;
    CSetupApp& operator=(const CSetupApp&) = delete;

    CSetupConfig m_Config;
    std::vector<std::unique_ptr<CSetupFile>> m_Files;
    std::string m_ProgramPath; // the installer's own file
    // The program's: 0 installed, 1 refused (root), 2 not installed (failed,
    // cancelled, or a bad description), 3 a restart completes it.
    int m_ExitCode = 0;

    // Start-up: the command line, a continuation or a fresh start, the
    // wizard, and the restart when it ends with one (SetupMain.cpp). Always
    // false: the program ends when the wizard closes.
    bool InitInstance(const std::vector<std::string>& args);
    int ExitInstance();
    bool InitSetup();
    std::string FindPreviousInstallation();
    std::string ExpandPathMacros(const std::string& value);
    void ClearFileList() { m_Files.clear(); }

    // Language.
    bool SelectLanguage(unsigned id);
    std::string LoadLangString(int n) const;
    std::string FormatLangString(int n, const char* argument) const;
    std::string FormatSystemError(int code) const;
    // A message box of text n filled with `args`, captioned with the title.
    int Message(int n, UINT style, void* owner, const std::vector<std::string>& args = {}) const;

    // A line of the install log; a log that cannot be written is said.
    bool WriteLog(unsigned kind, const std::string& text, long value1 = 0, long value2 = 0);
    bool WriteLog(unsigned kind, const std::string& text, long value1, const std::string& decision);
    // The restart state a continuation starts from; one whose folders are
    // gone is said.
    bool LoadRestartState(const std::string& file);

    // Steps.
    bool CheckAdministrator(void* window);
    bool CheckSystem(CStepContext& step);
    bool CopyToTemp(CStepContext& step);
    int AddFolderToList(const std::string& section, const std::string& sub, const std::string& target, int flags);
    bool InstallFiles(CStepContext& step);
    // What step 3 installed can run here: false (said) when a program cannot
    // be run; libraries the system lacks are said with the packages to add.
    bool CheckInstalledPrograms(void* owner);
    // Removes the staging copy made by step 2 (marked "Delete.me"), if any.
    void RemoveStaging();
    // Removes the staging copies under `temp` that runs which ended without
    // removing them (killed, or cut off by a power loss) left behind; one in
    // use by a run is never touched.
    static void RemoveLeftStaging(const std::string& temp);
    // Every file of the medium's own list is there: setup.lst [Contents]
    // (written when the medium was made), each section's folder and File<n>.
    // False when one is missing: said by name, before anything is moved.
    bool CheckMedium(void* owner);
    // Keeps the newest kKeptBackups numbered backups of the installation
    // and removes older ones, after an installation completed.
    void RemoveOldBackups();
    static constexpr int kKeptBackups = 3;
    // Removes a first installation that did not complete (it holds
    // kIncompleteMark), so that nothing of it passes for the shop's.
    void RemoveIncompleteInstallation();
    bool RedirectProtectedFile(CSetupFile& entry);
    bool ReplaceAtRestart(const std::string& source, const std::string& target);
    bool RegisterComponents(CStepContext& step);
    bool CompleteSetup(CStepContext& step);
    bool BackupInstallations(CStepContext& step);
    // What an upgrade keeps of an installation: the [Files] patterns, and the
    // dispense log where its TESSORA.CFG [Options] Log puts it inside the installation.
    std::vector<std::string> KeptPatterns(const std::string& installation) const;
    // The restore after a failure; false (and said) when it could not be done.
    bool RestorePreviousInstallation(void* owner);

    // The restart: state file, Run value and autostart entry, then the
    // system's restart (refused: the user is asked to restart).
    void RequestRestart(void* owner);
    // Removes the Run value and the autostart entry.
    static void RemoveRunEntries();
    std::string StateFilePath() const;
    std::string RunCommand() const;

    // A section of the list file for this system: its OSPlatform, OSMajor
    // and OSMinor, where given, are this system's.
    bool SectionApplies(const std::string& section) const;
    // Folders every applying section installs into.
    std::vector<std::string> ApplyingTargets();
    // Lines refused before the install log existed, written by step 1.
    std::vector<std::string> m_PendingErrors;
    // What step 3 installed in this run; registration loads nothing else.
    std::set<std::string> m_Installed;
    // Held (locked) while this run owns a staging folder, so that another
    // run does not take it for a left one.
    int m_StagingLock = -1;
    void LockStaging(const std::string& staging);

private:
    void LogRefusal(const std::string& text);
    // Says text n filled with `args` and logs it as an error line of `kind`;
    // false, for the step to return.
    bool Fail(int n, unsigned kind, void* owner, const std::vector<std::string>& args);
};

// The one application object.
CSetupApp& App();

// Kept files of one [Files] pattern; the count copied.
// Patterns are relative to the installation folder and matched without
// regard to case; "**" stands for any number of folders, and a folder that
// matches the last mask is kept with whatever below it matches that mask.
int CopyKeptFiles(const std::string& pattern, const std::string& source, const std::string& kept);
bool MatchesKeptPattern(const std::string& pattern, const std::string& relative);
// The shop's own file: kept over the medium's copy on every installation.
bool IsKeptFile(const std::vector<std::string>& patterns, const std::string& relative);
// The files setup writes for itself in the installation folder (logs, the
// list of what it installed, the restart state): never the shop's.
bool IsSetupsOwnFile(const std::string& relative);
// Whether a file of an installation (its path, and relative to the
// installation folder) is the shop's, kept over the medium's copy. With the
// list of what setup installed there: any file that is no program and that
// setup did not install, or that changed since. Without one (an older
// installation): what the [Files] patterns name.
bool IsShopsFile(const CInstallManifest& manifest, const std::vector<std::string>& patterns, const std::string& path,
                 const std::string& relative);
// The file a backup copy stopped at, and why (an errno value; 0 when it was
// cancelled).
struct BackupFailure {
    std::string source, target;
    int code = 0;
};
bool CopyFolderForBackup(CStepContext& step, const std::string& source, const std::string& target,
                         BackupFailure* failure = nullptr);
