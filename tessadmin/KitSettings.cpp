/*
 * Reads and writes the main program's settings as text and decides when two texts mean the same
 * setting. Read, Write and Stored each get their path from FilePath; an empty path gives the
 * default, false and nullopt in turn. The Write template in the header asks Stored and SameSetting
 * first, and reaches the Write here only when the setting would really change. No state is kept
 * between calls, so each call works on the files as they are at that moment.
 */
#include "tessadmin/KitSettings.h"

#include "tessadmin/KitBase.h"
#include "tessadmin/KitHelpers.h"

#include "platform/profile.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace kitsettings {

std::string FilePath(settings::File file)
{
    using settings::File;
    switch (file) {
    case File::Profile:
        return modMain::MainSettingsFile();
    case File::Ini:
        return modMain::WorkFile("TESSORA.INI");
    case File::Machines:
        return modMain::WorkFile("MACHINES.INI");
    default:
        return {}; // the kit writes no other file of the main program
    }
}

std::string Read(settings::File file, const char* section, const char* name, const std::string& def)
{
    const std::string path = FilePath(file);
    if (path.empty())
        return def;
    return GetIniString(section, name, def, path);
}

bool Write(settings::File file, const char* section, const char* name, const std::optional<std::string>& value)
{
    const std::string path = FilePath(file);
    if (path.empty())
        return false;
    // The file already says so: its line (or its absence) stays as it is.
    if (name && Stored(file, section, name) == value)
        return true;
    // A null value pointer deletes the key, which is how an empty optional becomes a deletion; an
    // empty string instead stores the key with an empty value.
    const bool ok = WritePrivateProfileString(section, name, value ? value->c_str() : nullptr, path.c_str()) != FALSE;
    KitTrace(std::string(ok ? "WRITE " : "FAILED ") + path + " [" + section + "] " + name);
    return ok;
}

std::optional<std::string> Stored(settings::File file, const char* section, const char* name)
{
    const std::string path = FilePath(file);
    // `found` separates a key stored with an empty value from a missing key, since both read as
    // "". SameSetting depends on that difference.
    bool found = false;
    std::string v = path.empty() ? std::string() : plat::ProfileGet(section, name, "", path, &found);
    return found ? std::optional<std::string>(v) : std::nullopt;
}

namespace {

// The number a whole text reads as (blanks around it, a comma for the
// point); nullopt for anything else.
std::optional<double> Number(const std::string& text, int base)
{
    std::string s = text;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::nullopt;
    s.erase(0, b);
    if (base == 10) {
        // Only the first comma is changed: " 31,20 " is trimmed, becomes "31.20" and gives 31.2,
        // while "1,2,3" becomes "1.2,3" and is refused by the character check.
        if (size_t comma = s.find(','); comma != std::string::npos)
            s[comma] = '.';
        if (s.find_first_not_of("+-.0123456789") != std::string::npos)
            return std::nullopt; // no exponents, hex or words
    } else if (s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    if (base == 10) {
        // Whatever the process's locale: strtod under a comma locale stopped
        // at the point, and every decimal read as changed.
        if (s[0] == '+')
            s.erase(0, 1);
        // from_chars accepts no leading plus, hence its removal above. The end pointer must reach
        // the end of the text, so "1.2.3" stops after "1.2" and is refused.
        double v = 0;
        const auto read = std::from_chars(s.data(), s.data() + s.size(), v);
        if (read.ec != std::errc() || read.ptr != s.data() + s.size())
            return std::nullopt;
        return v;
    }
    // Only hex digits get this far, so a sign or an "0x" prefix has already been refused. "0409"
    // and "409" both give 1033.
    char* end = nullptr;
    const double v = double(std::strtoull(s.c_str(), &end, base));
    if (end != s.c_str() + s.size())
        return std::nullopt;
    return v;
}

template <class Def>
bool SameNumber(Def def, int base, const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a == b)
        return true;
    // A missing key reads as its default: writing the default adds a line
    // that changes nothing.
    const std::optional<double> x = a ? Number(*a, base) : std::optional<double>(double(def));
    const std::optional<double> y = b ? Number(*b, base) : std::optional<double>(double(def));
    // A text that is no number equals nothing but the identical text, which the first test has
    // already accepted. With a default of 5, a missing key equals "5" and "5.0" but not "abc".
    return x && y && *x == *y;
}

} // namespace

bool SameSetting(const settings::IntKey& k, const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return SameNumber(k.def, 10, a, b);
}

bool SameSetting(const settings::HexKey& k, const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return SameNumber(k.def, 16, a, b);
}

bool SameSetting(const settings::DoubleKey& k, const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return SameNumber(k.def, 10, a, b);
}

bool SameSetting(const settings::StringKey& k, const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    const std::string def = k.def ? k.def : "";
    // Either side, when missing, stands for the default; a null default counts as "". With default
    // "X", deleting a stored "X" changes nothing, and neither does writing "X" where the key is
    // missing. The comparison is exact, including case.
    return a ? *a == b.value_or(def) : b.value_or(def) == def;
}

bool SameSetting(const settings::FolderKey&, const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    // No default is applied for folders: a missing key and a stored empty text count as different,
    // so the change is written.
    return a == b;
}

std::string ReciprocalText(const std::string& text)
{
    return DoubleToText(text);
}

// Reads digits up to the first other character and ignores the rest, so "12 mm" gives 12 and "3.7"
// gives 3. A sign must be followed directly by a digit.
std::optional<long long> WholeNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // The limit is one above INT_MAX so that "-2147483648" passes before its sign is applied;
        // the range test after the loop then refuses "2147483648". Stopping here also keeps `v`
        // from overflowing on long digit strings.
        if (v > INT_MAX + 1LL)
            return std::nullopt;
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        return std::nullopt;
    return v;
}

} // namespace kitsettings
