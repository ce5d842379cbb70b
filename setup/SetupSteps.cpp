// Steps 1 to 4 of the installation worker.
#include "setup/InstallManifest.h"
#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"
#include "setup/SetupTexts.h"

#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace {

// The mere existence of this file makes CheckSystem ask before it goes on; its content is not
// read. The environment variable puts another path in its place, and one set to an empty text
// counts as not set.
std::string RebootRequiredFile()
{
    const char* f = std::getenv("TESSORA_REBOOT_REQUIRED_FILE");
    return f && *f ? f : "/var/run/reboot-required";
}

// Where step 2 stages the medium. Not /tmp: the continuation after a
// restart still needs the staging folder.
std::string TempFolder()
{
    // An empty TMPDIR counts as unset. The result ends in "/", because CopyToTemp and
    // RemoveLeftStaging append names to it directly.
    const char* tmpdir = std::getenv("TMPDIR");
    return WithSlash(tmpdir && *tmpdir ? tmpdir : "/var/tmp");
}

// Whether two paths (or the nearest folders above them that exist) lie on
// one file system.
bool SameDisk(const std::string& a, const std::string& b)
{
    // Climbs until stat succeeds, since a target folder usually does not exist yet. With only /opt
    // there, "/opt/a/b/" is tried as /opt/a/b, /opt/a and /opt, and the device of /opt is the
    // answer. A relative path runs out of parts, becomes empty and yields dev_t(-1).
    auto device = [](std::string p) {
        struct stat st;
        p = WithoutSlash(p);
        while (!p.empty() && ::stat(p.c_str(), &st) != 0) {
            const auto slash = p.rfind('/');
            p = slash == 0 ? "/" : slash == std::string::npos ? std::string() : p.substr(0, slash);
        }
        return p.empty() ? dev_t(-1) : st.st_dev;
    };
    // dev_t(-1) stands for "no existing folder found". Two unknown devices would compare equal, so
    // the first is tested before the comparison.
    const dev_t da = device(a);
    return da != dev_t(-1) && da == device(b);
}

// A regular file only: lstat looks at the entry itself, so a symbolic link or a folder by the same
// name does not count. The deletions that hang on a mark file rely on this.
bool IsFile(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "X.exe" of a text is our program X; the rest is found without regard to case.
std::string TargetPath(const std::string& folder, const std::string& text)
{
    // The name is tried as written first, and only when nothing is there without its ".exe":
    // "Prog.exe" may find "Prog". The length test keeps a bare ".exe" from shrinking to an empty
    // name, which would make the folder itself the target. The returned path may still not exist;
    // CreateShortcut then makes no entry.
    std::string rel = plat::ToSlashes(text);
    std::string p = plat::FindPath(folder + rel);
    if (!PathExists(p) && rel.size() > 4 && strcasecmp(rel.c_str() + rel.size() - 4, ".exe") == 0)
        p = plat::FindPath(folder + rel.substr(0, rel.size() - 4));
    return p;
}

// Turns a shortcut name from the texts into a desktop entry's: "App.lnk" becomes "App.desktop",
// whatever the case of the ending. A name with another ending stays as it is.
std::string LinkName(const std::string& text)
{
    std::string n = plat::ToSlashes(text);
    if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".lnk") == 0)
        n.replace(n.size() - 4, 4, ".desktop");
    return n;
}

// The group shows as a submenu: a directory entry and a menu merge file
// naming the group's entries.
void WriteGroupMenu(const std::string& programs, const std::string& groupName, const std::vector<std::string>& ids,
                    bool common)
{
    // The folder above the programs folder: for "/x/share/applications/" the slash is dropped
    // first, so that FolderPart gives "/x/share/" and not the same folder again.
    const std::string dataDir = FolderPart(WithoutSlash(programs));
    // One id ties the two files together: the menu file names id + ".directory", so both must be
    // built from the same value.
    const std::string id = "olvaro-" + groupName;
    CreateFolderPath(dataDir + "desktop-directories/");
    plat::WriteFileAtomic(dataDir + "desktop-directories/" + id + ".directory",
                          "[Desktop Entry]\nType=Directory\nName=" + groupName + "\n");
    const char* xc = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // For one user the merge file goes below XDG_CONFIG_HOME, or below .config in the home folder
    // when that variable is unset or empty; for all users it goes below /etc/xdg.
    std::string menus = common ? std::string("/etc/xdg/")
                               : WithSlash(xc && *xc ? std::string(xc) : std::string(home ? home : "/") + "/.config");
    menus += "menus/applications-merged/";
    CreateFolderPath(menus);
    std::string xml = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                      "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>" +
                      groupName + "</Name>\n    <Directory>" + id + ".directory</Directory>\n    <Include>\n";
    // An entry's file name comes from translated texts and may hold characters with a meaning in
    // XML. "A&B.desktop" is written as "A&amp;B.desktop"; a raw "&" would make the whole menu file
    // unreadable to a parser.
    for (const auto& e : ids) {
        std::string escaped;
        for (char ch : e)
            escaped += ch == '&'    ? std::string("&amp;")
                       : ch == '<'  ? std::string("&lt;")
                       : ch == '\'' ? std::string("&apos;")
                                    : std::string(1, ch);
        xml += "      <Filename>" + escaped + "</Filename>\n";
    }
    xml += "    </Include>\n  </Menu>\n</Menu>\n";
    plat::WriteFileAtomic(menus + id + ".menu", xml);
}

} // namespace

