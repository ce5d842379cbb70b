// A temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace plat::test {

// Each object owns its folder. Copying is ruled out because the first copy destroyed would delete
// the folder under the other.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessora-plat-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so tmpl holds the real name afterwards.
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl + "/";
    }
    ~TempDir()
    {
        std::error_code ec;
        // A test may have taken rights away from the folder, and without them its contents could
        // not be removed. Errors go to ec, so the destructor does not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, with a trailing slash.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream f(path_ + name, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // A file that cannot be opened reads as an empty string.
    std::string Read(const std::string& name) const
    {
        std::ifstream f(path_ + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

} // namespace plat::test
