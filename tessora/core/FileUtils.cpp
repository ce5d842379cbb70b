#include "tessora/core/FileUtils.h"

#include "tessora/core/TextUtils.h"

#include "platform/binio.h"
#include "platform/clock.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

bool FileExists(const std::string& path)
{
    return !IsBlank(path) && plat::PathExists(path);
}

std::string GetFileNamePart(const std::string& path)
{
    if (IsBlank(path))
        return {};
    auto pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Nanoseconds since the epoch of the last write; 0 when the file is missing.
static long long WriteTime(const std::string& path)
{
    struct stat st {};
    if (::stat(plat::FindPath(path).c_str(), &st) != 0)
        return 0;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

int CompareFileTimes(const std::string& a, const std::string& b)
{
    long long ta = WriteTime(a), tb = WriteTime(b);
    return ta > tb ? 1 : ta < tb ? -1 : 0;
}

// Up to four dotted numbers, each at most 0xFFFF, as one 64-bit version.
static std::uint64_t ParseVersion(const char* p)
{
    std::uint64_t parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && *p >= '0' && *p <= '9'; ++i) {
        std::uint64_t v = 0;
        while (*p >= '0' && *p <= '9')
            v = std::min<std::uint64_t>(v * 10 + std::uint64_t(*p++ - '0'), 0xFFFF);
        parts[i] = v;
        if (*p != '.')
            break;
        ++p;
    }
    return (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3];
}

// The version marker: TESSORA-FILE-VERSION: followed by up to four dotted
// numbers. Our programs carry no Windows version resource.
static std::optional<std::uint64_t> ReadFileVersion(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(plat::FindPath(path).c_str(), "rb"), &std::fclose);
    if (!f)
        return std::nullopt;
    static const std::string marker = TESSORA_FILE_VERSION_MARKER;
    const size_t keep = marker.size() + 32;
    // A program that reads versions holds the bare marker as well (this
    // text): a marker counts only with a number after it.
    auto versionAt = [&](const std::string& window, size_t pos) {
        const char c = window[pos + marker.size()];
        return c >= '0' && c <= '9';
    };
    std::string window;
    size_t from = 0;
    std::vector<char> chunk(1 << 20);
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0) {
        window.append(chunk.data(), got);
        size_t pos;
        while ((pos = window.find(marker, from)) != std::string::npos && window.size() - pos >= keep) {
            if (versionAt(window, pos))
                return ParseVersion(window.c_str() + pos + marker.size());
            from = pos + 1;
        }
        // Keep a marker whose end is still to come, or the tail one may start in.
        const size_t cut = pos != std::string::npos ? pos : window.size() > keep ? window.size() - keep : 0;
        window.erase(0, cut);
        from = from > cut ? from - cut : 0;
    }
    // A marker in the last few bytes of the file.
    window.append(keep, '\0');
    for (size_t pos = window.find(marker, from); pos != std::string::npos; pos = window.find(marker, pos + 1))
        if (versionAt(window, pos))
            return ParseVersion(window.c_str() + pos + marker.size());
    return std::nullopt;
}

DWORD GetFileVersion(const std::string& path, DWORD* high, DWORD* low)
{
    std::uint64_t v = ReadFileVersion(path).value_or(0);
    if (high)
        *high = DWORD(v >> 32);
    if (low)
        *low = DWORD(v & 0xFFFFFFFFu);
    return DWORD(v >> 32);
}

int CompareFileVersions(const std::string& newFile, const std::string& installedFile)
{
    {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(plat::FindPath(installedFile).c_str(), "rb"), &std::fclose);
        if (!f)
            return 3;
    }
    auto a = ReadFileVersion(newFile), b = ReadFileVersion(installedFile);
    if (a && b && *a != *b)
        return *a > *b ? 2 : -2;
    return CompareFileTimes(newFile, installedFile);
}

static std::string FileSafe(std::string s)
{
    for (char& c : s)
        if (!IsAsciiAlnum(c))
            c = '_';
    return s;
}

std::string MakeUniqueFileName(const char* prefix, const char* suffix, const std::string& folder)
{
    std::string p = prefix ? prefix : "";
    std::string s = suffix ? suffix : "";
    if (p.empty())
        p = "NN";
    else if (p.front() == '>')
        p.erase(0, 1);
    if (s.empty())
        s = "0";
    p = FileSafe(p);
    s = FileSafe(s);
    for (int n = 1; n <= 999; ++n) {
        std::string name = p + "_" + s;
        if (n >= 2)
            name += "(" + std::to_string(n) + ")";
        std::string path = folder + name + ".TXT";
        if (!FileExists(path))
            return path;
    }
    return {};
}

bool DeleteFiles(const std::string& folder)
{
    // A blank folder would mean the current or root folder: never.
    if (IsBlank(folder))
        return false;
    fs::path dir = plat::FindPath(plat::WithTrailingSlash(plat::MapWindowsPath(folder)));
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return true;
    if (!fs::is_directory(dir, ec))
        return false;
    bool ok = true;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        ok = false;
    for (const auto& e : entries) {
        std::error_code rec;
        fs::remove_all(e, rec); // a symbolic link goes, not what it points to
        if (rec)
            ok = false;
    }
    return ok;
}

std::string GetErrorText(int code)
{
    return std::error_code(code, std::generic_category()).message();
}

std::string GetLastErrorText()
{
    return GetErrorText(errno);
}
