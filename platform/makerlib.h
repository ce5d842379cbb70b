// Maker libraries (a dispenser maker's driver library): a shared object
// opened by absolute path only, never through a search path, its entries
// found by name. ELF has no stdcall decoration, so "_Dsp@8" is asked for as
// "_Dsp".
#pragma once

#include <string>

namespace plat {

// "_Dsp@8" -> "_Dsp"; a name without a trailing "@digits" stays as it is.
std::string UndecoratedName(const std::string& name);

class MakerLibrary {
public:
    MakerLibrary() = default;
    ~MakerLibrary(); // releases the library
    MakerLibrary(const MakerLibrary&) = delete;
    MakerLibrary& operator=(const MakerLibrary&) = delete;

    // Loads the library at `path`, which must be absolute. False (reason in
    // Error()) for a relative name, a missing file or one that does not load.
    bool Open(const std::string& path);
    bool IsOpen() const { return handle_ != nullptr; }
    // The entry of that name (decoration dropped), null when missing.
    void* Entry(const std::string& name) const;
    template <class F> F EntryAs(const std::string& name) const { return reinterpret_cast<F>(Entry(name)); }
    void Close();
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

} // namespace plat
