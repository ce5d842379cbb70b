/*
 * Keeps a name as a flock lock on a file: SystemNamePath maps the name to the file, SystemNameHold
 * keeps the locked descriptor in fd_, and IsSystemNameHeld probes with a lock of its own.
 */
#include "platform/systemname.h"

#include "platform/localsocket.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string Folder()
{
    return RuntimeSubfolder("names");
}

} // namespace

std::string SystemNamePath(const std::string& name)
{
    std::string leaf = name.empty() ? std::string("_") : name;
    for (char& c : leaf)
        if (c == '\0' || c == '/' || c == '\\')
            c = '_';
    // A name such as ".." becomes "_.", so no lock file is hidden.
    if (leaf[0] == '.')
        leaf[0] = '_';
    return Folder() + "/" + leaf + ".lock";
}

bool IsSystemNameHeld(const std::string& name)
{
    int fd = ::open(SystemNamePath(name).c_str(), O_RDONLY | O_CLOEXEC);
    // Opened without O_CREAT, so asking about a name nobody took leaves no file behind.
    if (fd < 0)
        return false;
    // flock locks belong to the open file: our own hold, through another
    // descriptor, blocks this try as well.
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

SystemNameHold::~SystemNameHold()
{
    Release();
}

bool SystemNameHold::Acquire(const std::string& name)
{
    // Drops the earlier hold first, so a failed call leaves the object holding nothing.
    Release();
    int fd = ::open(SystemNamePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SystemNameHold::Release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace plat
