/*
 * POSIX helpers for an installer: building and checking paths, copying, moving and deleting trees,
 * comparing versions, registering files, writing shortcuts and reading ini sections. Paths pass
 * through WithSlash and WithoutSlash, and existence goes by lstat, so a link is handled as a link
 * and its target is left alone during copy and delete. CopyTree relies on CreateFolderPath and
 * CopyFileKeep, and MoveFolderReplacing falls back to CopyTree and then DeleteTree.
 * CreateFolderPath, CopyFileKeep and RunTool return 0 or an errno value. The functions keep no
 * state between calls apart from g_SetupNotRootSeam, but several read the environment each time.
 */
#include "setup/SetupHelpers.h"

#include "setup/FileVersion.h"

#include "platform/atomicfile.h"
#include "platform/filemodes.h"
#include "platform/password.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

// The trailing slash must go first: with it, lstat would follow a link to a folder and report the
// folder instead of the link.
bool Lstat(const std::string& path, struct stat& st)
{
    return ::lstat(WithoutSlash(path).c_str(), &st) == 0;
}

// Names in a folder, "." and ".." left out; false when it cannot be read.
bool ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names.push_back(e->d_name);
    }
    ::closedir(d);
    // readdir gives names in whatever order the file system holds them; sorting makes copies and
    // deletions run in the same order each time.
    std::sort(names.begin(), names.end());
    return true;
}

// An empty HOME counts as unset, so no path is built from an empty home.
std::string Home()
{
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/root";
}

// A variable that is set but empty gives the default, as the XDG base directory rules ask.
std::string EnvOr(const char* name, const std::string& def)
{
    const char* v = std::getenv(name);
    return v && *v ? v : def;
}

} // namespace

// Blank means no letter, no digit and no byte above 127, so "/", ".." and "---" are blank while
// UTF-8 text in another script is not. Path functions use this to turn away values that name no
// real folder. The loop variable is unsigned because isalnum is undefined for negative values.
bool IsBlankText(std::string_view text)
{
    for (unsigned char c : text)
        if (std::isalnum(c) || c > 127)
            return false;
    return true;
}

bool IsBlankText(const char* text)
{
    return !text || IsBlankText(std::string_view(text));
}

bool PathExists(const std::string& path)
{
    // "/" alone is blank as the lone backslash was: no previous installation.
    struct stat st;
    // Lstat does not follow links, so a link whose target is gone still exists here.
    return !IsBlankText(path) && Lstat(path, st);
}

