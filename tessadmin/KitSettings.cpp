#include "tessadmin/KitSettings.h"

#include "tessadmin/KitBase.h"
#include "tessadmin/KitHelpers.h"

#include "platform/profile.h"

#include <cctype>
#include <climits>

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
    const bool ok = WritePrivateProfileString(section, name, value ? value->c_str() : nullptr, path.c_str()) != FALSE;
    KitTrace(std::string(ok ? "WRITE " : "FAILED ") + path + " [" + section + "] " + name);
    return ok;
}

std::string ReciprocalText(const std::string& text)
{
    return DoubleToText(text);
}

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
        if (v > INT_MAX + 1LL)
            return std::nullopt;
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        return std::nullopt;
    return v;
}

} // namespace kitsettings
