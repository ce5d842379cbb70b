// The backup of earlier installations before an installation.
#include "setup/InstallManifest.h"
#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"
#include "setup/SetupTexts.h"

#include "platform/paths.h"
#include "platform/prompt.h"

#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

std::string Numbered(const std::string& base, int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%03d", n);
    return base + buf;
}

} // namespace

namespace {

std::vector<std::string> Segments(const std::string& path)
{
    std::vector<std::string> out;
    size_t start = 0;
    const std::string p = plat::ToSlashes(path);
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        if (end > start)
            out.push_back(p.substr(start, end - start));
        start = end + 1;
    }
    // "*.*" took every name, with a dot or without.
    if (!out.empty() && out.back() == "*.*")
        out.back() = "*";
    return out;
}

bool NameMatches(const std::string& mask, const std::string& name)
{
    return !name.empty() && name[0] != '.' && ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool MatchFrom(const std::vector<std::string>& p, size_t pi, const std::vector<std::string>& r, size_t ri)
{
    if (pi == p.size())
        return ri == r.size();
    if (p[pi] == "**")
        return MatchFrom(p, pi + 1, r, ri) || (ri + 1 < r.size() && MatchFrom(p, pi, r, ri + 1));
    if (ri == r.size() || !NameMatches(p[pi], r[ri]))
        return false;
    if (pi + 1 == p.size()) {
        // A folder that matches the last mask is kept with what matches it below.
        for (size_t i = ri + 1; i < r.size(); ++i)
            if (!NameMatches(p[pi], r[i]))
                return false;
        return true;
    }
    return MatchFrom(p, pi + 1, r, ri + 1);
}

// Copies what matches p[pi..] under from/ into to/.
int CopyMatching(const std::vector<std::string>& p, size_t pi, const std::string& from, const std::string& to)
{
    int count = 0;
    const bool last = pi + 1 == p.size();
    for (const auto& n : FolderNames(from)) {
        struct stat st;
        if (::lstat((from + n).c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        const bool dir = S_ISDIR(st.st_mode);
        if (p[pi] == "**") {
            if (dir)
                count += CopyMatching(p, pi, from + n + "/", to + n + "/");
            continue;
        }
        if (!NameMatches(p[pi], n))
            continue;
        if (dir) {
            count += CopyMatching(p, last ? pi : pi + 1, from + n + "/", to + n + "/");
            continue;
        }
        if (!last)
            continue;
        if (CreateFolderPath(to) != 0)
            continue;
        if (!PathExists(to + n) || CompareFileVersions(from + n, to + n) >= 0) {
            if (CopyFileKeep(from + n, to + n) == 0) {
                SetFileAttributeBits(to + n, 0, FILE_ATTRIBUTE_READONLY);
                ++count;
            }
        }
    }
    if (p[pi] == "**" && pi + 1 < p.size())
        count += CopyMatching(p, pi + 1, from, to);
    return count;
}

} // namespace

bool MatchesKeptPattern(const std::string& pattern, const std::string& relative)
{
    const std::vector<std::string> p = Segments(pattern), r = Segments(relative);
    return !p.empty() && MatchFrom(p, 0, r, 0);
}

bool IsKeptFile(const std::vector<std::string>& patterns, const std::string& relative)
{
    for (const auto& p : patterns)
        if (!IsUnsafeRelative(p) && MatchesKeptPattern(p, relative))
            return true;
    return false;
}

int CopyKeptFiles(const std::string& pattern, const std::string& source, const std::string& kept)
{
    const std::vector<std::string> p = Segments(pattern);
    if (p.empty())
        return 0;
    return CopyMatching(p, 0, WithSlash(source), WithSlash(kept));
}

bool CopyFolderForBackup(CStepContext& step, const std::string& source, const std::string& target,
                         BackupFailure* failure)
{
    const std::string s = WithSlash(source), t = WithSlash(target);
    CreateFolderPath(t);
    std::vector<std::string> names = FolderNames(s);
    if (names.empty())
        return false;
    for (const auto& n : names) {
        struct stat st;
        if (::lstat((s + n).c_str(), &st) != 0) {
            if (failure)
                *failure = {s + n, t + n, errno};
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!CopyFolderForBackup(step, s + n, t + n, failure) && !FolderNames(s + n).empty())
                return false;
            continue;
        }
        SetFileAttributeBits(t + n, 0, FILE_ATTRIBUTE_READONLY);
        if (int err = CopyFileKeep(s + n, t + n)) {
            if (failure)
                *failure = {s + n, t + n, err};
            return false;
        }
        if (step.Page())
            step.Page()->OffsetPos(1);
        if (!step.CanContinue())
            return false;
    }
    return true;
}

namespace {

// Bytes of the files under a folder that `take` accepts by their path
// relative to it: a copy writes every byte, sparse or not.
std::uint64_t TreeBytes(const std::string& folder, const std::string& relative,
                        const std::function<bool(const std::string&)>& take)
{
    std::uint64_t bytes = 0;
    for (const auto& n : FolderNames(WithSlash(folder))) {
        struct stat st;
        const std::string path = WithSlash(folder) + n;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            bytes += TreeBytes(path, relative + n + "/", take);
        else if (S_ISREG(st.st_mode) && take(relative + n))
            bytes += std::uint64_t(st.st_size);
    }
    return bytes;
}

std::uint64_t DeviceOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_dev) : 0;
}

} // namespace