// An empty folder stays empty; adding a slash would turn a relative path into one at the root.
std::string WithSlash(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

// Strips repeated slashes too, but stops at one character so that "/" stays the root.
std::string WithoutSlash(const std::string& folder)
{
    std::string s = folder;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Keeps the final slash, so FolderPart plus NamePart gives the path back: "/a/b.txt" splits into
// "/a/" and "b.txt". A path without a slash gives an empty folder.
std::string FolderPart(const std::string& path)
{
    auto pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string NamePart(const std::string& path)
{
    auto pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// One leading separator is dropped from the relative part, so "/opt/app" and "/bin/x" give
// "/opt/app/bin/x".
std::string JoinPath(const std::string& folder, const std::string& relative)
{
    std::string rel = relative;
    if (!rel.empty() && (rel[0] == '/' || rel[0] == '\\'))
        rel.erase(0, 1);
    return WithSlash(folder) + rel;
}

// Gives nullopt for any text that IsBlankText calls blank, so a line of only dashes counts as no
// text, not as dashes.
std::optional<std::string> TrimText(std::string_view text)
{
    if (IsBlankText(text))
        return std::nullopt;
    // Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, so a line
    // with a Windows ending loses its carriage return here.
    auto blank = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string CompactPathText(const std::string& path, int width)
{
    // The width counts a terminating zero, so the result has at most width - 1 bytes: a width of
    // 20 leaves 19.
    const size_t max = size_t(std::clamp(width, 1, 260)) - 1;
    std::string p = path.size() > 259 ? path.substr(0, 259) : path;
    if (IsBlankText(p) || p.size() <= max)
        return p;
    // Keep the file name and as much of the start as fits around "...".
    std::string name = NamePart(WithoutSlash(p));
    // The name alone fills the room, so its end is kept. With max 9, "report.txt" loses its first
    // 10 + 3 - 9 = 4 bytes and becomes "...rt.txt".
    if (name.size() + 4 >= max)
        return "..." + name.substr(name.size() + 3 > max ? name.size() + 3 - max : 0);
    // The 4 is the length of ".../". With max 19, "/home/user/docs/report.txt" keeps 19 - 10 - 4 =
    // 5 bytes of its start and becomes "/home.../report.txt".
    size_t head = max - name.size() - 4;
    return p.substr(0, head) + ".../" + name;
}

// A folder that cannot be read gives an empty list, the same as an empty folder.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    ListFolder(folder, names);
    return names;
}

std::string MapSetupPath(const std::string& value)
{
    std::string v = plat::ToSlashes(value);
    // Only the bare "~" and "~/..." stand for the home folder; "~name" passes through unchanged.
    // The result for "~" and "~/" ends in a slash.
    if (v == "~" || v.rfind("~/", 0) == 0)
        return WithSlash(Home()) + (v.size() > 2 ? v.substr(2) : std::string());
    if (v.size() >= 2 && std::isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':') {
        std::string mapped = plat::MapWindowsPath(v);
        // Puts back the final slash if the mapping dropped it, so a folder value keeps its form
        // for code that appends names to it.
        if (!v.empty() && v.back() == '/')
            mapped = WithSlash(mapped);
        return mapped;
    }
    return v;
}

// True when the name, joined to a folder, could point outside it: it starts at the root or the
// home folder, has a drive letter, or holds a ".." part. An empty name is false.
bool IsUnsafeRelative(const std::string& name)
{
    std::string n = plat::ToSlashes(name);
    if (n.empty())
        return false;
    if (n[0] == '/' || n[0] == '~' || (n.size() >= 2 && n[1] == ':'))
        return true;
    size_t start = 0;
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos)
            end = n.size();
        // Compares whole parts, so "a/../b" is caught while "a..b" is an ordinary name.
        if (n.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

int CreateFolderPath(const std::string& path)
{
    if (PathExists(path))
        return 0;
    if (IsBlankText(path))
        return ENOENT;
    // Keeps an absolute path absolute: getline yields an empty first part for the leading slash,
    // and the loop skips it.
    std::string built = path[0] == '/' ? "/" : "";
    std::stringstream ss(path);
    std::string part;
    bool any = false;
    while (std::getline(ss, part, '/')) {
        if (part.empty() || part == ".")
            continue;
        any = true;
        built += part;
        struct stat st; // a linked folder on the way (a moved home) is a folder
        if (::stat(built.c_str(), &st) != 0) {
            // EEXIST is accepted because another process may make the folder between the stat and
            // the mkdir.
            if (::mkdir(built.c_str(), 0755) != 0 && errno != EEXIST)
                return errno;
        } else if (!S_ISDIR(st.st_mode)) {
            return ENOTDIR;
        }
        built += "/";
    }
    return any ? 0 : ENOENT;
}

bool DeleteTree(const std::string& folder)
{
    if (IsBlankText(folder))
        return false;
    const std::string f = WithoutSlash(folder);
    // Never the root or the home folder itself, whatever a setting says.
    if (f == "/" || f == WithoutSlash(Home()))
        return false;
    struct stat st;
    if (!Lstat(f, st))
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(f.c_str()) == 0; // a link is removed, never followed
    std::vector<std::string> names;
    ListFolder(f, names);
    // Failures on single entries are not recorded here. Whatever stays behind makes the final
    // rmdir fail, and that gives the result.
    for (const auto& n : names) {
        std::string p = f + "/" + n;
        struct stat s;
        if (!Lstat(p, s))
            continue;
        // The type comes from Lstat, so a link to a folder takes the unlink branch and the folder
        // it points to keeps its files.
        if (S_ISDIR(s.st_mode))
            DeleteTree(p);
        else
            ::unlink(p.c_str());
    }
    return ::rmdir(f.c_str()) == 0;
}

// Copies into a temporary file beside the target and renames it over the target at the end, so a
// failed copy of a regular file leaves the old target as it was. A negative mode means taking the
// source's own mode. Returns 0 or an errno value.
int CopyFileKeep(const std::string& source, const std::string& target, bool overwrite, int mode)
{
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0)
        return errno;
    struct stat tst;
    const bool exists = ::lstat(target.c_str(), &tst) == 0;
    if (exists && !overwrite)
        return EEXIST;
    if (exists && S_ISDIR(tst.st_mode))
        return EISDIR;
    // The temporary file must be in the target's own folder, since rename does not work across
    // file systems.
    const std::string folder = FolderPart(target).empty() ? "./" : FolderPart(target);
    std::string tmp = folder + "." + NamePart(target) + ".XXXXXX";
    // A link is copied as a link with the same text. The old target is unlinked first because
    // symlink refuses a name that exists.
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = ::readlink(source.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return errno;
        buf[n] = 0;
        ::unlink(target.c_str());
        return ::symlink(buf, target.c_str()) == 0 ? 0 : errno;
    }
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return errno;
    // mkstemp creates the file readable and writable by its owner alone, so the contents are not
    // open to others before fchmod sets the final mode.
    int out = ::mkstemp(tmp.data());
    if (out < 0) {
        int e = errno;
        ::close(in);
        return e;
    }
    int err = 0;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        // write may take fewer bytes than it is given, so the rest is offered again from off.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(out, buf + off, size_t(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                err = errno;
                break;
            }
            off += w;
        }
        if (err)
            break;
    }
    ::close(in);
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (!err && ::fsync(out) != 0)
        err = errno;
    // Others never write a copy, and never read one holding a password hash.
    mode_t final = mode >= 0 ? mode_t(mode) : st.st_mode & 07755;
    // Applies only when the caller gave no mode. A private source with 0644 ends as 0644 & 0700 =
    // 0600.
    if (mode < 0 && KindOfFile(source) == FileKind::Private)
        final &= 0700;
    if (!err && ::fchmod(out, final) != 0)
        err = errno;
    // Set after the last write, which would change the modification time again.
    // CompareFileVersions falls back on that time, so a copy must keep it.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err && ::futimens(out, times) != 0)
        err = errno;
    // Some file systems report a failed write only on close, so this is checked before the rename.
    if (::close(out) != 0 && !err)
        err = errno;
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err)
        ::unlink(tmp.c_str());
    return err;
}

