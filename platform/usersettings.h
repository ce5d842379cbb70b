// Per-user program settings (GetSetting / SaveSetting of the forms run
// time): kept in the registry stand-in under HKCU
// "Software\VB and VBA Program Settings\<application>\<section>". Values are
// stored byte for byte, so control characters (a CR LF) survive.
#pragma once

#include <string>

namespace plat {

std::string SettingsKey(const std::string& application, const std::string& section);

// The stored value, or `def` when there is none.
std::string GetSetting(const std::string& application, const std::string& section, const std::string& key,
                       const std::string& def = {});
bool SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& value);

} // namespace plat
