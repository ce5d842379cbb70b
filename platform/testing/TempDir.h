// A temporary folder for one test, removed with everything in it (even
// after the test made parts of it read-only).
#pragma once

#include <string>

namespace plat::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, with a trailing slash.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

    // Whole files by name inside the folder (binary, no conversion).
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    std::string path_;
};

} // namespace plat::test