// Stops at the first entry that fails and leaves in place what was copied before it. Links to
// folders are copied as links and not entered.
bool CopyTree(const std::string& source, const std::string& target)
{
    const std::string s = WithSlash(source), t = WithSlash(target);
    if (CreateFolderPath(t) != 0)
        return false;
    std::vector<std::string> names;
    if (!ListFolder(s, names))
        return false;
    bool ok = true;
    for (const auto& n : names) {
        struct stat st;
        if (!Lstat(s + n, st)) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode))
            ok = CopyTree(s + n, t + n);
        else {
            // Gives the owner write permission on an older copy. The result is ignored because a
            // target that does not exist yet also gives false.
            SetFileAttributeBits(t + n, 0, FILE_ATTRIBUTE_READONLY);
            ok = CopyFileKeep(s + n, t + n) == 0;
        }
        if (!ok)
            break;
    }
    return ok;
}

// Counts everything that is not a folder, at all depths; a link counts as one and is not entered.
// A folder that cannot be read adds 0.
long CountFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (!ListFolder(WithSlash(folder), names))
        return 0;
    long count = 0;
    for (const auto& n : names) {
        struct stat st;
        if (!Lstat(WithSlash(folder) + n, st))
            continue;
        count += S_ISDIR(st.st_mode) ? CountFiles(WithSlash(folder) + n) : 1;
    }
    return count;
}

