#include "platform/filemodes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

void KeepFilesFromOthers()
{
    const mode_t old = ::umask(022);
    ::umask(old | 022);
}

bool MakeFilePrivate(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    return ::chmod(path.c_str(), st.st_mode & 07700) == 0;
}

} // namespace plat
