// Settings values read and written with defaults: private-profile files by
// full path, and registry strings.
#pragma once

#include "platform/registry.h"

#include <cstddef>
#include <string>

// The file is a full path (found without regard to case). A null default
// reads as empty. The string forms read values of any length; `maxLen`
// keeps the old cut for callers that store into a fixed field.

std::string GetProfileString(const char* section, const char* key, const char* def, const std::string& file,
                             size_t maxLen = std::string::npos);
int GetProfileInt(const char* section, const char* key, int def, const std::string& file);
// A comma is read as the decimal point; an empty value gives the default.
double GetProfileDouble(const char* section, const char* key, double def, const std::string& file);
unsigned GetProfileHex(const char* section, const char* key, unsigned def, const std::string& file);

// A null value deletes the key. False when the file could not be written.
bool WriteProfileString(const char* section, const char* key, const char* value, const std::string& file);
bool WriteProfileInt(const char* section, const char* key, int value, const std::string& file);
// At least four upper-case hexadecimal digits ("%04X").
bool WriteProfileHex(const char* section, const char* key, unsigned value, const std::string& file);
// With a point whatever the locale ("%g").
bool WriteProfileDouble(const char* section, const char* key, double value, const std::string& file);

// A string value of the registry; empty when missing.
std::string ReadRegString(plat::reg::Root root, const std::string& subkey, const std::string& name);