// Finds the first marker followed by four dotted numbers. The version array is written only when
// the result is true.
bool ReadFileVersion(const std::string& path, unsigned (&version)[4])
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    static const std::string marker = TESSORA_FILE_VERSION_MARKER;
    // Read in blocks with an overlap, so a marker across two blocks is found.
    // A program that reads versions holds the bare marker as well (this
    // text): a marker counts only with a version after it.
    std::string carry;
    std::vector<char> buf(1 << 20);
    while (f) {
        f.read(buf.data(), std::streamsize(buf.size()));
        std::string block = carry + std::string(buf.data(), size_t(f.gcount()));
        size_t pos = 0;
        bool waiting = false;
        while ((pos = block.find(marker, pos)) != std::string::npos) {
            // Four numbers of up to 10 digits and three dots take 43 bytes, so 48 hold the longest
            // version. With fewer bytes after the marker, the search waits for the next block,
            // unless the file has ended and nothing more can come.
            if (block.size() < pos + marker.size() + 48 && f) {
                waiting = true;
                break;
            }
            const char* p = block.c_str() + pos + marker.size();
            unsigned v[4];
            // The digit test is needed because %u would also accept leading spaces or a sign.
            if (std::isdigit(static_cast<unsigned char>(*p)) &&
                std::sscanf(p, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) == 4) {
                std::copy(v, v + 4, version);
                return true;
            }
            ++pos;
        }
        // A waiting marker is carried over from its first byte. Otherwise the block's tail is
        // kept, in case a marker begins there.
        if (waiting)
            carry = block.substr(pos);
        else
            carry = block.size() > marker.size() ? block.substr(block.size() - marker.size()) : block;
    }
    return false;
}

int CompareFileVersions(const std::string& a, const std::string& b)
{
    unsigned va[4], vb[4];
    if (ReadFileVersion(a, va) && ReadFileVersion(b, vb)) {
        for (int i = 0; i < 4; ++i)
            if (va[i] != vb[i])
                return vb[i] > va[i] ? 1 : -1;
    }
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return 0;
    // Only whole seconds are compared, so times that differ in the fraction alone count as equal.
    if (sa.st_mtim.tv_sec > sb.st_mtim.tv_sec)
        return -1;
    if (sb.st_mtim.tv_sec > sa.st_mtim.tv_sec)
        return 1;
    return 0;
}

// Maps the read-only attribute to the write bits. Links are refused because chmod would change the
// file they point to.
bool SetFileAttributeBits(const std::string& path, unsigned add, unsigned remove)
{
    struct stat st;
    if (!Lstat(path, st) || S_ISLNK(st.st_mode))
        return false;
    mode_t mode = st.st_mode & 07777;
    if (add & FILE_ATTRIBUTE_READONLY)
        mode &= mode_t(~0222);
    // Only the owner gets write permission back: 0664 made read-only is 0444, and clearing that
    // gives 0644. Being applied after add, remove wins when both hold the bit.
    if (remove & FILE_ATTRIBUTE_READONLY)
        mode |= S_IWUSR;
    // The archive bit has no counterpart.
    return mode == (st.st_mode & 07777) || ::chmod(path.c_str(), mode) == 0;
}

bool MoveFolderReplacing(const std::string& existing, const std::string& newName)
{
    const std::string from = WithoutSlash(existing), to = WithoutSlash(newName);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only a move across file systems is worth a copy; after any other error the original stays
    // where it is.
    if (errno != EXDEV)
        return false;
    // Another file system: copy, then remove the original.
    if (PathExists(to) || !CopyTree(from, to))
        return false;
    // False here means the copy is complete but part of the original could not be removed.
    return DeleteTree(from);
}

// Climbs to the nearest existing parent, so the space can be asked for before the folder is made:
// "/opt/app/new" may be answered by "/opt". A relative path ends at ".".
long long GetFreeSpaceMB(const std::string& path)
{
    std::string p = WithoutSlash(path.empty() ? std::string(".") : path);
    struct stat st;
    while (::stat(p.c_str(), &st) != 0 && p != "/" && p != ".") {
        auto pos = p.rfind('/');
        p = pos == 0 ? "/" : pos == std::string::npos ? "." : p.substr(0, pos);
    }
    struct statvfs vfs;
    if (::statvfs(p.c_str(), &vfs) != 0)
        return 0;
    // f_bavail counts the blocks open to ordinary users, without the root reserve. The product is
    // taken in 64 bits to avoid overflow, and the shift by 20 divides by 1048576, rounding down.
    return static_cast<long long>((static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize) >> 20);
}

