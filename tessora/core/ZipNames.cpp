#include "tessora/core/ZipNames.h"

#include "platform/nocase.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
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

namespace {

std::uint64_t U64(const unsigned char* p)
{
    return std::uint64_t(U32(p)) | std::uint64_t(U32(p + 4)) << 32;
}

struct File {
    std::FILE* f;
    ~File()
    {
        if (f)
            std::fclose(f);
    }
    bool Read(std::uint64_t at, unsigned char* to, size_t n) const
    {
        return fseeko(f, off_t(at), SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
    }
};

// The directory is held in memory to be walked: a bound far above any
// package's (some 300 bytes a name) keeps a forged size from taking it all.
constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t(256) << 20;

} // namespace

bool ReadZipEntryNames(const std::string& path, std::vector<ZipEntryName>& entries, std::string& error)
{
    entries.clear();
    File file{std::fopen(path.c_str(), "rb")};
    if (!file.f) {
        error = "cannot open " + path;
        return false;
    }
    // Only the end record and the directory are read, never the contents.
    if (fseeko(file.f, 0, SEEK_END) != 0) {
        error = "cannot read " + path;
        return false;
    }
    const std::uint64_t fileSize = std::uint64_t(ftello(file.f));
    if (fileSize < 22) {
        error = "not a ZIP archive";
        return false;
    }
    // The end record sits in the last 64 KiB + 22 bytes.
    const std::uint64_t tailAt = fileSize > 65557 ? fileSize - 65557 : 0;
    std::vector<unsigned char> tail(size_t(fileSize - tailAt));
    if (!file.Read(tailAt, tail.data(), tail.size())) {
        error = "cannot read " + path;
        return false;
    }
    size_t e = std::string::npos;
    for (size_t i = tail.size() - 22 + 1; i-- > 0;)
        if (U32(&tail[i]) == 0x06054b50) {
            e = i;
            break;
        }
    if (e == std::string::npos) {
        error = "no ZIP end record (damaged or a part is missing)";
        return false;
    }
    std::uint64_t eocd = tailAt + e;
    std::uint64_t count = U16(&tail[e + 10]);
    std::uint64_t dirSize = U32(&tail[e + 12]);
    std::uint64_t dirOffset = U32(&tail[e + 16]);
    // Past 65,535 entries or 4 GB the figures are in the ZIP64 end record,
    // which a locator just before the end record points at.
    if (count == 0xffff || dirSize == 0xffffffffu || dirOffset == 0xffffffffu) {
        unsigned char locator[20], record[56];
        if (eocd >= 20 && file.Read(eocd - 20, locator, sizeof locator) && U32(locator) == 0x07064b50) {
            const std::uint64_t at = U64(locator + 8);
            if (at + sizeof record > eocd - 20 || !file.Read(at, record, sizeof record) || U32(record) != 0x06064b50) {
                error = "damaged ZIP64 end record";
                return false;
            }
            count = U64(record + 32);
            dirSize = U64(record + 40);
            dirOffset = U64(record + 48);
            eocd = at;
        }
    }
    if (dirOffset > eocd || dirSize > eocd - dirOffset) {
        error = "ZIP directory runs past the end (damaged or a part is missing)";
        return false;
    }
    if (dirSize > kMaxDirectoryBytes) {
        error = "the ZIP directory is too large";
        return false;
    }
    std::vector<unsigned char> data(static_cast<size_t>(dirSize));
    if (!file.Read(dirOffset, data.data(), data.size())) {
        error = "cannot read " + path;
        return false;
    }
    // The whole directory is walked, whatever the end record counts: an
    // entry it left out would escape every check.
    const size_t end = data.size();
    size_t p = 0;
    while (p < end) {
        if (p + 46 > end || U32(&data[p]) != 0x02014b50) {
            error = "damaged ZIP directory";
            return false;
        }
        std::uint32_t nameLen = U16(&data[p + 28]), extraLen = U16(&data[p + 30]), commentLen = U16(&data[p + 32]);
        std::uint32_t external = U32(&data[p + 38]);
        std::uint32_t local = U32(&data[p + 42]);
        if (p + 46 + nameLen > end || (local != 0xffffffffu && local >= dirOffset)) {
            error = "damaged ZIP directory";
            return false;
        }
        ZipEntryName z;
        z.name.assign(reinterpret_cast<const char*>(&data[p + 46]), nameLen);
        // The Unix mode in the high half marks a link whichever system the
        // entry says made it: unzip honours it for several of them.
        const std::uint32_t type = (external >> 16) & 0170000;
        z.symlink = type == 0120000;
        z.special = type != 0 && type != 0100000 && type != 0040000 && !z.symlink;
        z.size = U32(&data[p + 24]);
        const bool wideSize = z.size == 0xffffffffu;
        if (wideSize)
            z.size = UINT64_MAX; // until the ZIP64 field says; unreadable counts as too big
        const size_t xEnd = std::min<size_t>(p + 46 + nameLen + extraLen, end);
        for (size_t x = p + 46 + nameLen; x + 4 <= xEnd;) {
            std::uint32_t id = U16(&data[x]), len = U16(&data[x + 2]);
            if (x + 4 + len > xEnd)
                break;
            if (id == 0x0001 && wideSize && len >= 8)
                z.size = U64(&data[x + 4]);
            // Unicode Path: version, the CRC-32 of the name it stands for,
            // then the name unzip writes when that CRC matches.
            if (id == 0x7075 && len >= 5 && data[x + 4] == 1) {
                z.unicodeName.assign(reinterpret_cast<const char*>(&data[x + 9]), len - 5);
                const uLong crc = crc32(crc32(0L, Z_NULL, 0), &data[p + 46], uInt(nameLen));
                z.unicodeWritten = crc == U32(&data[x + 5]);
            }
            x += 4 + size_t(len);
        }
        entries.push_back(z);
        p += 46 + size_t(nameLen) + extraLen + commentLen;
    }
    if (p != end || entries.size() != count) {
        error = "damaged ZIP directory (it holds " + std::to_string(entries.size()) + " entries, its end record " +
                std::to_string(count) + ")";
        entries.clear();
        return false;
    }
    return true;
}

namespace {

bool IsSafeZipName(const std::string& n)
{
    if (n.empty() || n.find('\0') != std::string::npos)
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

} // namespace

const std::string& ZipWrittenName(const ZipEntryName& entry)
{
    return entry.unicodeWritten ? entry.unicodeName : entry.name;
}

bool IsSafeZipEntry(const ZipEntryName& entry)
{
    // Both names are checked: which one unzip writes is its own choice.
    return !entry.symlink && !entry.special && IsSafeZipName(entry.name) &&
           (entry.unicodeName.empty() || IsSafeZipName(entry.unicodeName));
}

std::string ZipNamesRefusal(const std::vector<ZipEntryName>& entries)
{
    for (const auto& e : entries) {
        if (e.symlink)
            return "the archive holds a link: " + e.name;
        if (e.special)
            return "the archive holds a device, pipe or socket, which is no file to take in: " + e.name;
        if (!IsSafeZipEntry(e))
            return "the archive holds a name that leads out of its folder: " + e.name +
                   (e.unicodeName.empty() ? std::string() : " (" + e.unicodeName + ")");
    }
    // Every folder on the way to a name, and the name itself, by its folded
    // form: two spellings of one are two folders or files to unzip, one to
    // the take-in, which finds names without regard to case.
    std::unordered_map<std::string, std::string> seen;
    for (const auto& e : entries) {
        std::string path = ZipWrittenName(e);
        std::replace(path.begin(), path.end(), '\\', '/');
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        for (size_t cut = path.find('/');; cut = path.find('/', cut + 1)) {
            const std::string step = path.substr(0, cut);
            const auto [it, added] = seen.emplace(plat::FoldCase(step), step);
            if (!added && it->second != step)
                return "the archive holds names that differ only in case: " + it->second + ", " + step;
            if (cut == std::string::npos)
                break;
        }
    }
    return {};
}

std::uint64_t ZipUnpackedSize(const std::vector<ZipEntryName>& entries)
{
    std::uint64_t total = 0;
    for (const auto& e : entries)
        total = e.size > UINT64_MAX - total ? UINT64_MAX : total + e.size;
    return total;
}
