/*
 * Finds the source folder and the previous installation, works out which folders the sections
 * install into and whether the user may write there, arranges the continuation after a restart,
 * and clears up after a failed run. InitSetup has to come early, because later methods read the
 * file and folder names it puts in m_Config. App() gives the rest of the program, the worker
 * thread included, the object constructed last. The value of m_Result steers the end: 3 keeps the
 * staging copy, 1 and 3 keep the installation, and 2 lets RestorePreviousInstallation bring back
 * the backup.
 */
#include "setup/SetupApp.h"

#include "setup/SetupHelpers.h"
#include "setup/SetupTexts.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

CSetupApp* g_App = nullptr;

// RequestRestart writes this entry and RemoveRunEntries deletes it, so both must use the same key
// and value name.
const char* const kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kRunValue = "Olvaro Setup";

std::string AutostartFile()
{
    const char* x = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset. HOME is tested too, because a std::string must not
    // be built from a null pointer.
    std::string base = x && *x ? x : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/root") + "/.config";
    return WithSlash(base) + "autostart/olvaro-setup.desktop";
}

std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        // A desktop file is unescaped twice, first as a string value and then as a quoted Exec
        // argument. So /a$b is written as "/a\\$b": the first pass leaves one backslash, which the
        // second uses to keep the dollar sign literal.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += "\\\\";
        out += c;
    }
    return out + "\"";
}

} // namespace

CSetupApp& App()
{
    if (!g_App)
        throw std::logic_error("no installer object");
    return *g_App;
}

CSetupApp::CSetupApp()
{
    g_App = this;
}

CSetupApp::~CSetupApp()
{
    if (m_StagingLock >= 0)
        ::close(m_StagingLock);
    // A newer object may have registered itself since; its pointer must stay.
    if (g_App == this)
        g_App = nullptr;
}

bool CSetupFile::FindSource(const std::string& part1, const std::string& part2, const std::string& name)
{
    const std::string a = IsBlankText(part1) ? std::string() : WithSlash(part1);
    const std::string b = IsBlankText(part2) ? std::string() : WithSlash(part2);
    struct stat st;
    // lstat describes a symbolic link itself, so a dangling link is found too. On failure no
    // member has been changed yet.
    if (::lstat((App().m_Config.m_CurrentSourceFolder + a + b + name).c_str(), &st) != 0)
        return false;
    m_Name = name;
    m_WriteTime = st.st_mtim.tv_sec;
    m_Attributes = S_ISDIR(st.st_mode) ? ENTRY_DIRECTORY : 0;
    // Only the low 32 bits: a file of 4294967297 bytes gives 1 here, and m_FullSize holds the real
    // size.
    m_Size = std::uint32_t(st.st_size & 0xFFFFFFFFu);
    m_FullSize = std::uint64_t(st.st_size);
    m_RelativeFolder = a + b;
    // Only part2 is carried over to the target. With "disk1", "bin" and a target of "/opt/x/", the
    // source folder is "disk1/bin/" and the target "/opt/x/bin/". A second call on the same object
    // would append again, so the caller sets the target folder anew.
    m_TargetFolder = m_TargetFolder + b;
    return true;
}

int CSetupApp::ExitInstance()
{
    ClearFileList();
    // A staging copy outlives the run only for the continuation after a restart.
    if (m_Config.m_Result != 3)
        RemoveStaging();
    if (m_Config.m_Result != 1 && m_Config.m_Result != 3)
        RemoveIncompleteInstallation();
    if (m_StagingLock >= 0)
        ::close(m_StagingLock);
    // Marks the descriptor as closed; the destructor would otherwise close the number again, by
    // then perhaps another file's.
    m_StagingLock = -1;
    return m_ExitCode;
}