// Goes by the text of the path and does not resolve links. A list in the environment replaces the
// built-in folders and the /usr/local exception as well; an empty one protects nothing.
bool IsProtectedSystemFile(const std::string& path)
{
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("TESSORA_PROTECTED_DIRS")) {
        std::stringstream ss(env);
        std::string d;
        while (std::getline(ss, d, ':'))
            if (!d.empty())
                dirs.push_back(WithoutSlash(d));
    } else {
        dirs = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/boot"};
        // /usr/local lies under /usr but is meant for locally installed software, so it is let
        // through before the prefix test.
        if (path.rfind("/usr/local/", 0) == 0)
            return false;
    }
    // The added slash keeps "/usrdata" from matching "/usr".
    for (const auto& d : dirs)
        if (path.rfind(d + "/", 0) == 0)
            return true;
    return false;
}

namespace {

// A settings line "key=value" whose value is a password hash, in the first
// part of the file (settings files are small; a database is never one).
bool HoldsPasswordHash(int fd)
{
    // Looks at no more than the first 65536 bytes, and reads in a loop because one read may return
    // less than was asked for.
    std::string text(1 << 16, '\0');
    ssize_t got = 0;
    for (ssize_t n;
         got < ssize_t(text.size()) && (n = ::read(fd, text.data() + got, text.size() - size_t(got))) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        got += n;
    }
    text.resize(size_t(got));
    // "$6$" is the crypt prefix for SHA-512. Each occurrence is cut at the line end and stripped
    // of trailing blanks before the full check, so the bare prefix in ordinary text does not
    // count.
    for (size_t at = text.find("$6$"); at != std::string::npos; at = text.find("$6$", at + 3)) {
        size_t end = text.find_first_of("\r\n", at);
        std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        if (plat::IsPasswordHash(value))
            return true;
    }
    return false;
}

} // namespace

FileKind KindOfFile(const std::string& path)
{
    // A file that may hold a password is private by its name, whatever it
    // holds now: a legacy clear password as much as a hash.
    if (plat::MayHoldPassword(path))
        return FileKind::Private;
    char head[4] = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // O_NOFOLLOW makes the open fail on a link, so a link is Data, as is a file that cannot be
    // read.
    if (fd < 0)
        return FileKind::Data;
    const ssize_t n = ::read(fd, head, sizeof head);
    FileKind kind = FileKind::Data;
    // Programs and scripts are settled before the hash search, so one that contains a hash keeps
    // its execute bits in InstalledFileMode. The search must start with lseek because these four
    // bytes are already read.
    if (n == 4 && std::memcmp(head, "\177ELF", 4) == 0)
        kind = FileKind::Elf;
    else if (n >= 2 && head[0] == '#' && head[1] == '!')
        kind = FileKind::Script;
    else if (::lseek(fd, 0, SEEK_SET) == 0 && HoldsPasswordHash(fd))
        kind = FileKind::Private;
    ::close(fd);
    return kind;
}

unsigned InstalledFileMode(FileKind kind, unsigned mask)
{
    if (kind == FileKind::Private)
        return 0600u;
    // The owner always reads and writes what was installed for them; others
    // never write, whatever the umask.
    const bool program = kind != FileKind::Data;
    // With mask 022, data gets 0644 and a program 0755; with 077 they get 0600 and 0700. The bits
    // added at the end give the owner access even under a mask such as 0277.
    return ((program ? 0777u : 0666u) & ~(mask | 022u)) | 0600u | (program ? 0100u : 0u);
}

