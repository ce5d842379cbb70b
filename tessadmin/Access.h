// Access to the kit: the technician's password against the hashes of
// TessAdmin.ini [User] Advanced and Standard, and setting them.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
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

// A kit installed from the medium still holds the medium's passwords, which
// anyone who has read its notes knows: [User] NewPasswords=1 says both must
// be chosen anew before the kit is used.
bool PasswordsMustBeSet(const std::string& kitIni);

struct NewPasswords {
    std::string advanced, advancedAgain, standard, standardAgain;
};

// Stores the hashes of both new passwords and removes the mark. 0 when done,
// else the number of the text that says why not: 645 empty or not typed the
// same twice, 646 the same for both levels, 603 the file was not written.
int StoreNewPasswords(const NewPasswords& typed, const std::string& kitIni);

// At the kit's start: while the mark is there, `ask` gets new passwords
// (nothing: the operator gives up) and `tell` shows why an answer was
// refused. False when the operator gave up: the kit does not start.
bool EnsureNewPasswords(const std::string& kitIni, const std::function<std::optional<NewPasswords>()>& ask,
                        const std::function<void(int)>& tell);
