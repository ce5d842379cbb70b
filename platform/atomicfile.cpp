#include "platform/atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {
namespace {

constexpr size_t kSuffixLength = 6; // mkstemp's XXXXXX

mode_t DefaultFileMode()
{
    // The umask, read without changing it (umask() is process-wide).
    mode_t mask = 022;
    if (FILE* f = fopen("/proc/self/status", "re")) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            if (strncmp(line, "Umask:", 6) == 0) {
                mask = mode_t(strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        fclose(f);
    }
    return 0666 & ~mask;
}

void SplitPath(const std::string& path, std::string& dir, std::string& base)
{
    size_t slash = path.find_last_of('/');
    dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsTemporaryOf(const std::string& entry, const std::string& base)
{
    if (entry.size() != base.size() + 2 + kSuffixLength || entry[0] != '.' ||
        entry.compare(1, base.size(), base) != 0 || entry[base.size() + 1] != '.')
        return false;
    for (size_t i = base.size() + 2; i < entry.size(); ++i) {
        char c = entry[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool WriteAll(int fd, std::string_view data)
{
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += size_t(n);
    }
    return true;
}

bool LockExclusive(int fd)
{
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// A new locked temporary beside the file. A sweeper may remove a temporary
// between its creation and our lock; the lock then holds a name no longer
// in the folder, and we take another.
int CreateLockedTemporary(const std::string& dir, const std::string& base, std::string& name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string tmpl = dir + "." + base + ".XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        int fd = mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st;
        if (LockExclusive(fd) && fstat(fd, &st) == 0 && st.st_nlink > 0) {
            name = buf.data();
            return fd;
        }
        close(fd);
    }
    return -1;
}

void SyncFolder(const std::string& dir)
{
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems refuse to flush a folder; the rename is done either way.
    (void)fsync(fd);
    close(fd);
}

thread_local FolderFlushBatch* t_batch = nullptr;

// A rename is on the disk once its folder is; in a batch, each folder once
// at the batch's end.
void FlushFolder(const std::string& dir)
{
    if (!FolderFlushBatch::Defer(dir))
        SyncFolder(dir);
}

void FlushFolderOf(const std::string& path)
{
    std::string dir, base;
    SplitPath(path, dir, base);
    FlushFolder(dir);
}

} // namespace

FolderFlushBatch::FolderFlushBatch() : outermost_(t_batch == nullptr)
{
    if (outermost_)
        t_batch = this;
}

FolderFlushBatch::~FolderFlushBatch()
{
    if (!outermost_)
        return;
    t_batch = nullptr;
    for (const std::string& dir : folders_)
        SyncFolder(dir);
}

bool FolderFlushBatch::Defer(const std::string& dir)
{
    if (!t_batch)
        return false;
    auto& folders = t_batch->folders_;
    if (std::find(folders.begin(), folders.end(), dir) == folders.end())
        folders.push_back(dir);
    return true;
}

namespace {

// A temporary of ours in a folder, whatever file it was for.
bool IsAnyTemporary(const std::string& entry)
{
    return entry.size() > 2 + kSuffixLength && entry[0] == '.' &&
           IsTemporaryOf(entry, entry.substr(1, entry.size() - 2 - kSuffixLength));
}

void SweepMatching(const std::string& dir, const std::function<bool(const std::string&)>& match)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    std::vector<std::string> candidates;
    while (dirent* e = readdir(d))
        if (match(e->d_name))
            candidates.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& name : candidates) {
        std::string full = dir + name;
        int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st, now;
        // A live writer holds the lock until its rename; a dead one let go.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(full.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            unlink(full.c_str());
        close(fd);
    }
}

} // namespace

void SweepStaleTemporaries(const std::string& path)
{
    std::string dir, base;
    SplitPath(path, dir, base);
    if (base.empty())
        return;
    SweepMatching(dir, [&base](const std::string& entry) { return IsTemporaryOf(entry, base); });
}

void SweepStaleTemporariesIn(const std::string& folder)
{
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    SweepMatching(dir, IsAnyTemporary);
}

bool WriteFileAtomic(const std::string& asked, std::string_view data, std::string* written)
{
    std::string path = asked;
    struct stat st;
    bool existed = false;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char real[PATH_MAX];
            if (!realpath(path.c_str(), real))
                return false;
            path = real;
            if (stat(path.c_str(), &st) != 0)
                return false;
        }
        // A file without any write permission is read-only, as the Windows
        // attribute is, even for root (who may otherwise write anything).
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)
            return false;
        existed = true;
    }
    std::string dir, base;
    SplitPath(path, dir, base);
    if (base.empty())
        return false;
    SweepStaleTemporaries(path);

    std::string tmp;
    int fd = CreateLockedTemporary(dir, base, tmp);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data);
    if (ok) {
        if (existed) {
            ok = fchmod(fd, st.st_mode & 07777) == 0;
            if (geteuid() == 0)
                (void)!fchown(fd, st.st_uid, st.st_gid);
        } else {
            static const mode_t mode = DefaultFileMode();
            ok = fchmod(fd, mode) == 0;
        }
    }
    // The content reaches the disk before the name points at it; the lock
    // is held until the rename is done.
    ok = ok && fsync(fd) == 0 && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(tmp.c_str());
    close(fd);
    if (!ok)
        return false;
    SyncFolder(dir);
    if (written)
        *written = path;
    return true;
}

int CreateTemporaryBeside(const std::string& path, std::string& temporary)
{
    std::string dir, base;
    SplitPath(path, dir, base);
    if (base.empty())
        return -1;
    SweepStaleTemporaries(path);
    return CreateLockedTemporary(dir, base, temporary);
}

