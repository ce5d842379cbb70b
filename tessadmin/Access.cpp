/*
 * Decides which access level a typed password opens and stores the passwords in the [User] section
 * of the kit's ini file. Every password passes through NormalPassword before it is hashed or
 * compared, so checking and storing must keep using the same form. CheckAccess relies on Matches,
 * which also turns clear values into hashes. EnsureNewPasswords repeats asking and
 * StoreNewPasswords for as long as the NewPasswords entry is "1".
 */
#include "tessadmin/Access.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/password.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {

// True when `normal` matches the stored value of `key`; a clear value is
// rewritten hashed.
bool Matches(const std::string& normal, const std::string& key, const std::string& kitIni)
{
    std::string stored = plat::ProfileGet("User", key, "", kitIni);
    // A level without a stored password cannot be entered through this check.
    if (stored.empty())
        return false;
    if (plat::IsPasswordHash(stored))
        return plat::VerifyPassword(normal, stored);
    if (NormalPassword(stored) != normal)
        return false;
    std::string hash = plat::HashPassword(normal);
    // A failed write does not refuse the user: the clear value stays and the next match tries
    // again.
    if (!hash.empty() && WritePrivateProfileString("User", key.c_str(), hash.c_str(), kitIni.c_str()))
        KitTrace("REHASH " + key);
    return true;
}

} // namespace

// Trims both ends and raises to upper case, keeping inner blanks: " ab c" gives "AB C", and only
// blanks give an empty text. Stored hashes are made from this form, so changing it would stop them
// matching.
std::string NormalPassword(const std::string& typed)
{
    size_t b = typed.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = typed.find_last_not_of(" \t\r\n");
    std::string s = typed.substr(b, e - b + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Returns one level flag, or 0 for no access. Advanced is tried before Standard, so a password
// stored for both opens the higher level.
uint32_t CheckAccess(const std::string& typed, uint32_t flags, const std::string& kitIni, const std::string& workDir)
{
    if (flags & EF_DEVELOPER)
        return EF_ADVANCED;
    const std::string normal = NormalPassword(typed);
    if (!normal.empty() && Matches(normal, "Advanced", kitIni))
        return EF_ADVANCED;
    // Anyone can type /INST: the empty entry admits only the first
    // configuration of an installation.
    const bool firstConfiguration = (flags & EF_INST) && !(flags & EF_OTHER) &&
                                    !plat::PathExists(plat::WithTrailingSlash(workDir) + "MACHINES.INI");
    if (normal.empty())
        return firstConfiguration ? EF_STANDARD : 0;
    if (Matches(normal, "Standard", kitIni))
        return EF_STANDARD;
    return 0;
}

int SetPasswordCommand(const std::string& level, std::istream& in, const std::string& kitIni, std::string* error)
{
    std::string key;
    if (strcasecmp(level.c_str(), "advanced") == 0)
        key = "Advanced";
    else if (strcasecmp(level.c_str(), "standard") == 0)
        key = "Standard";
    else {
        if (error)
            *error = "usage: TessAdmin --set-password advanced|standard (the password on standard input)";
        return 2;
    }
    std::string line;
    // Only the first line counts; input that is empty or fails leaves line empty and ends in the
    // refusal below.
    std::getline(in, line);
    const std::string normal = NormalPassword(line);
    if (normal.empty()) {
        if (error)
            *error = "no password given";
        return 1;
    }
    const std::string hash = plat::HashPassword(normal);
    if (hash.empty() || !WritePrivateProfileString("User", key.c_str(), hash.c_str(), kitIni.c_str())) {
        if (error)
            *error = "cannot write " + kitIni;
        return 1;
    }
    return 0;
}

bool PasswordsMustBeSet(const std::string& kitIni)
{
    return plat::ProfileGet("User", "NewPasswords", "", kitIni) == "1";
}

// Returns 0 when stored, otherwise the number EnsureNewPasswords hands to tell. Comparing normal
// forms means "abc" and "ABC " count as the same entry.
int StoreNewPasswords(const NewPasswords& typed, const std::string& kitIni)
{
    const std::string advanced = NormalPassword(typed.advanced), standard = NormalPassword(typed.standard);
    if (advanced.empty() || standard.empty() || advanced != NormalPassword(typed.advancedAgain) ||
        standard != NormalPassword(typed.standardAgain))
        return 645;
    // The same for both would make every standard user an advanced one.
    if (advanced == standard)
        return 646;
    // Both hashes are made before the first write, so a failed hash leaves the file as it was.
    const std::string advancedHash = plat::HashPassword(advanced), standardHash = plat::HashPassword(standard);
    // The null value removes NewPasswords, and it comes last: if an earlier write fails the entry
    // remains and the user is asked again.
    if (advancedHash.empty() || standardHash.empty() ||
        !WritePrivateProfileString("User", "Advanced", advancedHash.c_str(), kitIni.c_str()) ||
        !WritePrivateProfileString("User", "Standard", standardHash.c_str(), kitIni.c_str()) ||
        !WritePrivateProfileString("User", "NewPasswords", nullptr, kitIni.c_str()))
        return 603;
    KitTrace("NEWPASSWORDS");
    return 0;
}

bool EnsureNewPasswords(const std::string& kitIni, const std::function<std::optional<NewPasswords>()>& ask,
                        const std::function<void(int)>& tell)
{
    // The entry is read anew each round, so the loop ends once it has been removed. Cancelling
    // returns false and leaves it in place for the next start.
    while (PasswordsMustBeSet(kitIni)) {
        std::optional<NewPasswords> typed = ask();
        if (!typed)
            return false;
        if (int refused = StoreNewPasswords(*typed, kitIni))
            tell(refused);
    }
    return true;
}