// Checks first and writes later: the medium, a pending restart, the file list and the free space
// all come before the installation folder is touched. What it leaves behind is m_Files, which the
// next two steps walk in order, an installation folder ending in "/" and the paths of the two
// logs. A false return ends the step.
bool CSetupApp::CheckSystem(CStepContext& step)
{
    ISetupPage* page = step.Begin({.upper = int(m_Files.size()), .status = false, .progress = false});
    if (!page)
        return false;
    CSetupConfig& c = m_Config;
    if (!CheckMedium(page->Window()))
        return false;
    // m_Result is 3, the value InitInstance turns into a restart request, only while the question
    // is open. Any answer but yes leaves 2 and ends the step; yes puts back 0 and the installation
    // goes on.
    if (PathExists(RebootRequiredFile())) {
        c.m_Result = 3;
        if (Message(38, MB_YESNO | MB_ICONEXCLAMATION, nullptr) != IDYES) {
            c.m_Result = 2;
            return false;
        }
        c.m_Result = 0;
    }
    if (!step.CanContinue())
        return false;
    ClearFileList();
    const std::string& list = c.m_ListFile;
    std::vector<std::string> sections;
    // Keys are numbered from 0 without gaps, because the first missing or empty one ends the list.
    // With Dir0, Dir1 and Dir3, only the first two are read. The File keys of a section below
    // follow the same rule.
    for (int i = 0;; ++i) {
        std::string s = IniString("Setup", "Dir" + std::to_string(i), list);
        if (s.empty())
            break;
        sections.push_back(s);
    }
    if (sections.empty()) {
        Message(39, MB_ICONEXCLAMATION, page->Window(), {list, "[Setup] - Dir"});
        return false;
    }
    // Ends as the target of the last section that applies and has a path. The space check below
    // measures that one folder's disk for the sum of all files.
    std::string lastTarget;
    for (const auto& s : sections) {
        if (!SectionApplies(s))
            continue;
        std::string target = ExpandPathMacros(IniString(s, "Path", list));
        int flags = IniInt(s, "Flags", 0, list);
        if (target.empty())
            continue;
        lastTarget = target;
        // A section's name is also its folder on the medium, so it must pass the same test as a
        // file name before any source path is built from it.
        if (IsUnsafeRelative(s)) {
            LogRefusal(list + " [" + s + "]");
            continue;
        }
        std::vector<std::string> files;
        for (int i = 0;; ++i) {
            std::string f = IniString(s, "File" + std::to_string(i), list);
            if (f.empty())
                break;
            files.push_back(f);
        }
        // An entry for the section's own folder. It is given no target, so CopyToTemp makes the
        // folder in the staging copy while InstallFiles passes over it. When the folder is not
        // found, the whole section is left out.
        auto self = std::make_unique<CSetupFile>();
        if (!self->FindSource("", "", s))
            continue;
        self->m_Flags = flags;
        m_Files.push_back(std::move(self));
        // A section without File keys means its whole folder, subfolders included; one with File
        // keys installs just the files named.
        if (files.empty()) {
            AddFolderToList(s, "", target, flags);
            continue;
        }
        for (const auto& f : files) {
            // A name that leaves its section's folder installs nothing.
            if (IsUnsafeRelative(f)) {
                LogRefusal(list + " [" + s + "] " + f);
                continue;
            }
            auto e = std::make_unique<CSetupFile>();
            e->m_TargetFolder = target;
            if (e->FindSource(s, "", plat::ToSlashes(f))) {
                e->m_Flags = flags;
                m_Files.push_back(std::move(e));
            }
        }
    }
    if (m_Files.empty()) {
        Message(39, MB_ICONEXCLAMATION, page->Window(), {list, "Files"});
        return false;
    }
    // Whole sizes: a file of 4 GB or more is no smaller for the disk. The
    // installed copy needs its room, and the staging copy too while both
    // exist when it lies on the same disk.
    std::uint64_t bytes = 0;
    for (const auto& f : m_Files)
        if (!f->IsFolder())
            bytes += f->m_FullSize;
    if (SameDisk(lastTarget, TempFolder()))
        bytes *= 2;
    // Rounds up to whole megabytes: 1 byte needs 1, 1048576 bytes need 1, and 1048577 need 2.
    // Rounding down would let a disk pass that is short by less than a megabyte.
    const long long needed = static_cast<long long>((bytes + (1u << 20) - 1) >> 20);
    const long long free = GetFreeSpaceMB(lastTarget);
    // Too little space is a question and not a refusal: yes goes on. The message appears only when
    // free is below needed, because && stops before it otherwise.
    if (free < needed && Message(46, MB_YESNO | MB_ICONEXCLAMATION, page->Window(),
                                 {lastTarget, std::to_string(free), std::to_string(needed)}) != IDYES)
        return false;
    if (!step.CanContinue())
        return false;
    c.EnsureRootPath();
    // The mark, the logs and their old copies are named by plain appending below, so the folder
    // must end in "/".
    if (c.m_InstallationFolder.empty() || c.m_InstallationFolder.back() != '/')
        c.m_InstallationFolder += '/';
    const std::string kept = c.GetKeptFilesFolder();
    int err = 0;
    // Files kept from an earlier installation go back in first, and their folder is deleted only
    // after the whole copy succeeded; a failed copy leaves them where they were. CopyTree reports
    // only true or false, so an errno of 0 is replaced by EIO, as 0 would read as success below.
    if (PathExists(kept)) {
        if (CopyTree(kept, c.m_InstallationFolder))
            DeleteTree(kept);
        else
            err = errno ? errno : EIO;
    } else {
        // A first installation that never completed is nobody's: the retry
        // starts afresh instead of keeping its files as the shop's.
        const std::string mark = c.m_InstallationFolder + kIncompleteMark;
        if (IsFile(mark))
            DeleteTree(c.m_InstallationFolder);
        // Must be asked after a marked folder was deleted and before the folder is created. Only a
        // folder this run creates gets the mark, so one that was already there is not deleted by a
        // later retry. CompleteSetup takes the mark away at its end.
        const bool fresh = !PathExists(c.m_InstallationFolder);
        err = CreateFolderPath(c.m_InstallationFolder);
        if (!err && fresh)
            std::ofstream(mark).put('\n');
    }
    if (err) {
        Message(40, MB_ICONEXCLAMATION, page->Window(), {c.m_InstallationFolder, FormatSystemError(err)});
        return false;
    }
    c.m_InstallLog = c.m_InstallationFolder + "Setup.log";
    c.m_RegistrationLog = c.m_InstallationFolder + "Setupreg.log";
    // Keeps one generation: each log is copied over its ".old" and removed only when that copy
    // succeeded. This has to come before the first WriteLog of the run, and RegisterComponents
    // later reads every line of the registration log as a file to register, so lines of an earlier
    // run must not stay in it.
    for (auto [log, old] : {std::pair{c.m_RegistrationLog, c.m_InstallationFolder + "Setupreg.old"},
                            std::pair{c.m_InstallLog, c.m_InstallationFolder + "Setup.old"}})
        if (IsFile(log) && CopyFileKeep(log, old) == 0)
            ::unlink(log.c_str());
    // Made empty now, so a continuation finds it even when nothing registers.
    std::ofstream(c.m_RegistrationLog, std::ios::app);
    char stamp[64];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &tm);
    WriteLog(LOG_SETUP, stamp);
    WriteLog(LOG_SETUP, c.m_CurrentSourceFolder);
    WriteLog(LOG_SETUP, c.m_InstallationFolder);
    // These errors were noted before the log had a path, so they are written now. Clearing the
    // list keeps them from being logged twice.
    for (const auto& e : m_PendingErrors)
        WriteLog(LOG_FILE | LOG_ERROR, e);
    m_PendingErrors.clear();
    return step.CanContinue();
}

