#include "platform/localsocket.h"

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// A folder of ours that no one else can enter: a real folder (no link),
// owned by us, 0700.
bool IsPrivateFolder(const std::string& dir)
{
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::string RuntimeFolder()
{
    std::string base;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        base = x;
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        ::mkdir(base.c_str(), 0700);
        return base;
    }
    // The fallback under the temporary folder: anyone may have made it
    // first. Every program of the user walks the same names and takes the
    // first that is privately ours (making it where missing), so they
    // still meet; past those, a fresh one of this process alone.
    std::string tmp = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t && *t == '/')
        tmp = t;
    while (tmp.size() > 1 && tmp.back() == '/')
        tmp.pop_back();
    base = tmp + "/tessora-" + std::to_string(::getuid());
    for (int n = 0; n < 16; ++n) {
        const std::string dir = n == 0 ? base : base + "." + std::to_string(n);
        ::mkdir(dir.c_str(), 0700);
        if (IsPrivateFolder(dir))
            return dir;
    }
    std::string fresh = base + ".XXXXXX";
    if (::mkdtemp(fresh.data()))
        return fresh;
    const std::string last = base + ".0";
    ::mkdir(last.c_str(), 0700);
    if (IsPrivateFolder(last))
        return last;
    // Nothing usable: a folder that cannot be, so channels there simply
    // fail rather than meet in someone else's.
    return "/dev/null/tessora";
}

std::string RuntimeSubfolder(const std::string& sub)
{
    const std::string base = RuntimeFolder();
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
