/*
 * Answers Windows-style INI calls by turning the file name into a path, asking the plat::ini core
 * for the data and shaping the result for the caller. Reads go from ResolveFile to the core and
 * then through CopyValue or CopyList into the caller's buffer, while the plat:: forms hand back
 * whole strings. Writes pass KeepSecretsPrivate first and are refused when it fails. ResolveFile,
 * ProfileSnapshot and ProfileFlushCache share t_names, a table of found paths that each thread has
 * for itself.
 */
#include "platform/profile.h"

#include "platform/filemodes.h"
#include "platform/inifile.h"
#include "platform/password.h"
#include "platform/paths.h"

#include <sys/stat.h>

#include <cstring>
#include <unordered_map>

namespace {

// Space and bytes 9 to 13 (tab, line feed, vertical tab, form feed, carriage return), whatever the
// locale. The parameter is unsigned so that bytes above 127 do not turn negative.
bool IsBlankByte(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The names a ProfileSnapshot of this thread has found.
struct SnapshotNames {
    // Number of ProfileSnapshot objects alive on this thread; nested ones share `found`.
    int depth = 0;
    // Keyed by the name exactly as the caller spelled it, so two spellings of one file take two
    // entries.
    std::unordered_map<std::string, std::string> found;
};
thread_local SnapshotNames t_names;

std::string ResolveFile(const char* file)
{
    // A null or empty name gives an empty path without a search.
    if (!file || !*file)
        return std::string();
    if (t_names.depth == 0)
        return plat::FindPath(file);
    // Inside a snapshot the first search decides: a later change on disk does not alter the path
    // until the cache is flushed or the outermost snapshot ends.
    auto it = t_names.found.find(file);
    if (it == t_names.found.end())
        it = t_names.found.emplace(file, plat::FindPath(file)).first;
    return it->second;
}

std::string ResolveFile(const std::string& file)
{
    return ResolveFile(file.c_str());
}

// Copies a single value the Windows way: cut to size-1, returns what was
// copied without the terminator.
DWORD CopyValue(std::string_view v, char* buffer, DWORD size)
{
    // This guard also keeps `size - 1` below from wrapping, as DWORD is unsigned.
    if (!buffer || size == 0)
        return 0;
    // "hello" with size 4 copies "hel" and returns 3.
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    // An empty view may have a null data pointer, which memcpy must not get even for zero bytes.
    if (n)
        memcpy(buffer, v.data(), n);
    buffer[n] = '\0';
    return DWORD(n);
}

// Copies a double-NUL list; when it does not fit the buffer ends in two NULs
// and size-2 is returned.
DWORD CopyList(const std::vector<std::string>& items, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    // Every item carries its own NUL and one more ends the list: "a" and "bc" make 5 bytes and
    // need a buffer of 6, and 5 is returned.
    std::string list;
    for (const std::string& s : items) {
        list += s;
        list += '\0';
    }
    if (list.size() + 1 <= size) {
        memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        // An empty list has no item NUL, so the second one is written here when there is room.
        if (list.empty() && size >= 2)
            buffer[1] = '\0';
        return DWORD(list.size());
    }
    // Only size 1 with a non-empty list gets here; `size - 2` below would wrap.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    // The same 5-byte list with size 5 copies 3 bytes, puts NULs at 3 and 4 and returns 3, so the
    // last item may be cut short.
    memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer, DWORD size,
                              const char* file)
{
    if (!buffer || size == 0)
        return 0;
    std::string path = ResolveFile(file);
    // The section is tested first, so with both names null the sections are listed and the key is
    // not looked at.
    if (!section)
        return CopyList(plat::ini::Sections(path), buffer, size);
    if (!key)
        return CopyList(plat::ini::Keys(path, section), buffer, size);
    // A key that is present with an empty value gives the empty string, not the default.
    if (auto v = plat::ini::Get(path, section, key))
        return CopyValue(*v, buffer, size);
    // Windows cuts trailing blanks off the default too.
    std::string_view d = def ? std::string_view(def) : std::string_view();
    // Only spaces go, tabs stay: "abc  " becomes "abc".
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return CopyValue(d, buffer, size);
}

// Reads an optional sign and then digits up to the first other character: "12abc" gives 12, and a
// value with no leading number gives 0. The default serves only for a missing key or a null name.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file)
{
    if (!section || !key)
        return UINT(def);
    bool found = false;
    // The default passed is empty, so `found` alone tells a missing key from an empty value.
    std::string v = plat::ProfileGet(section, key, {}, file ? file : "", &found);
    if (!found)
        return UINT(def);
    size_t i = 0;
    while (i < v.size() && IsBlankByte((unsigned char)v[i]))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
        negative = v[i] == '-';
        ++i;
    }
    // Unsigned arithmetic wraps on overflow instead of being undefined. "-5" comes back as 0 - 5,
    // which a caller gets as -5 by converting to int.
    UINT n = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        n = n * 10u + UINT(v[i++] - '0');
    return negative ? 0u - n : n;
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file)
{
    if (!buffer || size == 0)
        return 0;
    if (!section)
        return CopyList({}, buffer, size);
    return CopyList(plat::ProfileSectionLines(section, file ? file : ""), buffer, size);
}

DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* file)
{
    return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, file);
}

