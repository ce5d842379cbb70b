#include "tessora/core/ZipNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
std::uint32_t U16(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t U32(const unsigned char* p)
{
    return U16(p) | U16(p + 2) << 16;
}
} // namespace

bool ReadZipEntryNames(const std::string& path, std::vector<ZipEntryName>& entries, std::string& error)
{
    entries.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() < (size_t(1) << 31))
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    // The end record sits in the last 64 KiB + 22 bytes.
    if (data.size() < 22) {
        error = "not a ZIP archive";
        return false;
    }
    size_t eocd = std::string::npos;
    size_t lowest = data.size() > 65557 ? data.size() - 65557 : 0;
    for (size_t i = data.size() - 22 + 1; i-- > lowest;)
        if (U32(&data[i]) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd == std::string::npos) {
        error = "no ZIP end record (damaged or a part is missing)";
        return false;
    }
    std::uint32_t count = U16(&data[eocd + 10]);
    std::uint32_t dirSize = U32(&data[eocd + 12]);
    std::uint32_t dirOffset = U32(&data[eocd + 16]);
    if (std::uint64_t(dirOffset) + dirSize > eocd) {
        error = "ZIP directory runs past the end (damaged or a part is missing)";
        return false;
    }
    size_t p = dirOffset;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (p + 46 > eocd || U32(&data[p]) != 0x02014b50) {
            error = "damaged ZIP directory";
            return false;
        }
        std::uint32_t nameLen = U16(&data[p + 28]), extraLen = U16(&data[p + 30]), commentLen = U16(&data[p + 32]);
        std::uint32_t external = U32(&data[p + 38]);
        std::uint32_t local = U32(&data[p + 42]);
        if (p + 46 + nameLen > eocd || local >= dirOffset) {
            error = "damaged ZIP directory";
            return false;
        }
        ZipEntryName e;
        e.name.assign(reinterpret_cast<const char*>(&data[p + 46]), nameLen);
        // The Unix mode in the high half marks a link whichever system the
        // entry says made it: unzip honours it for several of them.
        e.symlink = ((external >> 16) & 0170000) == 0120000;
        e.size = U32(&data[p + 24]);
        if (e.size == 0xffffffffu) {
            // The real size is in the ZIP64 extra field; unreadable counts
            // as too big.
            e.size = UINT64_MAX;
            size_t x = p + 46 + nameLen, xEnd = std::min<size_t>(x + extraLen, eocd);
            while (x + 4 <= xEnd) {
                std::uint32_t id = U16(&data[x]), len = U16(&data[x + 2]);
                if (id == 0x0001 && len >= 8 && x + 4 + 8 <= xEnd) {
                    e.size = std::uint64_t(U32(&data[x + 4])) | std::uint64_t(U32(&data[x + 8])) << 32;
                    break;
                }
                x += 4 + size_t(len);
            }
        }
        entries.push_back(e);
        p += 46 + size_t(nameLen) + extraLen + commentLen;
    }
    return true;
}

bool IsSafeZipEntry(const ZipEntryName& entry)
{
    const std::string& n = entry.name;
    if (n.empty() || entry.symlink || n.find('\0') != std::string::npos)
        return false;
    if (n[0] == '/' || n[0] == '\\' || (n.size() >= 2 && n[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= n.size()) {
        size_t end = n.find_first_of("/\\", start);
        std::string part = n.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

std::uint64_t ZipUnpackedSize(const std::vector<ZipEntryName>& entries)
{
    std::uint64_t total = 0;
    for (const auto& e : entries)
        total = e.size > UINT64_MAX - total ? UINT64_MAX : total + e.size;
    return total;
}
