/*
 * Translates Windows-style paths to Unix ones and finds files whose names differ in case from what
 * was asked. A path first goes through the drive mapping, which consults the registry table or
 * falls back to a folder under the home directory; the lookup then walks it component by
 * component. Successful lookups by another case are kept in a map shared between threads under a
 * mutex. The executable search and the containment check build on the same mapping.
 */
#include "platform/paths.h"

#include "platform/nocase.h"
#include "platform/registry.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

// lstat does not follow links, so a dangling symbolic link counts as existing here.
bool Exists(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name)
{
    // An empty folder means the current one, so the name stays relative and gains no leading
    // slash.
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// The non-empty pieces of `text` between separators.
std::vector<std::string> SplitNonEmpty(const std::string& text, char sep)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(sep, i);
        if (j == std::string::npos)
            j = text.size();
        if (j > i)
            out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::vector<std::string> SplitComponents(const std::string& p)
{
    return SplitNonEmpty(p, '/');
}

// The entry of `dir` whose name equals `name` without regard to case; the
// alphabetically first when several do, so the choice is stable.
std::string FindEntryNoCase(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (EqualsNoCase(n, name) && (best.empty() || n < best))
            best = n;
    }
    closedir(d);
    return best;
}

std::string HomeDir()
{
    if (const char* h = getenv("HOME"); h && *h)
        return h;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

bool IsDrivePath(const std::string& p)
{
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Resolved names of paths asked in another case: start-up reads every key of
// "TESSORA.INI" and must not scan the folder each time.
std::mutex g_findMutex;
std::unordered_map<std::string, std::string> g_found;

// Absolute form with symbolic links of the existing part resolved and "."
// and ".." applied in the order the kernel would. False when a link cannot
// be followed (dangling), since it might lead anywhere once created.
bool ResolveLoose(const std::string& path, std::string& out)
{
    // A relative path is taken from the current folder, so the result is always absolute.
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        p = Join(cwd, p);
    }
    std::string cur = "/";
    bool existing = true;
    for (const std::string& c : SplitComponents(p)) {
        if (c == ".")
            continue;
        if (c == "..") {
            // "/a/b" has its last slash at 2 and becomes "/a"; "/a" has it at 0 and becomes "/",
            // and the root stays the root.
            size_t k = cur.find_last_of('/');
            cur = k == 0 || k == std::string::npos ? "/" : cur.substr(0, k);
            continue;
        }
        std::string next = Join(cur, c);
        if (existing) {
            struct stat st;
            if (lstat(next.c_str(), &st) == 0) {
                char real[PATH_MAX];
                if (!realpath(next.c_str(), real))
                    return false;
                cur = real;
                continue;
            }
            // Below the first missing component there is nothing to look up, so later names are
            // appended as text.
            existing = false;
        }
        cur = next;
    }
    out = cur;
    return true;
}

} // namespace