namespace {

// A file that holds a password hash, or may hold a password by its name, is
// its owner's alone before anything goes in, and after every save (the
// rewrite keeps the file's permissions). A removal makes no file.
bool KeepSecretsPrivate(const std::string& path, bool hashGoesIn, bool adds)
{
    // Either reason is enough: a hash about to be written, or a file name that suggests a
    // password.
    if (!hashGoesIn && !plat::MayHoldPassword(path))
        return true;
    struct stat st {};
    // Any failure of stat counts as "no file", so a removal then goes on without MakeFilePrivate.
    if (!adds && ::stat(path.c_str(), &st) != 0)
        return true;
    return plat::MakeFilePrivate(path);
}

} // namespace

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    if (!section) {
        // All three NULL: flush, which for us means forget the cache.
        if (!key && !value) {
            plat::ProfileFlushCache();
            return TRUE;
        }
        return FALSE;
    }
    std::string path = ResolveFile(file);
    // Must come before the write, so that the secret never lands in a file others can read. The
    // `key && value` test also keeps null away from IsPasswordHash.
    if (!KeepSecretsPrivate(path, key && value && plat::IsPasswordHash(value), key && value))
        return FALSE;
    // The key is tested first: a null key deletes the section even when a value is given. An empty
    // value is not null and is stored.
    bool ok = !key     ? plat::ini::DeleteSection(path, section)
              : !value ? plat::ini::DeleteKey(path, section, key)
                       : plat::ini::Set(path, section, key, value);
    return ok ? TRUE : FALSE;
}

BOOL WritePrivateProfileSection(const char* section, const char* data, const char* file)
{
    if (!section)
        return FALSE;
    // Null data deletes the section; an empty string goes on below as a replacement with no lines.
    if (!data)
        return WritePrivateProfileString(section, nullptr, nullptr, file);
    std::vector<std::string> lines;
    // `data` must end in an empty string, as that alone stops the walk: "a=1\0b=2\0\0" gives two
    // lines.
    for (const char* q = data; *q; q += strlen(q) + 1)
        lines.emplace_back(q);
    const std::string path = ResolveFile(file);
    if (!KeepSecretsPrivate(path, false, true))
        return FALSE;
    return plat::ini::ReplaceSection(path, section, lines) ? TRUE : FALSE;
}

namespace plat {

std::string ProfileGet(const std::string& section, const std::string& key, const std::string& def,
                       const std::string& file, bool* found)
{
    // `found` is set on both outcomes, so the caller need not initialise it.
    std::optional<std::string> v = ini::Get(ResolveFile(file), section, key);
    if (found)
        *found = v.has_value();
    return v ? *v : def;
}

std::vector<std::string> ProfileKeys(const std::string& section, const std::string& file)
{
    return ini::Keys(ResolveFile(file), section);
}

std::vector<std::string> ProfileSections(const std::string& file)
{
    return ini::Sections(ResolveFile(file));
}

std::vector<std::string> ProfileSectionLines(const std::string& section, const std::string& file)
{
    return ini::SectionLines(ResolveFile(file), section);
}

// Clears the found names of the calling thread only; a snapshot on another thread keeps its paths.
void ProfileFlushCache()
{
    t_names.found.clear();
    ini::FlushCache();
}

// The depth is per thread, so a snapshot must be destroyed on the thread that made it.
ProfileSnapshot::ProfileSnapshot()
{
    ++t_names.depth;
}

ProfileSnapshot::~ProfileSnapshot()
{
    // An inner snapshot leaves the names for the outer one; the last to go drops them.
    if (--t_names.depth == 0)
        t_names.found.clear();
}

} // namespace plat