// Adds everything below one folder of a section and returns the number of entries added, folders
// included. Each folder is listed before its contents, so the steps that walk m_Files create it
// before they copy into it. An unreadable folder adds nothing and gives 0.
int CSetupApp::AddFolderToList(const std::string& section, const std::string& sub, const std::string& target, int flags)
{
    std::string folder = m_Config.m_CurrentSourceFolder + WithSlash(section) + (sub.empty() ? "" : WithSlash(sub));
    int count = 0;
    for (const auto& n : FolderNames(folder)) {
        auto e = std::make_unique<CSetupFile>();
        e->m_TargetFolder = target;
        if (!e->FindSource(section, sub, n))
            continue;
        e->m_Flags = flags;
        // Asked before the entry is moved into m_Files, since e is empty after that.
        const bool folderEntry = e->IsFolder();
        m_Files.push_back(std::move(e));
        ++count;
        // sub grows by one name at each level and has no slash at its end: "" becomes "B", then
        // "B/C". The section and the target pass down unchanged.
        if (folderEntry)
            count += AddFolderToList(section, sub.empty() ? n : WithSlash(sub) + n, target, flags);
    }
    return count;
}

// Copies all of m_Files into a new private folder and then makes that folder the source, so that
// InstallFiles, or a continuation after a restart, no longer needs the medium. A failed entry or a
// stop removes the staging folder before the step returns false.
bool CSetupApp::CopyToTemp(CStepContext& step)
{
    ISetupPage* page = step.Begin({.upper = int(m_Files.size())});
    if (!page)
        return false;
    CSetupConfig& c = m_Config;
    const std::string temp = TempFolder();
    if (!PathExists(temp))
        return Fail(40, LOG_DIR, page->Window(), {"TMPDIR", FormatSystemError(ENOENT)});
    RemoveLeftStaging(temp);
    // mkdtemp fills in the six X in place and needs them at the very end, so the slash is added
    // only afterwards. "ovs" and six characters make the nine-character name RemoveLeftStaging
    // looks for; the two must change together.
    std::string staging = temp + "ovsXXXXXX";
    if (!::mkdtemp(staging.data()))
        return Fail(40, LOG_DIR, page->Window(), {staging, FormatSystemError(errno)});
    staging = WithSlash(staging);
    // Marked at once, so that every way out can remove it, and held while
    // this run lives.
    LockStaging(staging);
    // The callers have already turned errno into text when they build args, so deleting the
    // staging folder first cannot change the error that is shown.
    auto failStaged = [&](int n, unsigned kind, const std::vector<std::string>& args) {
        DeleteTree(staging);
        return Fail(n, kind, page->Window(), args);
    };
    size_t done = 0;
    for (size_t i = 0; i < m_Files.size(); ++i) {
        const CSetupFile& e = *m_Files[i];
        const std::string src = c.m_CurrentSourceFolder + e.m_RelativeFolder + e.m_Name;
        const std::string staged = staging + e.m_RelativeFolder + e.m_Name;
        page->SetStatus(CompactPathText(src, 64));
        page->SetPos(int(i));
        if (e.IsFolder()) {
            if (int err = CreateFolderPath(staged))
                return failStaged(40, LOG_DIR, {staged, FormatSystemError(err)});
        } else {
            if (int err = CopyFileKeep(src, staged, false))
                return failStaged(42, LOG_FILE, {src, staged, FormatSystemError(err)});
            struct stat a, b;
            if (::lstat(src.c_str(), &a) != 0 || ::lstat(staged.c_str(), &b) != 0 || a.st_size != b.st_size)
                return failStaged(43, LOG_FILE, {src, std::to_string(a.st_size), staged, std::to_string(b.st_size)});
            // CopyFileKeep carries the medium's mode over, and files on a read-only medium would
            // stay read-only in the staging copy too.
            SetFileAttributeBits(staged, FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY);
        }
        ++done;
        if (!step.CanContinue())
            break;
    }
    // Fewer entries done than listed means the run was stopped. A stop noticed after the last
    // entry leaves both numbers equal, so the finished copy is used.
    if (done != m_Files.size()) {
        DeleteTree(staging);
        return false;
    }
    // A continuation is started from the staging folder, so the program, the list and the
    // description must be there beside the files. The three settings change together, only after
    // all three copies succeeded; otherwise the list could be read from one place and the files
    // from another.
    const std::string prog = staging + NamePart(m_ProgramPath);
    const std::string list = staging + NamePart(c.m_ListFile);
    const std::string desc = staging + NamePart(c.m_DescriptionFile);
    if (!m_ProgramPath.empty() && CopyFileKeep(m_ProgramPath, prog) == 0 && CopyFileKeep(c.m_ListFile, list) == 0 &&
        CopyFileKeep(c.m_DescriptionFile, desc) == 0) {
        c.m_ListFile = list;
        c.m_DescriptionFile = desc;
        c.m_CurrentSourceFolder = staging;
    } else {
        DeleteTree(staging); // step 3 installs from the medium itself
    }
    return true;
}

