/*
 * Makes a uniquely named folder for a test, reads and writes whole files in it, and deletes the
 * tree on destruction.
 */
#include "platform/testing/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace plat::test {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessora-test-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl itself, so the path is taken from there afterwards.
    if (!mkdtemp(tmpl.data()))
        std::abort();
    path_ = tmpl + "/";
}

TempDir::~TempDir()
{
    namespace fs = std::filesystem;
    // The error code keeps these calls from throwing in a destructor. The iterator enters a folder
    // only on increment, after its permissions were widened.
    std::error_code ec;
    // Read-only folders inside would stop the removal.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The walk does not visit the top folder itself.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream f(path_ + name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TempDir::Read(const std::string& name) const
{
    std::ifstream f(path_ + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace plat::test