namespace {

// A whole copy of `source` in a locked temporary beside `asked` (a link
// there followed), its mode and time set, not yet flushed nor renamed: the
// descriptor, or -1 with `error` set.
int MakeCopy(const std::string& source, const std::string& asked, unsigned mode, bool keepTime, bool sweep,
             std::string& path, std::string& tmp, std::string* error)
{
    auto fail = [error](const std::string& why, int err) {
        if (error)
            *error = err ? why + ": " + strerror(err) : why;
        return -1;
    };
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail("cannot read " + source, errno);
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } inCloser{in};
    struct stat from;
    if (fstat(in, &from) != 0 || !S_ISREG(from.st_mode))
        return fail(source + " is not a file", 0);
    path = asked;
    struct stat st;
    bool existed = false;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char real[PATH_MAX];
            if (!realpath(path.c_str(), real))
                return fail("cannot follow the link " + path, errno);
            path = real;
            if (stat(path.c_str(), &st) != 0)
                return fail("cannot reach " + path, errno);
        }
        if (!S_ISREG(st.st_mode))
            return fail(path + " is not a file", 0);
        existed = true;
    }
    std::string dir, base;
    SplitPath(path, dir, base);
    if (base.empty())
        return fail("no file name in " + path, 0);
    if (sweep)
        SweepStaleTemporaries(path);
    const int fd = CreateLockedTemporary(dir, base, tmp);
    if (fd < 0)
        return fail("cannot write beside " + path, errno);
    int err = 0;
    bool ok = true;
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        errno = 0;
        if (!WriteAll(fd, std::string_view(buf.data(), size_t(n)))) {
            // A short write with no error is a full disk.
            err = errno ? errno : ENOSPC;
            ok = false;
            break;
        }
    }
    if (ok && fchmod(fd, mode_t(mode) & 07777) != 0)
        err = errno, ok = false;
    if (ok && existed && geteuid() == 0)
        (void)!fchown(fd, st.st_uid, st.st_gid);
    if (ok && keepTime) {
        const struct timespec times[2] = {from.st_atim, from.st_mtim};
        if (futimens(fd, times) != 0)
            err = errno, ok = false;
    }
    if (!ok) {
        unlink(tmp.c_str());
        close(fd);
        return fail("cannot write " + path, err);
    }
    return fd;
}

} // namespace

bool CopyFileAtomic(const std::string& source, const std::string& target, unsigned mode, bool keepTime,
                    std::string* error)
{
    std::string path, tmp;
    const int fd = MakeCopy(source, target, mode, keepTime, true, path, tmp, error);
    if (fd < 0)
        return false;
    // The whole copy reaches the disk before the name points at it; the
    // lock is held until the rename is done.
    int err = 0;
    if (fsync(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        unlink(tmp.c_str());
    }
    close(fd);
    if (err) {
        if (error)
            *error = "cannot write " + path + ": " + strerror(err);
        return false;
    }
    FlushFolderOf(path);
    return true;
}

AtomicCopies::~AtomicCopies()
{
    for (const Copy& c : pending_) {
        unlink(c.temporary.c_str());
        close(c.fd);
    }
}

bool AtomicCopies::Add(const std::string& source, const std::string& target, unsigned mode, bool keepTime,
                       std::string* error)
{
    Copy c;
    c.fd = MakeCopy(source, target, mode, keepTime, false, c.target, c.temporary, error);
    if (c.fd < 0)
        return false;
    pending_.push_back(std::move(c));
    return true;
}

std::vector<std::string> AtomicCopies::Commit()
{
    std::vector<std::string> failed;
    // One flush of each file system holding copies, not one wait on the
    // disk for each file.
    std::vector<dev_t> synced, unsynced;
    std::vector<bool> whole(pending_.size(), true);
    for (size_t i = 0; i < pending_.size(); ++i) {
        struct stat st;
        if (fstat(pending_[i].fd, &st) != 0) {
            whole[i] = false;
            continue;
        }
        if (std::find(synced.begin(), synced.end(), st.st_dev) != synced.end())
            continue;
        if (std::find(unsynced.begin(), unsynced.end(), st.st_dev) == unsynced.end()) {
            if (syncfs(pending_[i].fd) == 0) {
                synced.push_back(st.st_dev);
                continue;
            }
            unsynced.push_back(st.st_dev);
        }
        // A file system that cannot be flushed whole: each file on its own.
        whole[i] = fsync(pending_[i].fd) == 0;
    }
    std::vector<std::string> folders;
    for (size_t i = 0; i < pending_.size(); ++i) {
        const Copy& c = pending_[i];
        if (whole[i] && rename(c.temporary.c_str(), c.target.c_str()) == 0) {
            std::string dir, base;
            SplitPath(c.target, dir, base);
            if (std::find(folders.begin(), folders.end(), dir) == folders.end())
                folders.push_back(dir);
        } else {
            unlink(c.temporary.c_str());
            failed.push_back(c.target);
        }
        close(c.fd);
    }
    pending_.clear();
    for (const std::string& dir : folders)
        FlushFolder(dir);
    return failed;
}

bool ReplaceWithFile(const std::string& finished, const std::string& target)
{
    int fd = open(finished.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    if (!ok || rename(finished.c_str(), target.c_str()) != 0)
        return false;
    FlushFolderOf(target);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    // read(2) rather than a stream: a stream takes a read error (a folder,
    // a failing disk) for the end of the file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buf, size_t(n));
    }
    ::close(fd);
    out = std::move(data);
    return true;
}

} // namespace plat