// Runs ldd and collects the names it reports as not found. An empty result can also mean that ldd
// did not start or that the path is not a dynamic program.
std::vector<std::string> MissingLibraries(const std::string& path)
{
    std::vector<std::string> missing;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return missing;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears the close-on-exec flag on the copy, so standard output survives the exec while
    // the pipe's own descriptors close.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "ldd";
    char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int err = ::posix_spawnp(&pid, "ldd", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (err == 0) {
        char buf[4096];
        // The read returns 0 only once every write end is closed, which is why the parent closed
        // its own above. Reading comes before waitpid, since ldd could block on a full pipe.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            text.append(buf, size_t(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A line such as "libfoo.so.1 => not found" gives "libfoo.so.1"; other lines are skipped.
        const auto arrow = line.find(" => not found");
        if (arrow == std::string::npos)
            continue;
        auto name = TrimText(line.substr(0, arrow));
        if (name && std::find(missing.begin(), missing.end(), *name) == missing.end())
            missing.push_back(*name);
    }
    return missing;
}

namespace {

// The tool's own exit code is not passed on: any value but 0 becomes EIO. ENOENT means it did not
// start, and ETIMEDOUT that it was killed after the wait ran out.
int RunTool(const std::string& program, const std::vector<std::string>& args)
{
    plat::Process p;
    if (!p.Start(program, args))
        return ENOENT;
    if (!p.Wait(60000)) {
        p.Kill();
        return ETIMEDOUT;
    }
    return p.ExitCode() == 0 ? 0 : EIO;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Taken from the file name, so a dot in a folder name does not count. The result is lower-case and
// includes the dot.
std::string Extension(const std::string& path)
{
    std::string name = NamePart(path);
    auto pos = name.rfind('.');
    return pos == std::string::npos ? std::string() : Lower(name.substr(pos));
}

// Copies the entry into the user's applications folder, then makes it the default for its MIME
// types. The copy comes first because xdg-mime refers to the entry by file name alone. When the
// copy succeeds the result is true, and code tells how xdg-mime fared.
bool RegisterDesktopEntry(const std::string& path, int& code)
{
    const std::string apps = WithSlash(EnvOr("XDG_DATA_HOME", Home() + "/.local/share")) + "applications/";
    if ((code = CreateFolderPath(apps)) != 0)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!plat::WriteFileAtomic(apps + NamePart(path), bytes)) {
        code = errno ? errno : EIO;
        return false;
    }
    std::string types = plat::ProfileGet("Desktop Entry", "MimeType", "", path);
    std::stringstream ss(types);
    std::string type;
    code = 0;
    // After the first failure the remaining types are read but not set, so code keeps that first
    // error.
    while (std::getline(ss, type, ';'))
        if (auto t = TrimText(type); t && code == 0)
            code = RunTool("xdg-mime", {"default", NamePart(path), *t});
    return true;
}

} // namespace

// False means that registration could not be carried out, with the reason in code. True means that
// the step ran and code holds its outcome, where 0 is success; callers need to look at both.
bool RegisterServerFile(const std::string& path, int& code)
{
    // The path must be absolute, because dlopen searches the library folders for a name without a
    // slash.
    if (IsBlankText(path) || !PathExists(path) || path[0] != '/') {
        code = EINVAL;
        return false;
    }
    const std::string ext = Extension(path);
    if (ext == ".tlb") {
        code = ENOTSUP;
        return false;
    }
    if (ext == ".desktop")
        return RegisterDesktopEntry(path, code);
    if (ext == ".xml") {
        code = RunTool("xdg-mime", {"install", "--novendor", path});
        return true;
    }
    // A library: loaded from its absolute path only, kept loaded (a Qt
    // library must not be unloaded while the program runs).
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        code = ENOEXEC;
        return false;
    }
    using Fn = int (*)();
    auto fn = reinterpret_cast<Fn>(::dlsym(lib, "DllRegisterServer"));
    if (!fn) {
        code = ENOSYS;
        return false;
    }
    code = fn();
    return true;
}

