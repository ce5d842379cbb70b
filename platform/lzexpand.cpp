/*
 * Handles SZDD-compressed files through libmspack: one function gives back the full file name, the
 * other unpacks the contents. Each call has its own decompressor, freed by Szdd on every way out,
 * after the header is closed.
 */
#include "platform/lzexpand.h"

#include "platform/atomicfile.h"

#include <mspack.h>

#include <cstdio>
#include <filesystem>

namespace plat {

namespace {
struct Szdd {
    msszdd_decompressor* d = mspack_create_szdd_decompressor(nullptr);
    ~Szdd()
    {
        if (d)
            mspack_destroy_szdd_decompressor(d);
    }
};
} // namespace

std::string LzExpandedName(const std::string& compressedPath)
{
    Szdd s;
    if (!s.d)
        return {};
    msszddd_header* h = s.d->open(s.d, compressedPath.c_str());
    if (!h)
        return {};
    char missing = h->missing_char;
    s.d->close(s.d, h);
    std::string name = std::filesystem::path(compressedPath).filename().string();
    // "SETUP.EX_" with missing character 'E' gives "SETUP.EXE". A name without the '_' stays as it
    // is; no stored character gives an empty result.
    if (name.empty() || name.back() != '_' || missing == 0)
        return missing == 0 ? std::string() : name;
    name.back() = missing;
    return name;
}

bool LzExpandFile(const std::string& compressedPath, const std::string& target)
{
    Szdd s;
    if (!s.d)
        return false;
    msszddd_header* h = s.d->open(s.d, compressedPath.c_str());
    if (!h)
        return false;
    // Unpacked beside the target first, so a failed extraction leaves the target untouched.
    std::string temp = target + ".lzx";
    int rc = s.d->extract(s.d, h, temp.c_str());
    s.d->close(s.d, h);
    std::error_code ec;
    if (rc != MSPACK_ERR_OK) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    if (!ReplaceWithFile(temp, target)) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace plat
