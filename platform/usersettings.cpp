/*
 * Reads and writes single strings in the current user's registry. Both directions build the path
 * with SettingsKey, so a value is found again under the same application, section and key.
 */
#include "platform/usersettings.h"

#include "platform/registry.h"

namespace plat {

std::string SettingsKey(const std::string& application, const std::string& section)
{
    return "Software\\VB and VBA Program Settings\\" + application + "\\" + section;
}

std::string GetSetting(const std::string& application, const std::string& section, const std::string& key,
                       const std::string& def)
{
    auto v = reg::GetString(reg::Root::CurrentUser, SettingsKey(application, section), key);
    // def is returned only if the lookup yields nothing.
    return v ? *v : def;
}

bool SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& value)
{
    return reg::SetString(reg::Root::CurrentUser, SettingsKey(application, section), key, value);
}

} // namespace plat
