/*
 * Limits access through the process umask for files made later and through the mode bits for a
 * single named file.
 */
#include "platform/filemodes.h"

#include "platform/nocase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

void KeepFilesFromOthers()
{
    // The umask can only be read by setting it, hence two calls; an old 077 stays 077.
    const mode_t old = ::umask(022);
    ::umask(old | 022);
}

bool MakeFilePrivate(const std::string& path)
{
    // O_EXCL fails on an existing path, leaving its contents untouched for the mode check below.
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
    // Owner and special bits stay: 0644 becomes 0600.
    return ::chmod(path.c_str(), st.st_mode & 07700) == 0;
}

bool MayHoldPassword(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const char* secret : {"TessAdmin.ini", "Conversion.ini", "TESSORA.INI"})
        if (EqualsNoCase(name, secret))
            return true;
    return false;
}

} // namespace plat
