#include "platform/systemname.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string Folder()
{
    std::string base;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x)
        base = x;
    else
        base = "/tmp/tessora-" + std::to_string(getuid());
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    ::mkdir(base.c_str(), 0700);
    std::string dir = base + "/names";
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

} // namespace

std::string SystemNamePath(const std::string& name)
{
    std::string leaf = name.empty() ? std::string("_") : name;
    for (char& c : leaf)
        if (c == '\0' || c == '/' || c == '\\')
            c = '_';
    if (leaf[0] == '.')
        leaf[0] = '_';
    return Folder() + "/" + leaf + ".lock";
}

bool IsSystemNameHeld(const std::string& name)
{
    int fd = ::open(SystemNamePath(name).c_str(), O_RDONLY | O_CLOEXEC);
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