// Creates or opens the mark and holds an exclusive lock on it through m_StagingLock. The lock
// lasts until the descriptor is closed, which the system also does when the process ends in any
// way, so a crashed run does not keep its folder locked. A folder locked earlier is let go first.
// O_CLOEXEC keeps started programs from inheriting the lock and holding it longer than this run.
void CSetupApp::LockStaging(const std::string& staging)
{
    if (m_StagingLock >= 0)
        ::close(m_StagingLock);
    m_StagingLock = ::open((staging + "Delete.me").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_StagingLock >= 0)
        ::flock(m_StagingLock, LOCK_EX | LOCK_NB);
}

// Deletes staging folders whose run is over. A folder must pass every test: the name pattern, a
// real folder and not a link, our own user id, a readable mark, and a lock that can be had at
// once.
void CSetupApp::RemoveLeftStaging(const std::string& temp)
{
    for (const auto& n : FolderNames(temp)) {
        if (n.size() != 9 || n.compare(0, 3, "ovs") != 0)
            continue;
        const std::string folder = temp + n;
        struct stat st;
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Ours, marked, and held by no run: its run ended without removing it.
        const int fd = ::open((folder + "/Delete.me").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // Without a mark it is not known to be a staging folder, so it is left alone.
        if (fd < 0)
            continue;
        // Getting the lock proves that no living run holds it; LOCK_NB makes a held one fail at
        // once instead of waiting for that run to end. The descriptor stays open until the tree is
        // gone, so the lock covers the deletion.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            DeleteTree(folder);
        ::close(fd);
    }
}

// Tells whether the medium holds every folder CheckSystem would install from and every file listed
// in [Contents]. Missing names are gathered first, so that one message shows them all. Sections
// that do not apply or have no path are not asked for.
bool CSetupApp::CheckMedium(void* owner)
{
    const CSetupConfig& c = m_Config;
    const std::string& list = c.m_ListFile;
    const std::string source = WithSlash(c.m_CurrentSourceFolder);
    std::string missing;
    // Names that would leave the medium are not looked up at all and so do not count as missing;
    // for sections, CheckSystem logs the refusal itself.
    auto need = [&](const std::string& relative) {
        const std::string rel = plat::ToSlashes(relative);
        if (!IsUnsafeRelative(rel) && !PathExists(plat::FindPath(source + rel)))
            missing += rel + "\n";
    };
    for (int i = 0;; ++i) {
        const std::string s = IniString("Setup", "Dir" + std::to_string(i), list);
        if (s.empty())
            break;
        if (SectionApplies(s) && !ExpandPathMacros(IniString(s, "Path", list)).empty())
            need(s);
    }
    for (int i = 0;; ++i) {
        const std::string f = IniString("Contents", "File" + std::to_string(i), list);
        if (f.empty())
            break;
        need(f);
    }
    if (missing.empty())
        return true;
    const std::vector<std::string> args{WithoutSlash(source), missing};
    std::fprintf(stderr, "setup: %s\n", FormatText(LoadLangString(IDS_MEDIUM_INCOMPLETE), args).c_str());
    Message(IDS_MEDIUM_INCOMPLETE, MB_ICONEXCLAMATION, owner, args);
    return false;
}

// The constant false makes InstallFiles treat a busy or forbidden target like any other copy
// error: it ends with message 45 and not with a restart.
bool CSetupApp::ReplaceAtRestart(const std::string&, const std::string&)
{
    // Targets are replaced by rename, which a running program never blocks.
    return false;
}

// Points the entry at the folder of the suite's own program instead of a system folder and puts an
// empty ".local" file beside that program. With Executable "BIN/Prog.exe", the file goes to "BIN/"
// in the installation folder and the marker is "BIN/Prog.exe.local". The entry itself is changed,
// so the caller must build its target again.
bool CSetupApp::RedirectProtectedFile(CSetupFile& entry)
{
    CSetupConfig& c = m_Config;
    const std::string exe = plat::ToSlashes(IniString("Setup", "Executable", c.m_ListFile));
    if (exe.empty() || IsUnsafeRelative(exe)) {
        return Fail(39, LOG_SETTING, nullptr, {c.m_ListFile, "[Setup] - Executable"});
    }
    entry.m_TargetFolder = WithSlash(c.m_InstallationFolder + FolderPart(exe));
    entry.m_Flags &= ~(FLAG_SKIP_EQUAL | FLAG_REGISTER);
    const std::string local = entry.m_TargetFolder + NamePart(exe) + ".local";
    // An earlier redirected file, or an earlier installation, has already made the marker and with
    // it the folder.
    if (PathExists(local))
        return true;
    if (int err = CreateFolderPath(entry.m_TargetFolder)) {
        return Fail(40, LOG_DIR, nullptr, {entry.m_TargetFolder, FormatSystemError(err)});
    }
    std::ofstream f(local);
    if (!f) {
        const int err = errno;
        return Fail(41, LOG_FILE, nullptr, {local, FormatSystemError(err)});
    }
    WriteLog(LOG_FILE, local, 0, std::string("done"));
    return true;
}

// Decides for each entry whether the medium's copy replaces what is there, copies it, and records
// the outcome in the log, in m_Installed and in the new manifest. The first error ends the step;
// files already copied stay, and the manifest is then not saved.
bool CSetupApp::InstallFiles(CStepContext& step)
{
    ISetupPage* page = step.Begin({.upper = int(m_Files.size())});
    if (!page)
        return false;
    CSetupConfig& c = m_Config;
    // The shop's settings and databases stay as the shop left them, however
    // new the medium's copies are.
    const std::string inst = WithSlash(c.m_InstallationFolder);
    const std::vector<std::string> keep = KeptPatterns(inst);
    // What the earlier installation installed (carried over with its kept
    // files), and what this one installs, for the next upgrade.
    CInstallManifest previous, installed;
    // Must be read before the loop and long before Save at the end, which writes the new list into
    // the same folder.
    previous.Load(inst);
    // Files the program takes in once and then removes (the demo's
    // measurements to import) go only into a new installation: over the
    // shop's files every upgrade would import them again.
    const std::vector<std::string> newOnly = IniSectionLines("NewOnly", 16384, c.m_DescriptionFile);
    // Without an earlier manifest, an existing file that matches a kept pattern also proves an
    // earlier installation. This is settled before the copy loop, which creates such files itself
    // and would make a new installation look like an upgrade.
    bool upgrade = previous.Loaded();
    for (const auto& f : m_Files) {
        if (upgrade || f->m_TargetFolder.empty() || f->IsFolder())
            continue;
        const std::string t = plat::FindPath(f->m_TargetFolder + f->m_Name);
        // Patterns are matched against the path below the installation folder: "/opt/t/DATI/a"
        // with inst "/opt/t/" gives "DATI/a". The slash at the end of inst keeps "/opt/t2/a" from
        // passing as a file inside it.
        upgrade = t.compare(0, inst.size(), inst) == 0 && IsKeptFile(keep, t.substr(inst.size())) &&
                  ::access(t.c_str(), F_OK) == 0;
    }
    // The umask can be read only by setting another one, so the old value is put back at once.
    // InstalledFileMode needs it for every copy.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    size_t done = 0;
    for (size_t i = 0; i < m_Files.size(); ++i) {
        CSetupFile& e = *m_Files[i];
        if (!e.m_TargetFolder.empty()) {
            const std::string src = c.m_CurrentSourceFolder + e.m_RelativeFolder + e.m_Name;
            // An existing file of another case is the one updated, never doubled.
            std::string target = plat::FindPath(e.m_TargetFolder + e.m_Name);
            page->SetStatus(CompactPathText(target, 64));
            page->SetPos(int(i));
            struct stat ss;
            if (::lstat(src.c_str(), &ss) != 0)
                return Fail(44, LOG_FILE, page->Window(), {src});
            if (e.IsFolder()) {
                if (int err = CreateFolderPath(target))
                    return Fail(40, LOG_DIR, page->Window(), {target, FormatSystemError(err)});
                WriteLog(LOG_DIR, target, e.m_Flags);
            } else {
                // The words describe the medium's copy. CompareFileVersions(src, target) is
                // positive when the installed file is newer, hence "Older: skipped". They are more
                // than log text: the code below compares them to tell kept and left-out files from
                // installed ones.
                std::string decision;
                struct stat ts;
                bool copy = true;
                if (::lstat(target.c_str(), &ts) != 0) {
                    if (upgrade && target.compare(0, inst.size(), inst) == 0 &&
                        IsKeptFile(newOnly, target.substr(inst.size()))) {
                        // A missing file of this kind in an upgrade was most likely taken in
                        // already, so it is neither copied, nor counted as installed, nor put into
                        // the manifest.
                        decision = "Not new: skipped", copy = false;
                    } else {
                        if (int err = CreateFolderPath(FolderPart(target)))
                            return Fail(40, LOG_DIR, page->Window(), {FolderPart(target), FormatSystemError(err)});
                        decision = "New: copied";
                    }
                } else {
                    SetFileAttributeBits(target, 0, FILE_ATTRIBUTE_READONLY);
                    // The order of the tests matters. An empty file is replaced even where a kept
                    // pattern names it, since it holds nothing to lose; a shop's file is kept
                    // before versions are looked at, so a newer medium cannot replace it.
                    if (ts.st_size == 0)
                        decision = "New: copied";
                    else if (target.compare(0, inst.size(), inst) == 0 &&
                             IsShopsFile(previous, keep, target, target.substr(inst.size()))) {
                        decision = "Kept: skipped", copy = false;
                        // The shop's file stays as it is, but open to nobody else.
                        const mode_t narrow =
                            (ts.st_mode & 07755) & (KindOfFile(target) == FileKind::Private ? 0700 : 07777);
                        // A mode of 0666 becomes 0644, or 0600 for a file holding a password hash.
                        // chmod is called only when a bit really goes.
                        if (narrow != (ts.st_mode & 07777))
                            ::chmod(target.c_str(), narrow);
                    } else if (int cmp = CompareFileVersions(src, target); cmp > 0)
                        decision = "Older: skipped", copy = false;
                    else if (cmp < 0)
                        decision = "Newer: copied";
                    else if (e.m_Flags & FLAG_SKIP_EQUAL)
                        decision = "Equal: skipped", copy = false;
                    else
                        decision = "Equal: copied";
                }
                // One that may hold a password is its owner's alone, whether
                // it was skipped or is copied.
                struct stat now {};
                // Also catches files skipped as older or equal, which the narrowing of kept files
                // above does not reach: 0640 becomes 0600.
                if (!copy && ::stat(target.c_str(), &now) == 0 && (now.st_mode & 077) &&
                    KindOfFile(target) == FileKind::Private)
                    ::chmod(target.c_str(), now.st_mode & 07700);
                if (copy) {
                    // Only a file about to be copied is redirected; one skipped by its version
                    // leaves the system folder's file in use. The decision was made against that
                    // system file, while the copy goes to the new target.
                    if (IsProtectedSystemFile(target) && RedirectProtectedFile(e)) {
                        target = e.m_TargetFolder + e.m_Name;
                        decision += " (protected)";
                    }
                    // The mode is the copy's from its first byte: a password hash is never
                    // readable by others, not even for a moment.
                    int err = CopyFileKeep(src, target, true, int(InstalledFileMode(KindOfFile(src), mask)));
                    if (err == 0) {
                        // Asked only after the copy succeeded, so a failed one does not request a
                        // restart.
                        if (e.m_Flags & FLAG_REBOOT) {
                            c.m_Result = 3;
                            decision += " (reboot)";
                        }
                    } else if ((err == EBUSY || err == EACCES || err == ETXTBSY) && ReplaceAtRestart(src, target)) {
                        c.m_Result = 3;
                        decision += " (reboot)";
                    } else {
                        return Fail(45, LOG_FILE, page->Window(), {src, target, FormatSystemError(err)});
                    }
                }
                // The target written here is what RegisterComponents reads back after a restart,
                // when m_Installed is empty. It must be the final path, after any redirection.
                WriteLog(LOG_FILE, target, e.m_Flags, decision);
                // A file left out of m_Installed is not checked by CheckInstalledPrograms, and
                // RegisterComponents refuses to load it in the same run.
                if (decision != "Kept: skipped" && decision != "Not new: skipped")
                    m_Installed.insert(target); // installed by this run, copied or found equal
                // A kept file is listed with the medium's copy, so that it stays
                // the shop's changed file at the next upgrade too.
                if (decision != "Not new: skipped" && target.compare(0, inst.size(), inst) == 0)
                    installed.Set(target.substr(inst.size()),
                                  CInstallManifest::HashFile(decision == "Kept: skipped" ? src : target));
            }
        }
        // Entries without a target count as well, or the total could not reach the size of m_Files
        // and a full run would look stopped.
        ++done;
        if (!step.CanContinue())
            break;
    }
    if (done != m_Files.size())
        return false;
    // Without the list the next upgrade keeps what [Files] names, as before
    // it: worth a line in the log, not a failed installation.
    if (!installed.Save(inst))
        WriteLog(LOG_FILE | LOG_ERROR, inst + CInstallManifest::kFileName);
    return CheckInstalledPrograms(page->Window());
}

// Looks at what this run installed and separates two problems: a program that may not be executed
// here fails the step, while missing libraries are only reported. Data and private files have
// nothing to run.
bool CSetupApp::CheckInstalledPrograms(void* owner)
{
    CSetupConfig& c = m_Config;
    std::string cannotRun, missing;
    for (const auto& f : m_Installed) {
        const FileKind kind = KindOfFile(f);
        if (kind == FileKind::Data || kind == FileKind::Private)
            continue;
        // A library is loaded, not run; a program must be runnable from
        // where it was installed (a folder mounted noexec is not).
        const bool library = NamePart(f).find(".so") != std::string::npos;
        // Any name containing ".so" counts as a library, so "libx.so.2" does too and needs no
        // execute permission.
        if (!library && ::access(f.c_str(), X_OK) != 0)
            cannotRun += f + "\n";
        // Only ELF files have libraries for the loader to find; a script has none of its own. A
        // library that several programs lack is listed once.
        if (kind == FileKind::Elf)
            for (const auto& l : MissingLibraries(f))
                if (missing.find(l + "\n") == std::string::npos)
                    missing += l + "\n";
    }
    if (!cannotRun.empty()) {
        return Fail(IDS_CANNOT_RUN, LOG_FILE, owner, {cannotRun});
    }
    if (!missing.empty()) {
        // The installation stands; the programs start once the packages are in.
        const std::string packages = IniString("Runtime", "Packages", c.m_DescriptionFile);
        // The result of Fail is dropped on purpose: the user sees the message with the packages to
        // install, and the step still succeeds.
        Fail(IDS_MISSING_LIBRARIES, LOG_FILE, owner, {missing, packages});
    }
    return true;
}

// Registers the files named in the registration log, one path a line. A refused or failed file is
// logged and the loop goes on, so the step returns false only when it cannot begin or is stopped.
bool CSetupApp::RegisterComponents(CStepContext& step)
{
    CSetupConfig& c = m_Config;
    std::vector<std::string> lines;
    {
        std::ifstream f(c.m_RegistrationLog);
        std::string l;
        while (std::getline(f, l)) {
            while (!l.empty() && (l.back() == '\r' || l.back() == '\n'))
                l.pop_back();
            if (!l.empty())
                lines.push_back(l);
        }
    }
    // After a restart, what step 3 installed is what its FILE lines say.
    std::set<std::string> installed = m_Installed;
    // A continuation is a new process, so the set InstallFiles filled is gone and is rebuilt from
    // the log.
    if (installed.empty()) {
        std::ifstream f(c.m_InstallLog);
        std::string l;
        while (std::getline(f, l)) {
            // The path lies between the first and second tab. In "FILE", tab, "/opt/x/a.so", tab,
            // the path starts at 5 and the second tab is at 16, so 11 characters are taken. Lines
            // marked ERROR name files that were not installed, and a line without a second tab is
            // passed over.
            if (l.rfind("FILE\t", 0) != 0 || l.find("\tERROR\t") != std::string::npos)
                continue;
            auto a = l.find('\t', 5);
            if (a != std::string::npos)
                installed.insert(l.substr(5, a - 5));
        }
    }
    ISetupPage* page = step.Begin({.upper = int(lines.size())});
    if (!page)
        return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        page->SetStatus(CompactPathText(lines[i], 64));
        page->SetPos(int(i));
        int code = 0;
        bool ok = false;
        // Registering a library runs code from it, so a line in the log is not enough: the path
        // must be in the installed set and also inside the installation folder. Either test alone
        // would admit a file the other refuses.
        if (!installed.count(lines[i]) || !plat::IsInsideFolder(lines[i], c.m_InstallationFolder))
            code = EPERM; // nothing but what this installation put in its folder is loaded
        else
            ok = RegisterServerFile(lines[i], code);
        WriteLog(LOG_SERVER, lines[i], ok ? 1 : 0, code);
        if (!step.CanContinue())
            return false;
    }
    return true;
}