void CSetupApp::RemoveIncompleteInstallation()
{
    const std::string inst = m_Config.m_InstallationFolder;
    struct stat st;
    // The whole folder goes, so a regular file with the mark's name must be in it. A blank folder
    // name is ruled out first, and lstat keeps a link of that name from counting.
    if (!IsBlankText(inst) && ::lstat((WithSlash(inst) + kIncompleteMark).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        DeleteTree(inst);
}

void CSetupApp::RemoveStaging()
{
    const std::string& staged = m_Config.m_CurrentSourceFolder;
    // Three conditions protect the original source from deletion: a folder is set, it is not the
    // one setup started from, and it holds "Delete.me". After a complete removal a second call
    // finds nothing to do, so the worker and ExitInstance may both call this.
    if (!staged.empty() && staged != m_Config.m_InitialSourceFolder && PathExists(WithSlash(staged) + "Delete.me"))
        DeleteTree(staged);
}

void CSetupApp::LogRefusal(const std::string& text)
{
    std::fprintf(stderr, "setup: %s\n", text.c_str());
    // A text the log does not take is kept in m_PendingErrors instead of being lost.
    if (!WriteLog(LOG_FILE | LOG_ERROR, text))
        m_PendingErrors.push_back(text);
}

bool CSetupApp::InitSetup()
{
    CSetupConfig& c = m_Config;
    const std::string folder = FolderPart(m_ProgramPath);
    std::string base = NamePart(m_ProgramPath);
    const std::string list = folder + base + ".lst";
    std::string source = MapSetupPath(IniString("Directories", "Source", list));
    std::string location = folder;
    // The list beside the program may name another source. One ending in a slash is used as the
    // folder itself; otherwise the last part is dropped, so /mnt/cd/setup.lst gives /mnt/cd/. A
    // source that does not exist is ignored.
    if (!source.empty() && PathExists(source))
        location = source.back() == '/' ? source : FolderPart(source);
    c.m_InitialSourceFolder = c.m_CurrentSourceFolder = WithSlash(location.empty() ? std::string("./") : location);
    c.m_DescriptionFile = c.m_CurrentSourceFolder + base + ".cfg";
    c.m_ListFile = c.m_CurrentSourceFolder + base + ".lst";
    // FindPreviousInstallation reads the description file, so m_DescriptionFile must be set before
    // this call.
    c.m_PreviousInstallation = WithSlash(FindPreviousInstallation());
    if (c.m_PreviousInstallation.empty())
        c.m_PreviousInstallation = "/";
    if (c.ReadConfig())
        return true;
    // A bad description is said, not left to end the program silently.
    Message(39, MB_ICONEXCLAMATION, nullptr, {c.m_BadFile, c.m_BadKey});
    return false;
}

std::string CSetupApp::FindPreviousInstallation()
{
    const std::string& file = m_Config.m_DescriptionFile;
    for (int n = 1;; ++n) {
        std::string base = IniString("Registry", "Base" + std::to_string(n), file);
        std::string key = IniString("Registry", "Key" + std::to_string(n), file);
        // Numbering starts at 1 and must have no gaps: if Key2 is absent, Base3 is not looked at.
        // The first pair whose registry key has a nonempty Path wins.
        if (base.empty() || key.empty())
            return {};
        std::string full = base.back() == '\\' ? base + key : base + "\\" + key;
        std::string path = RegReadString(plat::reg::Root::LocalMachine, full, "Path");
        if (!path.empty())
            return WithSlash(MapSetupPath(path));
    }
}

std::string CSetupApp::ExpandPathMacros(const std::string& value)
{
    if (IsBlankText(value))
        return {};
    if (value.rfind("$(", 0) != 0 || value.find(')') == std::string::npos)
        return MapSetupPath(value); // a plain folder, as written
    const size_t close = value.find(')');
    const std::string name = value.substr(2, close - 2);
    std::string rest = value.substr(close + 1);
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'))
        rest.erase(0, 1);
    static const char* const known[] = {"AppPath", "WinPath", "WinSysPath", "ProgramFiles", "MSDAO35Path"};
    int which = -1;
    // Only as many characters as the name has are compared, without regard to case, so a shortened
    // macro matches too. The order of the table decides between candidates: $(win) finds WinPath
    // before WinSysPath.
    for (int i = 0; i < 5 && which < 0; ++i)
        if (strncasecmp(known[i], name.c_str(), name.size()) == 0)
            which = i;
    std::string base;
    switch (which) {
    case 0:
        base = WithSlash(m_Config.m_InstallationFolder);
        break;
    case 1: // Windows, its system folder and DAO have no counterpart: the
    case 2: // sections installing into them are skipped
    case 4:
        return {};
    case 3: {
        std::string pf = RegReadString(plat::reg::Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
                                       "ProgramFilesDir");
        base = pf.empty() ? std::string() : MapSetupPath(pf);
        // A registered folder that is missing on this machine is replaced by the default, which is
        // used without a check that it exists.
        if (base.empty() || !PathExists(base))
            base = MapSetupPath("C:\\Program Files\\");
        base = WithSlash(base);
        break;
    }
    default:
        base = name;
    }
    if (base.empty())
        return {};
    // With /opt/x as installation folder, $(AppPath)\bin becomes /opt/x/bin/; the separator after
    // the macro was removed above because the base already ends in one.
    return WithSlash(base + plat::ToSlashes(rest));
}

bool CSetupApp::SelectLanguage(unsigned id)
{
    const unsigned v = id & 0xFFFF;
    if (v == 9 || v == 12 || v == 16) {
        m_Config.m_Language = std::uint16_t(v);
        return true;
    }
    // Any other id selects 9 and is reported as false, so the texts remain usable even when the
    // caller ignores the result.
    m_Config.m_Language = 9;
    return false;
}

std::string CSetupApp::LoadLangString(int n) const
{
    return SetupText(m_Config.m_Language | 0x400u, n);
}

std::string CSetupApp::FormatLangString(int n, const char* argument) const
{
    std::string t = LoadLangString(n);
    const std::string arg = argument ? argument : "";
    // The search goes on behind the inserted argument. An argument that itself contains %1 would
    // otherwise be replaced again without end.
    for (size_t pos = t.find("%1"); pos != std::string::npos; pos = t.find("%1", pos + arg.size()))
        t.replace(pos, 2, arg);
    return t;
}

std::string CSetupApp::FormatSystemError(int code) const
{
    // Code 0 gets no description, since strerror would supply a success text for it.
    return FormatText(LoadLangString(36), {std::to_string(code), code ? std::strerror(code) : ""});
}

int CSetupApp::Message(int n, UINT style, void* owner, const std::vector<std::string>& args) const
{
    std::string text = FormatText(LoadLangString(n), args);
    return plat::MessageBox(plat::Utf8ToCp1252(text), plat::Utf8ToCp1252(LoadLangString(IDS_APP_TITLE)), style, owner);
}

bool CSetupApp::WriteLog(unsigned kind, const std::string& text, long value1, long value2)
{
    const bool ok = m_Config.WriteLog(kind, text, value1, value2);
    if (ConfigError e = m_Config.TakeError())
        Message(e.text, MB_ICONEXCLAMATION, nullptr, e.args);
    return ok;
}

bool CSetupApp::WriteLog(unsigned kind, const std::string& text, long value1, const std::string& decision)
{
    const bool ok = m_Config.WriteLog(kind, text, value1, decision);
    if (ConfigError e = m_Config.TakeError())
        Message(e.text, MB_ICONEXCLAMATION, nullptr, e.args);
    return ok;
}

// The result is false in every case, so a failing step can report, log and return in one
// statement. The user sees the message before the log is written.
bool CSetupApp::Fail(int n, unsigned kind, void* owner, const std::vector<std::string>& args)
{
    Message(n, MB_ICONEXCLAMATION, owner, args);
    WriteLog(kind | LOG_ERROR, FormatText(LoadLangString(n), args));
    return false;
}

bool CSetupApp::LoadRestartState(const std::string& file)
{
    const bool ok = m_Config.SerializeState(file, false);
    if (ConfigError e = m_Config.TakeError())
        Message(e.text, MB_ICONSTOP, nullptr, e.args);
    return ok;
}

bool CSetupApp::SectionApplies(const std::string& section) const
{
    const std::string& list = m_Config.m_ListFile;
    const SystemVersion& v = m_Config.m_System;
    const int p = IniInt(section, "OSPlatform", -1, list), ma = IniInt(section, "OSMajor", -1, list),
              mi = IniInt(section, "OSMinor", -1, list);
    // A missing entry reads as -1 and fits every system. Entries that are present must be equal,
    // not a minimum: OSMajor=5 does not apply to major version 6.
    return (p == -1 || p == v.platform) && (ma == -1 || ma == v.major) && (mi == -1 || mi == v.minor);
}

std::vector<std::string> CSetupApp::ApplyingTargets()
{
    std::vector<std::string> targets;
    const std::string& list = m_Config.m_ListFile;
    for (int i = 0;; ++i) {
        std::string s = IniString("Setup", "Dir" + std::to_string(i), list);
        // The list ends at the first missing DirN, counted from 0. A section for another system or
        // with an empty expanded path is only passed over, and the count goes on.
        if (s.empty())
            break;
        if (!SectionApplies(s))
            continue;
        std::string t = ExpandPathMacros(IniString(s, "Path", list));
        if (!t.empty())
            targets.push_back(t);
    }
    return targets;
}

bool CSetupApp::CheckAdministrator(void* window)
{
    // Root, or a user who may write every folder the installation touches.
    bool admin = IsAdminByMembership();
    if (!admin) {
        std::vector<std::string> folders{m_Config.m_RootPath};
        if (!m_Config.m_InstallationFolder.empty())
            folders.push_back(m_Config.m_InstallationFolder);
        if (!m_Config.m_ListFile.empty())
            for (const auto& t : ApplyingTargets())
                folders.push_back(t);
        admin = IsAdminByAccessCheck(folders);
    }
    if (admin)
        return true;
    // Without a window nobody can be asked, so missing rights count as a refusal. With one, the
    // user may continue at their own risk, and the warning is logged whatever the answer.
    if (!window)
        return false;
    int answer = Message(37, MB_YESNO | MB_ICONEXCLAMATION, window);
    WriteLog(LOG_FILE | LOG_ERROR, FormatText(LoadLangString(37), {}));
    return answer == IDYES;
}

std::string CSetupApp::StateFilePath() const
{
    return WithSlash(m_Config.m_InstallationFolder) + "SetupCfg.bin";
}

std::string CSetupApp::RunCommand() const
{
    char buf[4096];
    std::snprintf(buf, sizeof buf, "%s /REBOOT %s",
                  (WithSlash(m_Config.m_CurrentSourceFolder) + NamePart(m_ProgramPath)).c_str(),
                  StateFilePath().c_str());
    return buf;
}

void CSetupApp::RemoveRunEntries()
{
    RegRemoveValue(plat::reg::Root::LocalMachine, kRunKey, kRunValue);
    ::unlink(AutostartFile().c_str());
}

void CSetupApp::RequestRestart(void* owner)
{
    const std::string program = WithSlash(m_Config.m_CurrentSourceFolder) + NamePart(m_ProgramPath);
    const std::string state = StateFilePath();
    if (!m_Config.SerializeState(state, true)) {
        // Said and logged: the continuation would otherwise start afresh unseen.
        const int err = errno;
        // errno was saved first because composing these texts can change it. The restart is still
        // prepared after this failure.
        Fail(41, LOG_FILE, owner, {state, FormatSystemError(err)});
    }
    // The continuation is registered twice, in the registry and as a desktop autostart file. Both
    // start the program from the current source folder, which is why the staging copy must survive
    // a restart.
    RegWriteString(plat::reg::Root::LocalMachine, kRunKey, kRunValue, RunCommand());
    const std::string autostart = AutostartFile();
    CreateFolderPath(FolderPart(autostart));
    plat::WriteFileAtomic(autostart, "[Desktop Entry]\nType=Application\nName=Olvaro Setup\nExec=" + Quoted(program) +
                                         " /REBOOT " + Quoted(state) + "\nNoDisplay=true\nTerminal=false\n");
    if (!RestartWindows(2))
        Message(IDS_RESTART_YOURSELF, MB_ICONINFORMATION, owner);
}

bool CSetupApp::RestorePreviousInstallation(void* owner)
{
    CSetupConfig& c = m_Config;
    if (c.m_Result != 2 || !PathExists(c.m_LastBackupFolder))
        return true;
    Message(28, MB_ICONEXCLAMATION, owner);
    // The slash has to go because a suffix is appended below: /opt/x gives /opt/x.failed000 beside
    // the folder, while /opt/x/ would give a name inside the folder being moved.
    const std::string prev = WithoutSlash(c.m_PreviousInstallation);
    const std::string backup = WithoutSlash(c.m_LastBackupFolder);
    // The failed installation goes aside first, so nothing is lost when the
    // backup cannot be moved back.
    std::string aside;
    if (PathExists(prev)) {
        // Takes the first free name from .failed000 to .failed999. If all are taken, aside stays
        // empty and the restore stops before anything is moved.
        for (int n = 0; n < 1000 && aside.empty(); ++n) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".failed%03d", n);
            if (!PathExists(prev + suffix))
                aside = prev + suffix;
        }
        if (aside.empty() || !MoveFolderReplacing(prev, aside)) {
            Message(IDS_RESTORE_FAILED, MB_ICONSTOP, owner, {c.m_LastBackupFolder, prev});
            return false;
        }
    }
    // If the backup cannot be moved, the failed installation returns to its old name. When there
    // was none, aside is empty and nothing is put back.
    if (!MoveFolderReplacing(backup, prev)) {
        if (!aside.empty())
            MoveFolderReplacing(aside, prev);
        Message(IDS_RESTORE_FAILED, MB_ICONSTOP, owner, {c.m_LastBackupFolder, prev});
        return false;
    }
    // Deleted last, once the backup is in place; until then it is the only copy to fall back on.
    if (!aside.empty())
        DeleteTree(aside);
    return true;
}
