/*
 * Converts settings between text and numbers around a few plain string calls. Real and hexadecimal
 * numbers are read through GetProfileString, and the typed writers all end in WriteProfileString,
 * so the file holds readable text.
 */
#include "tessora/core/ProfileValues.h"

#include "tessora/core/TextUtils.h"

#include "platform/codepage.h"
#include "platform/hexdigit.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string GetProfileString(const char* section, const char* key, const char* def, const std::string& file,
                             size_t maxLen)
{
    // A null section or key gives the default; the Windows call would list the names instead.
    std::string value = (section && key) ? plat::ProfileGet(section, key, def ? def : "", file) : (def ? def : "");
    if (value.size() > maxLen)
        value.resize(maxLen);
    return value;
}

int GetProfileInt(const char* section, const char* key, int def, const std::string& file)
{
    return static_cast<int>(GetPrivateProfileInt(section, key, def, file.c_str()));
}

double GetProfileDouble(const char* section, const char* key, double def, const std::string& file)
{
    // The empty default makes a missing key look like an empty value, and both give def. A stored
    // "0,5" is read as 0.5.
    std::string value = GetProfileString(section, key, "", file, 127);
    if (value.empty())
        return def;
    std::replace(value.begin(), value.end(), ',', '.');
    return ParseDoubleC(value.c_str());
}

unsigned GetProfileHex(const char* section, const char* key, unsigned def, const std::string& file)
{
    char buf[16];
    // The default takes the same way as a stored value: 255 becomes "FF" and is parsed back.
    std::snprintf(buf, sizeof buf, "%X", def);
    return StrToHex(GetProfileString(section, key, buf, file));
}

bool WriteProfileString(const char* section, const char* key, const char* value, const std::string& file)
{
    return WritePrivateProfileString(section, key, value, file.c_str()) != FALSE;
}

bool WriteProfileInt(const char* section, const char* key, int value, const std::string& file)
{
    return WriteProfileString(section, key, std::to_string(value).c_str(), file);
}

bool WriteProfileHex(const char* section, const char* key, unsigned value, const std::string& file)
{
    char buf[16];
    // 10 is written as "000A"; a value that needs more than four digits keeps them all.
    std::snprintf(buf, sizeof buf, "%04X", value);
    return WriteProfileString(section, key, buf, file);
}

bool WriteProfileDouble(const char* section, const char* key, double value, const std::string& file)
{
    // %g keeps six significant digits, so 1234.5678 is stored as 1234.57.
    return WriteProfileString(section, key, FormatDoubleC("%g", value).c_str(), file);
}

// ===== Blank tests and numbers =============================================

std::string ReadRegString(plat::reg::Root root, const std::string& subkey, const std::string& name)
{
    return plat::reg::GetString(root, subkey, name).value_or(std::string());
}
