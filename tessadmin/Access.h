// Access to the kit: the technician's password against the hashes of
// TessAdmin.ini [User] Advanced and Standard, and setting them.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

// The access level the typed password gives: EF_ADVANCED, EF_STANDARD or 0.
// The developer flag grants advanced access; in installation mode (not of
// another customer's edition) an empty entry is the standard password, but
// only while the work folder has no MACHINES.INI yet. A stored clear value
// is accepted and rewritten as a hash where the file is writable.
uint32_t CheckAccess(const std::string& typed, uint32_t flags, const std::string& kitIni, const std::string& workDir);

// The password in its compared form: trimmed, in capitals.
std::string NormalPassword(const std::string& typed);

// TessAdmin --set-password advanced|standard: reads one line from `in` and
// writes its hash to [User] of `kitIni`. Returns the process exit code.
int SetPasswordCommand(const std::string& level, std::istream& in, const std::string& kitIni, std::string* error);