// Returns the folder with a final slash, or an empty string when it does not exist or the number
// is not handled here.
std::string GetSpecialFolder(int csidl)
{
    const std::string dataHome = WithSlash(EnvOr("XDG_DATA_HOME", Home() + "/.local/share"));
    std::string folder;
    switch (csidl) {
    case CSIDL_PROGRAMS:
        folder = dataHome + "applications/";
        CreateFolderPath(folder); // the user's menu folder is made on first use
        break;
    case CSIDL_COMMON_PROGRAMS: {
        std::string dirs = EnvOr("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/");
        // XDG_DATA_DIRS is a colon-separated list in order of preference; its first folder is
        // used.
        folder = WithSlash(dirs.substr(0, dirs.find(':'))) + "applications/";
        break;
    }
    case CSIDL_DESKTOPDIRECTORY: {
        folder = EnvOr("XDG_DESKTOP_DIR", "");
        if (folder.empty()) {
            // xdg-user-dirs writes the desktop folder into user-dirs.dirs.
            std::ifstream f(WithSlash(EnvOr("XDG_CONFIG_HOME", Home() + "/.config")) + "user-dirs.dirs");
            std::string line;
            // The loop runs to the end of the file, so the last matching line wins. The 16 is the
            // length of "XDG_DESKTOP_DIR=", and a leading $HOME is replaced by hand because no
            // shell reads this value.
            while (std::getline(f, line))
                if (line.rfind("XDG_DESKTOP_DIR=", 0) == 0) {
                    std::string v = line.substr(16);
                    v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
                    if (v.rfind("$HOME", 0) == 0)
                        v = Home() + v.substr(5);
                    folder = v;
                }
        }
        if (folder.empty())
            folder = Home() + "/Desktop";
        break;
    }
    default:
        return {}; // no common desktop here
    }
    struct stat st;
    // stat follows links, so a desktop folder that is a link to a folder is accepted.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? WithSlash(folder) : std::string();
}