std::vector<std::string> CSetupApp::KeptPatterns(const std::string& installation) const
{
    std::vector<std::string> patterns = IniSectionLines("Files", 16384, m_Config.m_DescriptionFile);
    const std::string inst = WithSlash(installation);
    // The program reads its dispense log from TESSORA.CFG [Options] Log; a
    // relative name is taken from the work folder, the installation.
    std::string log = IniString("Options", "Log", plat::FindPath(inst + "TESSORA.CFG"));
    if (log.empty())
        return patterns;
    log = MapSetupPath(log);
    if (log.front() != '/')
        log = inst + log;
    if (log.size() > inst.size() && log.compare(0, inst.size(), inst) == 0 && plat::IsInsideFolder(log, inst)) {
        // As a pattern: the name itself, its wildcard characters escaped.
        std::string relative;
        for (char ch : log.substr(inst.size()))
            relative += std::strchr("*?[]", ch) ? std::string("[") + ch + "]" : std::string(1, ch);
        patterns.push_back(relative);
    }
    return patterns;
}

bool IsSetupsOwnFile(const std::string& relative)
{
    static const char* const own[] = {"Setup.log",
                                      "Setup.old",
                                      "Setupreg.log",
                                      "Setupreg.old",
                                      "SetupCfg.bin",
                                      kIncompleteMark,
                                      CInstallManifest::kFileName};
    for (const char* n : own)
        if (strcasecmp(relative.c_str(), n) == 0)
            return true;
    return false;
}

bool IsShopsFile(const CInstallManifest& manifest, const std::vector<std::string>& patterns, const std::string& path,
                 const std::string& relative)
{
    if (IsSetupsOwnFile(relative))
        return false;
    // An installation without the list (an older setup made it): what
    // [Files] names is the shop's, whatever it holds.
    if (!manifest.Loaded())
        return IsKeptFile(patterns, relative);
    // Programs and libraries are the product's.
    const FileKind kind = KindOfFile(path);
    if (kind == FileKind::Elf || kind == FileKind::Script)
        return false;
    // Made here (a database, a log, an archive of the data update), or
    // changed since it was installed.
    const std::string* installed = manifest.Find(relative);
    return !installed || CInstallManifest::HashFile(path) != *installed;
}

