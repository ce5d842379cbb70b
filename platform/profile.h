// Private-profile (INI) files with the Windows semantics the settings files
// were written for: case-insensitive sections and keys, first match wins,
// blanks trimmed, one pair of surrounding quotes removed, truncation to the
// caller's buffer, double-NUL lists, NULL value deletes a key, NULL key
// deletes a section, CR LF for what we write, every other line kept.
// The file name is found without regard to case (platform/paths.h); a new
// file is created under the name asked for.
//
// Reads come from a cache of parsed files, checked against the file's
// identity on disk (device, inode, size, time stamp) at every call, so a
// change by another program is seen at the next read. Writes replace the
// file atomically and return FALSE when it cannot be written (missing or
// read-only folder, unreadable file) or when a name or value holds a line
// break (a key name "=", a section name "]"), which would add lines of its
// own; the file is then left as it was. All functions are thread-safe.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer, DWORD size,
                              const char* file);
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file);
DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* file);
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
BOOL WritePrivateProfileSection(const char* section, const char* data, const char* file);

namespace plat {

// Whole-value forms for callers that keep a std::string (no length limit).
// `found` tells a missing key from an empty value.
std::string ProfileGet(const std::string& section, const std::string& key, const std::string& def,
                       const std::string& file, bool* found = nullptr);
std::vector<std::string> ProfileKeys(const std::string& section, const std::string& file);
std::vector<std::string> ProfileSections(const std::string& file);
// "key=value" lines of a section, as GetPrivateProfileSection gives them.
std::vector<std::string> ProfileSectionLines(const std::string& section, const std::string& file);

// Drops every cached file, so the next read goes to disk (tests).
void ProfileFlushCache();

} // namespace plat