namespace {

// A word of Exec=, quoted as the desktop entry specification asks.
std::string ExecWord(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += "\\\\"; // one backslash, itself escaped in the string value
        // A single percent sign starts a field code in Exec=, so "50%.sh" must be written as
        // "50%%.sh".
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// A backslash starts an escape in a desktop entry's string value, so a literal one is doubled.
std::string EntryValue(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

} // namespace

bool CreateShortcut(const std::string& link, const std::string& target)
{
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // The shown name is the link's file name without its last extension: "Tool.desktop" gives
    // "Tool".
    std::string name = NamePart(link);
    if (auto pos = name.rfind('.'); pos != std::string::npos)
        name.erase(pos);
    // A file its owner may execute is started directly, anything else through xdg-open. A PDF is
    // always opened, since some file systems mark every file executable.
    const bool program = (st.st_mode & S_IXUSR) && Extension(target) != ".pdf";
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(name) +
                        "\nExec=" + (program ? ExecWord(target) : "xdg-open " + ExecWord(target)) +
                        "\nPath=" + EntryValue(WithoutSlash(FolderPart(target))) + "\nTerminal=false\n";
    if (CreateFolderPath(FolderPart(link)) != 0)
        return false;
    if (!plat::WriteFileAtomic(link, entry))
        return false;
    // Desktop launchers are started only when marked executable.
    return ::chmod(link.c_str(), 0755) == 0;
}

// A missing value and an empty one both come back as an empty string.
std::string RegReadString(plat::reg::Root root, const std::string& key, const std::string& name)
{
    return plat::reg::GetString(root, key, name).value_or(std::string());
}

bool RegWriteString(plat::reg::Root root, const std::string& key, const std::string& name, const std::string& value)
{
    return plat::reg::SetString(root, key, name, value);
}

bool RegWriteDword(plat::reg::Root root, const std::string& key, const std::string& name, unsigned value)
{
    return plat::reg::SetDword(root, key, name, value);
}

bool RegRemoveValue(plat::reg::Root root, const std::string& key, const std::string& name)
{
    return plat::reg::DeleteValue(root, key, name);
}

// Fills the buffer with the section's lines, each ended by a zero, and one more zero after the
// last. "a=1" and "bc=2" return 4 + 5 = 9 and need a buffer of at least 10. A result of size or
// more means they did not fit, and the buffer then holds an empty list.
unsigned ReadIniSectionLines(const std::string& section, char* buffer, unsigned size, const std::string& file)
{
    if (!buffer || size == 0)
        return 0;
    std::memset(buffer, 0, size);
    std::ifstream f(plat::FindPath(file));
    if (!f)
        return 0;
    bool inside = false;
    unsigned total = 0;
    std::string raw;
    while (std::getline(f, raw)) {
        if (raw.size() > 4095)
            raw.resize(4095);
        auto line = TrimText(raw);
        if (!line)
            continue;
        // The next header ends the reading, so only the first section with this name counts. Names
        // are compared without regard to case.
        if ((*line)[0] == '[') {
            if (inside)
                break;
            std::string name = line->size() >= 2 ? line->substr(1, line->size() - 2) : std::string();
            inside = strcasecmp(name.c_str(), section.c_str()) == 0;
            continue;
        }
        if (!inside)
            continue;
        // The strict comparison leaves room for the line's zero. The total grows even when a line
        // is not copied, so no later, shorter line can slip in after a gap.
        if (total + line->size() < size)
            std::memcpy(buffer + total, line->c_str(), line->size() + 1);
        total += unsigned(line->size()) + 1;
    }
    if (total >= size)
        buffer[0] = 0, buffer[size > 1 ? 1 : 0] = 0;
    else
        buffer[total] = 0;
    return total;
}

std::vector<std::string> IniSectionLines(const std::string& section, unsigned size, const std::string& file)
{
    std::vector<char> buf(size);
    std::vector<std::string> lines;
    // A section that does not fit gives no lines at all rather than some of them. A size of 0 also
    // ends here, as 0 >= 0, before the buffer is read.
    if (ReadIniSectionLines(section, buf.data(), size, file) >= size)
        return lines;
    for (const char* p = buf.data(); *p; p += std::strlen(p) + 1)
        lines.emplace_back(p);
    return lines;
}

std::string IniString(const std::string& section, const std::string& key, const std::string& file)
{
    char buf[1024];
    ::GetPrivateProfileString(section.c_str(), key.c_str(), "", buf, sizeof buf, file.c_str());
    return buf;
}

int IniInt(const std::string& section, const std::string& key, int def, const std::string& file)
{
    return int(::GetPrivateProfileInt(section.c_str(), key.c_str(), def, file.c_str()));
}

// When set and returning true, it makes IsAdminByMembership answer false even for root, so the
// paths for ordinary users can be exercised.
bool (*g_SetupNotRootSeam)() = nullptr;

bool IsAdminByMembership()
{
    if (g_SetupNotRootSeam && g_SetupNotRootSeam())
        return false;
    return ::geteuid() == 0;
}

// Judges the nearest existing parent, since that is where a missing folder would have to be
// created. A relative path with no existing part gives false.
bool MayWriteTo(const std::string& path)
{
    std::string p = WithoutSlash(path);
    struct stat st;
    while (!p.empty() && ::stat(p.c_str(), &st) != 0) {
        auto pos = p.rfind('/');
        p = pos == 0 ? "/" : pos == std::string::npos ? std::string() : p.substr(0, pos);
    }
    if (p.empty())
        return false;
    if (IsAdminByMembership())
        return true;
    // Judged from the mode bits, so the answer is the same for a test run
    // as root that pretends not to be.
    if (st.st_uid == ::geteuid())
        return st.st_mode & S_IWUSR;
    // As in the kernel's own check, the first class that matches decides: an owner without the
    // write bit is refused even if others may write.
    if (st.st_gid == ::getegid())
        return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

// Every folder must be writable, and the first that is not ends the check. An empty list gives
// true.
bool IsAdminByAccessCheck(const std::vector<std::string>& folders)
{
    for (const auto& f : folders)
        if (!MayWriteTo(f))
            return false;
    return true;
}

bool GrantEveryoneFullControl(const std::string& folder)
{
    // The folder keeps the rights the umask gave it: widening them would let
    // every user replace the programs.
    return PathExists(folder);
}

// Opens and closes the file for each line, so lines already written survive if the program ends
// abruptly. Does nothing when the variable is unset or empty.
void SetupTrace(const std::string& line)
{
    const char* file = std::getenv("TESSORA_TRACE");
    if (!file || !*file)
        return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool RestartWindows(unsigned flags)
{
    // With tracing on, the request is only written to the trace and reported as successful; the
    // machine does not restart. The flags appear in that line alone and do not affect a real
    // restart.
    if (const char* t = std::getenv("TESSORA_TRACE"); t && *t) {
        SetupTrace("RESTART " + std::to_string(flags));
        return true;
    }
    // logind decides whether this user may restart (it may ask for a password).
    return RunTool("busctl", {"call", "org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "Reboot", "b", "true"}) == 0;
}