namespace {

// The shop's files under an installation, by their paths relative to it.
void CollectShopsFiles(const CInstallManifest& manifest, const std::vector<std::string>& patterns,
                       const std::string& root, const std::string& relative, std::vector<std::string>& out)
{
    for (const auto& n : FolderNames(root + relative)) {
        if (n[0] == '.')
            continue;
        struct stat st;
        const std::string rel = relative + n;
        if (::lstat((root + rel).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            CollectShopsFiles(manifest, patterns, root, rel + "/", out);
        else if (S_ISREG(st.st_mode) && IsShopsFile(manifest, patterns, root + rel, rel))
            out.push_back(rel);
    }
}

std::uint64_t FileBytes(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

} // namespace

bool CSetupApp::BackupInstallations(CStepContext& step)
{
    ISetupPage* page = step.Begin({.pos = 0});
    if (!page)
        return false;
    // A medium that lacks a file of its own would replace a working
    // installation by one that cannot start: nothing is moved for it.
    if (!CheckMedium(page->Window()))
        return false;
    CSetupConfig& c = m_Config;
    c.m_PreviousInstallation = WithoutSlash(c.m_PreviousInstallation);
    c.m_RootPath = WithSlash(c.m_RootPath);
    c.EnsureRootPath();
    const std::string& prev = c.m_PreviousInstallation;
    const auto slash = prev.rfind('/');
    if (slash == std::string::npos || slash + 1 == prev.size()) {
        Message(14, MB_ICONEXCLAMATION, page->Window(), {prev});
        return false;
    }
    const std::string parent = prev.substr(0, slash + 1), name = prev.substr(slash + 1);
    const std::vector<std::string> lines = KeptPatterns(prev);
    for (const auto& l : lines)
        if (IsUnsafeRelative(l)) // patterns stay inside the installation and the kept-files folder
            LogRefusal(c.m_DescriptionFile + " [Files] " + l);
    // What the shop made or changed since it was installed, by the list of
    // what was installed; the list goes along, so that step 3 tells the
    // shop's files from the medium's the same way.
    CInstallManifest manifest;
    manifest.Load(WithSlash(prev));
    std::vector<std::string> shops;
    CollectShopsFiles(manifest, lines, WithSlash(prev), "", shops);
    if (manifest.Loaded())
        shops.push_back(CInstallManifest::kFileName);
    std::vector<std::string> folders;
    if (strcasecmp(parent.c_str(), c.m_RootPath.c_str()) != 0)
        for (int n = 0; n < 1000; ++n)
            if (PathExists(parent + Numbered(name, n)))
                folders.push_back(Numbered(name, n));
    folders.push_back(name);
    const std::string kept = c.GetKeptFilesFolder();
    if (PathExists(kept))
        DeleteTree(kept);
    // Room for the kept files and the copies, asked before anything is
    // written: a backup that fills the disk half way helps nobody. A folder
    // on the same disk is deleted once copied, so the largest one counts.
    {
        std::uint64_t needed = 0;
        for (const auto& r : shops)
            needed += FileBytes(WithSlash(prev) + r);
        std::uint64_t copies = 0;
        for (const auto& f : folders) {
            const std::uint64_t bytes = TreeBytes(parent + f, "", [](const std::string&) { return true; });
            copies = DeviceOf(parent + f) == DeviceOf(c.m_RootPath) ? std::max(copies, bytes) : copies + bytes;
        }
        needed += copies;
        const std::uint64_t mb = (needed + (1u << 20) - 1) >> 20;
        const long long free = GetFreeSpaceMB(c.m_RootPath);
        if (free < 0 || std::uint64_t(free) < mb) {
            const std::vector<std::string> args{WithoutSlash(c.m_RootPath), std::to_string(free), std::to_string(mb)};
            std::fprintf(stderr, "setup: %s\n", FormatText(LoadLangString(IDS_BACKUP_NO_SPACE), args).c_str());
            Message(IDS_BACKUP_NO_SPACE, MB_ICONEXCLAMATION, page->Window(), args);
            return false;
        }
    }
    CreateFolderPath(kept);
    // Whatever stops the backup from here takes its kept files along.
    auto failed = [&] {
        DeleteTree(kept);
        return false;
    };
    for (const auto& r : shops) {
        // A file of the shop's that cannot be carried over stops the backup:
        // the installation stays where it is, with it.
        const std::string from = WithSlash(prev) + r, to = WithSlash(kept) + r;
        int err = CreateFolderPath(FolderPart(to));
        if (!err)
            err = CopyFileKeep(from, to);
        if (err) {
            const std::vector<std::string> args{from, to, FormatSystemError(err)};
            std::fprintf(stderr, "setup: %s\n", FormatText(LoadLangString(42), args).c_str());
            Message(42, MB_ICONEXCLAMATION, page->Window(), args);
            return failed();
        }
        SetFileAttributeBits(to, 0, FILE_ATTRIBUTE_READONLY);
    }
    if (!step.CanContinue())
        return failed();
    long total = 0;
    for (const auto& f : folders)
        total += CountFiles(parent + f);
    page->SetRange(0, int(total));
    page->SetPos(0);
    if (!step.CanContinue())
        return failed();
    std::string last;
    for (const auto& f : folders) {
        int number = 0;
        for (int n = 999; n >= 0; --n)
            if (PathExists(c.m_RootPath + Numbered(name, n))) {
                number = n + 1;
                break;
            }
        if (number > 999) {
            Message(15, MB_ICONEXCLAMATION, page->Window());
            return failed();
        }
        const std::string src = parent + f, target = c.m_RootPath + Numbered(name, number);
        char status[8192];
        std::snprintf(status, sizeof status, "%s/  --->  %s/", src.c_str(), target.c_str());
        page->SetStatus(status);
        BackupFailure failure;
        if (!CopyFolderForBackup(step, src, target, &failure)) {
            // The source stays whole; its partial copy goes.
            DeleteTree(target);
            if (failure.code) {
                const std::vector<std::string> args{failure.source, failure.target, FormatSystemError(failure.code)};
                std::fprintf(stderr, "setup: %s\n", FormatText(LoadLangString(42), args).c_str());
                Message(42, MB_ICONEXCLAMATION, page->Window(), args);
            }
            return failed();
        }
        DeleteTree(src);
        last = target;
        // The installation itself is moved last: from now on a failure puts it back.
        if (f == name && c.m_Result == 0)
            c.m_LastBackupFolder = last;
        if (!step.CanContinue())
            return failed();
    }
    if (c.m_Result == 0)
        c.m_LastBackupFolder = last;
    return true;
}

void CSetupApp::RemoveOldBackups()
{
    // The backups of this installation are "<name>.NNN" beside the one made now.
    const std::string last = WithoutSlash(m_Config.m_LastBackupFolder);
    if (last.size() < 5 || last[last.size() - 4] != '.' ||
        !std::all_of(last.end() - 3, last.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return;
    const std::string base = last.substr(0, last.size() - 4);
    std::vector<int> numbers;
    for (int n = 0; n < 1000; ++n)
        if (PathExists(Numbered(base, n)))
            numbers.push_back(n);
    for (size_t i = 0; i + kKeptBackups < numbers.size(); ++i)
        DeleteTree(Numbered(base, numbers[i]));
}