// Makes the menu and desktop entries, writes the settings the programs read, and clears up. Once
// begun it returns true: an entry that cannot be made is left out and a setting that cannot be
// written is reported, but neither undoes an installation whose files are in place.
bool CSetupApp::CompleteSetup(CStepContext& step)
{
    ISetupPage* page = step.Begin({.upper = 8, .pos = 1, .status = false});
    if (!page)
        return false;
    CSetupConfig& c = m_Config;
    const bool common = IsAdminByMembership();
    const std::string programs = GetSpecialFolder(common ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS);
    const std::string desktop = common ? std::string() : GetSpecialFolder(CSIDL_DESKTOPDIRECTORY);
    page->OffsetPos(1);
    const std::string app = c.m_Application;
    const std::string inst = WithSlash(c.m_InstallationFolder);
    if (!programs.empty()) {
        std::string groupName = WithoutSlash(plat::ToSlashes(FormatLangString(29, c.m_Company.c_str())));
        // The name becomes a single folder, part of a file name and the prefix of the entry ids,
        // so one that holds a "/" or would leave the programs folder is replaced as a whole.
        if (IsUnsafeRelative(groupName) || groupName.find('/') != std::string::npos)
            groupName = "Olvaro";
        const std::string group = programs + groupName + "/";
        if (!PathExists(group)) {
            int err = CreateFolderPath(group);
            WriteLog(LOG_GROUP, group, err);
        }
        // Pairs of text numbers: the first gives the entry's name, the second the file it starts.
        // The desktop entry further down uses the first pair again.
        const struct {
            int link, target;
        } links[] = {{31, 30}, {33, 32}, {35, 34}};
        std::vector<std::string> made;
        for (const auto& l : links) {
            const std::string link = group + LinkName(FormatLangString(l.link, app.c_str()));
            if (CreateShortcut(link, TargetPath(inst, FormatLangString(l.target, app.c_str())))) {
                WriteLog(LOG_LINK, link);
                // In a desktop file id the "/" of a subfolder becomes "-", so "Group/App.desktop"
                // is "Group-App.desktop". The menu file finds its entries by this id and not by
                // the path.
                made.push_back(groupName + "-" + NamePart(link)); // the entry's desktop file id
            }
        }
        // Without a single entry the submenu would be empty, so none is written.
        if (!made.empty())
            WriteGroupMenu(programs, groupName, made, common);
    }
    page->OffsetPos(1);
    if (!desktop.empty()) {
        const std::string link = desktop + LinkName(FormatLangString(31, app.c_str()));
        if (CreateShortcut(link, TargetPath(inst, FormatLangString(30, app.c_str()))))
            WriteLog(LOG_LINK, link);
    }
    page->OffsetPos(1);
    // The setting calls report only true or false. Each use therefore sets errno to 0 beforehand,
    // so that no older error is shown, and EIO stands in when the call left none.
    auto settingFailed = [&](const std::string& file) {
        const int err = errno ? errno : EIO;
        Fail(41, LOG_SETTING, page->Window(), {file, FormatSystemError(err)});
    };
    const unsigned langId = c.m_Language | 0x400u;
    if (!c.m_ProductKey.empty()) {
        errno = 0;
        if (RegWriteString(plat::reg::Root::LocalMachine, c.m_ProductKey, "Path", inst) &&
            RegWriteDword(plat::reg::Root::LocalMachine, c.m_ProductKey, "Lang", langId))
            WriteLog(LOG_REGKEY, c.m_ProductKey);
        else
            settingFailed("HKEY_LOCAL_MACHINE\\" + c.m_ProductKey);
    }
    page->OffsetPos(1);
    char hex[8];
    // The same language value goes into the registry as a number and into the INI file as at least
    // four hex digits: m_Language 0x10 gives 0x410 and the text "0410".
    std::snprintf(hex, sizeof hex, "%04X", langId);
    const std::string ini = plat::FindPath(inst + "Tessora.ini");
    errno = 0;
    if (!plat::ini::Set(ini, "Startup", "LanguageSetup", hex))
        settingFailed(ini);
    page->OffsetPos(1);
    const std::string calc = plat::FindPath(inst + "MCALC/");
    const std::string calcDir = WithSlash(calc);
    const std::string config = plat::FindPath(calcDir + "CONFIG.DAT");
    errno = 0;
    // The calls run in this order and stop at the first failure, so one message covers the folder
    // and both settings.
    if (CreateFolderPath(calcDir) != 0 || !plat::ini::Set(config, "MATCHCALC", "FILEDIR", calcDir + "DATI") ||
        !plat::ini::Set(config, "MATCHCALC", "KSDIR", calcDir + "COLORFILE"))
        settingFailed(config);
    page->OffsetPos(1);
    // Only a source folder carrying the mark LockStaging makes is deleted; when CopyToTemp fell
    // back to the medium, the source is the medium and stays. The incomplete mark goes after it,
    // so a run that ends before this point still has its mark for CheckSystem to find.
    if (IsFile(c.m_CurrentSourceFolder + "Delete.me"))
        DeleteTree(c.m_CurrentSourceFolder);
    ::unlink((inst + kIncompleteMark).c_str());
    RemoveOldBackups();
    page->OffsetPos(1);
    return true;
}
