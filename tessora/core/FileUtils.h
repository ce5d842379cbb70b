// File helpers: existence, names, times and versions, unique names, emptying
// a folder, and the system's error texts.
#pragma once

#include "platform/wintypes.h"

#include <string>

bool FileExists(const std::string& path);
// The text after the last "\", "/" or ":".
std::string GetFileNamePart(const std::string& path);
// 1 when A was written later than B, -1 earlier, 0 at the same time.
int CompareFileTimes(const std::string& a, const std::string& b);
// 3 when B cannot be read; 2 / -2 when A's version is higher / lower; else
// CompareFileTimes. Versions come from a marker in the file (see
// TESSORA_FILE_VERSION_MARKER); files without one compare by time.
int CompareFileVersions(const std::string& newFile, const std::string& installedFile);
// The file's version as two 32-bit halves (major<<16|minor, build<<16|rev);
// returns the high half, 0 (and both halves 0) when the file carries none.
DWORD GetFileVersion(const std::string& path, DWORD* high, DWORD* low);
#define TESSORA_FILE_VERSION_MARKER "TESSORA-FILE-VERSION:"

// A path "<folder><prefix>_<suffix>.TXT" (or "...(n).TXT") that does not
// exist yet; empty when 999 candidates exist.
std::string MakeUniqueFileName(const char* prefix, const char* suffix, const std::string& folder);
// Deletes everything inside the folder; the folder stays. A blank folder
// deletes nothing. False when something could not be deleted.
bool DeleteFiles(const std::string& folder);

// The system's text for an error number.
std::string GetErrorText(int code);
std::string GetLastErrorText();
