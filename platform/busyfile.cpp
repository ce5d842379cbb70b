#include "platform/busyfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

BusyFileHold::~BusyFileHold()
{
    Release();
}

bool BusyFileHold::Hold(const std::string& path)
{
    Release();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return false;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

void BusyFileHold::Release()
{
    if (fd_ >= 0)
        ::close(fd_); // the lock goes with the descriptor
    fd_ = -1;
}

bool DeleteBusyFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Deleted while locked, so no holder can take it in between; a holder
    // that reopens the name afterwards makes a new file.
    struct stat open {
    }, named{};
    bool ok;
    if (::stat(path.c_str(), &named) != 0)
        ok = errno == ENOENT;
    else if (::fstat(fd, &open) != 0 || open.st_ino != named.st_ino || open.st_dev != named.st_dev)
        ok = false; // a new file took the name meanwhile: it may be held
    else
        ok = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    ::close(fd);
    return ok;
}

} // namespace plat
