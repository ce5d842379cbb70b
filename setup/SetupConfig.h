// The installer's settings record, its command line, its restart state file
// and its install log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SystemVersion {
    int major = 0, minor = 0, build = 0;
    int platform = 3; // 1 and 2 were the two Windows families; this system is 3
};
// The kernel's version.
SystemVersion QuerySystemVersion();

// Kinds of log lines.
constexpr unsigned LOG_ERROR = 1, LOG_DIR = 2, LOG_FILE = 4, LOG_SERVER = 8, LOG_SERVICE = 16, LOG_GROUP = 32,
                   LOG_LINK = 64, LOG_REGKEY = 128, LOG_SETTING = 256, LOG_SETUP = 512, LOG_UPDATE = 1024;
// Section flags of the list file.
constexpr int FLAG_SKIP_EQUAL = 1, FLAG_REGISTER = 2, FLAG_REBOOT = 16;

// What the record could not do with a file, for its caller to say: the
// number of the installer's text and what fills it. No text, nothing to say.
struct ConfigError {
    int text = 0;
    std::vector<std::string> args;
    explicit operator bool() const { return text != 0; }
};

class CSetupConfig {
public:
    CSetupConfig();

    int m_Mode = 1;                     // 1 automatic, 0 manual
    std::string m_DescriptionFile;      // setup.cfg
    std::string m_ListFile;             // setup.lst
    std::string m_InstallLog;           // Setup.log, once step 1 set it
    std::string m_RegistrationLog;      // Setupreg.log
    std::string m_Application;          // [Config] Application
    std::string m_Company;              // [Config] Company
    std::string m_RootPath;             // [Config] RootPath, with "/"
    std::string m_SetupDir;             // [Config] SetupDir, with "/"
    std::string m_BackupDir;            // [Config] BackupDir, with "/"
    std::string m_PreviousInstallation; // from [Registry]
    std::string m_LastBackupFolder;
    std::string m_InitialSourceFolder;
    std::string m_CurrentSourceFolder;
    std::string m_InstallationFolder;
    std::string m_ProductKey;    // [Config] Registry
    std::string m_WindowsFolder; // none here
    int m_CompletedSteps = 0;
    int m_Result = 0; // 0 none, 1 success, 2 failure, 3 restart needed
    std::uint16_t m_Language = 9;
    SystemVersion m_System;

    // What ReadConfig found missing: the file and the key, for text 39.
    std::string m_BadFile, m_BadKey;

    bool ReadConfig();
    int EnsureRootPath();
    std::string GetKeptFilesFolder() const;
    // The restart state, byte for byte in the archive layout. A state whose
    // folders are gone leaves an error to say.
    bool SerializeState(const std::string& file, bool store);
    // A line of the install log; a log that cannot be opened leaves an error
    // to say. The installer writes through CSetupApp::WriteLog, which says it.
    bool WriteLog(unsigned kind, const std::string& text, long value1 = 0, long value2 = 0);
    bool WriteLog(unsigned kind, const std::string& text, long value1, const std::string& decision);
    // The error the last call left, cleared as it is taken.
    ConfigError TakeError();

    // The state bytes themselves (for the file and its tests).
    std::string StoreState() const;
    bool LoadState(const std::string& bytes);

private:
    bool WriteLogLine(unsigned kind, const std::string& text, const std::string& line);

    ConfigError m_Error;
};

// Flags after "/" or "-" (a word of letters, so a path is never a flag),
// upper-cased; the next non-flag argument is the last flag's value.
class CSetupCommandLine {
public:
    void ParseParam(const std::string& param, bool flag, bool last);
    void Parse(const std::vector<std::string>& args);
    bool HasOption(const std::string& flag) const;
    bool GetOption(const std::string& flag, std::string& value) const;

private:
    std::map<std::string, std::string> m_Options;
    std::string m_LastFlag;
};

// "%s" and "%d" of a text filled in order; "%%" is a percent sign.
std::string FormatText(const std::string& format, const std::vector<std::string>& args);
