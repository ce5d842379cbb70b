/*
 * Loads a shared object from an absolute path and looks up its entries by undecorated name. One
 * handle is held at a time: opening again releases the previous library first, and entry pointers
 * are valid only while it stays loaded.
 */
#include "platform/makerlib.h"

#include <cctype>

#include <dlfcn.h>
#include <sys/stat.h>

namespace plat {

std::string UndecoratedName(const std::string& name)
{
    // For "_Dsp@8" the '@' is at 4 and only digits follow, giving "_Dsp"; "@8" and "_Dsp@" come
    // back unchanged.
    size_t at = name.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == name.size())
        return name;
    for (size_t i = at + 1; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return name;
    return name.substr(0, at);
}

MakerLibrary::~MakerLibrary()
{
    Close();
}

bool MakerLibrary::Open(const std::string& path)
{
    Close();
    error_.clear();
    // dlopen searches the library path for a name without a slash; only an
    // absolute path names one file.
    if (path.empty() || path[0] != '/') {
        error_ = "not an absolute path: " + path;
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "no such file: " + path;
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = ::dlerror();
        error_ = e ? e : "cannot load " + path;
        return false;
    }
    path_ = path;
    return true;
}

void* MakerLibrary::Entry(const std::string& name) const
{
    if (!handle_)
        return nullptr;
    ::dlerror();
    return ::dlsym(handle_, UndecoratedName(name).c_str());
}

void MakerLibrary::Close()
{
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

} // namespace plat
