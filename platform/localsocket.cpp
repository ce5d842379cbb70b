#include "platform/localsocket.h"

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::string RuntimeSubfolder(const std::string& sub)
{
    std::string base;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x)
        base = x;
    else
        base = "/tmp/tessora-" + std::to_string(getuid());
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    ::mkdir(base.c_str(), 0700);
    std::string dir = base + "/" + sub;
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

bool LocalSocketAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace plat
