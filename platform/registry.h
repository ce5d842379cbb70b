// Registry stand-in: HKLM and HKCU kept as files in one folder (default
// $XDG_CONFIG_HOME/tessora/registry, overridden by TESSORA_REGISTRY_DIR).
// Keys are backslash paths, compared without regard to case; values are
// strings or DWORDs.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <string>
#include <vector>

namespace plat::reg {

enum class Root { LocalMachine, CurrentUser };

std::string Folder();

// A string value; an expandable string comes back with its %NAME%
// environment variables expanded (an unknown name stays as written).
std::optional<std::string> GetString(Root root, const std::string& key, const std::string& name);
std::optional<DWORD> GetDword(Root root, const std::string& key, const std::string& name);
bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value);
bool SetDword(Root root, const std::string& key, const std::string& name, DWORD value);
// An expandable string (REG_EXPAND_SZ): stored as given, expanded on reading.
bool SetExpandString(Root root, const std::string& key, const std::string& name, const std::string& value);
bool DeleteValue(Root root, const std::string& key, const std::string& name);
bool DeleteKey(Root root, const std::string& key); // with its subkeys
bool KeyExists(Root root, const std::string& key);
std::vector<std::string> ValueNames(Root root, const std::string& key);
std::vector<std::string> SubKeys(Root root, const std::string& key);

} // namespace plat::reg
