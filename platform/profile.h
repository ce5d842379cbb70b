// Private-profile (INI) files with the Windows semantics the settings files
// were written for, over the INI core (platform/inifile.h): truncation to the
// caller's buffer, double-NUL lists, NULL value deletes a key, NULL key
// deletes a section, all three NULL flushes the cache. The file name may be a
// Windows path and is found without regard to case (platform/paths.h); a new
// file is created under the name asked for. Matching, trimming, quotes, the
// cache of parsed files and crash-safe writes are the core's: a write returns
// FALSE when the file cannot be written or a name or value holds a line break
// (a key name "=", a section name "]"), and the file is then left as it was.
// All functions are thread-safe.
#pragma once

#include "platform/inifile.h"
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

// For a batch of reads of files nobody changes meanwhile (the fuzz targets
// read every key of every settings file): while one lives on this thread,
// each file name is found and its file read once, and later reads on this
// thread take both from memory. A write through these functions drops that
// file's copy, so it reads back what it wrote.
class ProfileSnapshot {
public:
    ProfileSnapshot();
    ~ProfileSnapshot();
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

private:
    ini::Snapshot m_files;
};

} // namespace plat