std::string ToSlashes(const std::string& path)
{
    std::string s = path;
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

std::string WithTrailingSlash(const std::string& folder)
{
    if (folder.empty())
        return folder;
    std::string s = ToSlashes(folder);
    // Only slashes at the end are collapsed: "/a//" becomes "/a/", while "/a//b" keeps its double
    // slash and becomes "/a//b/".
    while (s.size() > 1 && s.back() == '/' && s[s.size() - 2] == '/')
        s.pop_back();
    if (s.back() != '/')
        s += '/';
    return s;
}

std::string MapWindowsPath(const std::string& path)
{
    if (!IsDrivePath(path))
        return ToSlashes(path);
    // The default folder uses the lower-case letter and the table the upper-case one: 'c' is 99,
    // and 99 - 32 is 67, 'C'.
    char letter = char(FoldByte((unsigned char)path[0]));
    std::string root;
    if (auto mapped = reg::GetString(reg::Root::LocalMachine, "Software\\Olvaro\\Tessora\\Drives",
                                     std::string(1, char(letter - 32)));
        mapped && !mapped->empty())
        root = ToSlashes(*mapped);
    else
        root = HomeDir() + "/.local/share/tessora/drive_" + letter;
    // "C:\X\Y" leaves "/X/Y", and dropping the leading slashes gives "X/Y" to put under the root.
    // "C:X" maps to the same place as "C:\X", since no current folder per drive is kept.
    std::string rest = ToSlashes(path.substr(2));
    size_t k = 0;
    while (k < rest.size() && rest[k] == '/')
        ++k;
    rest.erase(0, k);
    if (rest.empty())
        return WithTrailingSlash(root);
    return WithTrailingSlash(root) + rest;
}

namespace {
constexpr const char* kDrivesKey = "Software\\Olvaro\\Tessora\\Drives";

bool DriveMapped(char upper)
{
    const auto mapped = reg::GetString(reg::Root::LocalMachine, kDrivesKey, std::string(1, upper));
    return mapped && !mapped->empty();
}

// C stands for the system drive; a letter whose default folder exists is in
// use without a table entry.
bool DriveKnown(char upper)
{
    if (upper == 'C' || DriveMapped(upper))
        return true;
    struct stat st;
    // Setting bit 0x20 lowers the letter, 'D' (0x44) to 'd' (0x64), to match the folder name that
    // MapWindowsPath builds.
    const std::string root = HomeDir() + "/.local/share/tessora/drive_" + char(upper | 0x20);
    return ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

std::string MappedDrives()
{
    std::string out;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (DriveKnown(c))
            out += (out.empty() ? "" : ", ") + std::string(1, c);
    return out;
}

std::string DriveError(const std::string& path)
{
    // IsDrivePath has to come first: clearing bit 0x20 gives an upper-case letter only when the
    // character is a letter, and path[0] needs a non-empty path.
    if (!IsDrivePath(path) || DriveKnown(char(path[0] & ~0x20)))
        return {};
    return "Drive " + std::string(1, char(path[0] & ~0x20)) + ": of \"" + path +
           "\" is not mapped (mapped drives: " + MappedDrives() + ").";
}

std::string MapCheckedPath(const std::string& path, std::string& error)
{
    // The first message is kept, so one `error` can be passed through several calls and still name
    // the first bad path.
    if (error.empty())
        error = DriveError(path);
    return MapWindowsPath(path);
}

std::string FindPath(const std::string& path)
{
    std::string p = MapWindowsPath(path);
    // The exact name wins, and this common case needs neither the lock nor a folder scan.
    if (p.empty() || Exists(p))
        return p;
    {
        std::lock_guard lock(g_findMutex);
        auto it = g_found.find(p);
        if (it != g_found.end()) {
            // The file may have been removed or renamed since it was remembered, so a hit counts
            // only while it still exists; otherwise the entry goes and the search runs again.
            if (Exists(it->second))
                return it->second;
            g_found.erase(it);
        }
    }
    const bool absolute = p[0] == '/';
    const bool trailing = p.size() > 1 && p.back() == '/';
    std::vector<std::string> comps = SplitComponents(p);
    std::string cur = absolute ? "/" : "";
    bool resolved = true;
    for (size_t i = 0; i < comps.size(); ++i) {
        const std::string& c = comps[i];
        std::string next = Join(cur, c);
        // After one component is not found, the rest is taken as given. "." and ".." are passed
        // through, because the folder scan skips them.
        if (!resolved || c == "." || c == ".." || Exists(next)) {
            cur = next;
            continue;
        }
        std::string match = FindEntryNoCase(cur, c);
        if (!match.empty()) {
            cur = Join(cur, match);
        } else {
            resolved = false;
            cur = next;
        }
    }
    // Splitting dropped the trailing slash; callers that append a file name to the result need it
    // back.
    if (trailing && (cur.empty() || cur.back() != '/'))
        cur += '/';
    // Only a full match is remembered. A partial one would hide a file created later under a
    // different case.
    if (resolved) {
        std::lock_guard lock(g_findMutex);
        // Keeps the map bounded; emptying it costs only new scans.
        if (g_found.size() > 4096)
            g_found.clear();
        g_found[p] = cur;
    }
    return cur;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    // stat follows links, so a dangling link that FindPath returns is still reported as absent.
    return stat(FindPath(path).c_str(), &st) == 0;
}

std::string ProgramDir()
{
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string exe(buf, size_t(n));
    size_t k = exe.find_last_of('/');
    return k == std::string::npos ? "./" : exe.substr(0, k + 1);
}

std::string ResolveExecutable(const std::string& name, const std::string& folder, bool onPath)
{
    std::string slashed = ToSlashes(name);
    if (IsDrivePath(name))
        slashed = MapWindowsPath(name);
    size_t k = slashed.find_last_of('/');
    std::string ownFolder = k == std::string::npos ? std::string() : slashed.substr(0, k + 1);
    std::string base = k == std::string::npos ? slashed : slashed.substr(k + 1);
    // The size must exceed 4, so a name that is just ".exe" is kept whole instead of becoming
    // empty. "TESSADMIN.EXE" becomes "TESSADMIN".
    bool hadExe = base.size() > 4 && EqualsNoCase(base.substr(base.size() - 4), ".exe");
    if (hadExe)
        base.resize(base.size() - 4);
    if (base.empty())
        return {};

    // The order is the priority: beside the program, the given folder, the folder in the name
    // itself, then PATH. The first folder with a usable match wins.
    std::vector<std::string> dirs{ProgramDir()};
    if (!folder.empty())
        dirs.push_back(MapWindowsPath(folder));
    if (!ownFolder.empty())
        dirs.push_back(FindPath(ownFolder));
    if (const char* env = onPath ? getenv("PATH") : nullptr)
        for (std::string& dir : SplitNonEmpty(env, ':'))
            dirs.push_back(std::move(dir));
    for (const std::string& dir : dirs) {
        std::string exact = Join(dir, base);
        // An exact name is preferred; the folder is scanned without regard to case only when there
        // is none.
        std::string candidate = Exists(exact) ? exact : std::string();
        if (candidate.empty()) {
            std::string match = FindEntryNoCase(dir, base);
            if (!match.empty())
                candidate = Join(dir, match);
        }
        struct stat st;
        // A folder or a file without execute permission does not end the search; the next folder
        // is tried.
        if (!candidate.empty() && stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    std::string p, f;
    if (!ResolveLoose(MapWindowsPath(path), p) || !ResolveLoose(MapWindowsPath(folder), f))
        return false;
    // The root already ends in a slash, so the separator test below would look one character too
    // far.
    if (f == "/")
        return true;
    // The slash after the prefix matters: "/data/ab" starts with "/data/a" but is not inside it.
    // The folder itself counts as inside.
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            return false;
    return true;
}

} // namespace plat
