// The backup of earlier installations before an installation.
#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"

#include "platform/paths.h"
#include "platform/prompt.h"

#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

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

bool CopyFolderForBackup(CStepContext& step, const std::string& source, const std::string& target)
{
    const std::string s = WithSlash(source), t = WithSlash(target);
    CreateFolderPath(t);
    std::vector<std::string> names = FolderNames(s);
    if (names.empty())
        return false;
    for (const auto& n : names) {
        struct stat st;
        if (::lstat((s + n).c_str(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            if (!CopyFolderForBackup(step, s + n, t + n) && !FolderNames(s + n).empty())
                return false;
            continue;
        }
        SetFileAttributeBits(t + n, 0, FILE_ATTRIBUTE_READONLY);
        if (CopyFileKeep(s + n, t + n) != 0)
            return false;
        if (step.Page())
            step.Page()->OffsetPos(1);
        if (!step.CanContinue())
            return false;
    }
    return true;
}

bool CSetupApp::BackupInstallations(CStepContext& step)
{
    ISetupPage* page = step.Begin({.pos = 0});
    if (!page)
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
    const std::vector<std::string> lines = IniSectionLines("Files", 16384, c.m_DescriptionFile);
    const std::string kept = c.GetKeptFilesFolder();
    if (PathExists(kept))
        DeleteTree(kept);
    CreateFolderPath(kept);
    for (const auto& l : lines) {
        // Patterns stay inside the installation and the kept-files folder.
        if (IsUnsafeRelative(l)) {
            LogRefusal(c.m_DescriptionFile + " [Files] " + l);
            continue;
        }
        CopyKeptFiles(l, prev, kept);
    }
    if (!step.CanContinue())
        return false;
    std::vector<std::string> folders;
    if (strcasecmp(parent.c_str(), c.m_RootPath.c_str()) != 0)
        for (int n = 0; n < 1000; ++n)
            if (PathExists(parent + Numbered(name, n)))
                folders.push_back(Numbered(name, n));
    folders.push_back(name);
    if (!step.CanContinue())
        return false;
    long total = 0;
    for (const auto& f : folders)
        total += CountFiles(parent + f);
    page->SetRange(0, int(total));
    page->SetPos(0);
    if (!step.CanContinue())
        return false;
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
            return false;
        }
        const std::string src = parent + f, target = c.m_RootPath + Numbered(name, number);
        char status[8192];
        std::snprintf(status, sizeof status, "%s/  --->  %s/", src.c_str(), target.c_str());
        page->SetStatus(status);
        if (!CopyFolderForBackup(step, src, target))
            return false;
        DeleteTree(src);
        last = target;
        if (!step.CanContinue())
            return false;
    }
    if (c.m_Result == 0)
        c.m_LastBackupFolder = last;
    return true;
}
