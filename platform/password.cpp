/*
 * Makes and checks SHA-512 crypt hashes through libcrypt. Both directions share one format check,
 * so a hash that is handed out is also one that verification accepts. The work area is wiped once
 * the result has been used.
 */
#include "platform/password.h"

#include <crypt.h>
#include <cstring>
#include <memory>

namespace plat {

std::string HashPassword(const std::string& clear)
{
    // crypt reads a C string and would stop at the zero byte, so "ab\0cd" would hash the same as
    // "ab".
    if (clear.find('\0') != std::string::npos)
        return {};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Null entropy: libcrypt takes the salt from the system's random source.
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, setting, sizeof setting))
        return {};
    auto data = std::make_unique<crypt_data>();
    const char* h = crypt_rn(clear.c_str(), setting, data.get(), sizeof *data);
    if (!h || !IsPasswordHash(h))
        return {};
    // The result points into the work area, so it is copied before the wipe.
    std::string out = h;
    explicit_bzero(data.get(), sizeof *data);
    return out;
}

bool IsPasswordHash(const std::string& stored)
{
    // $6$[rounds=N$]salt$86 characters of hash
    if (stored.compare(0, 3, "$6$") != 0)
        return false;
    // The last '$' must come after the one at index 2, or there is no salt field.
    size_t last = stored.rfind('$');
    if (last <= 2 || stored.size() - last - 1 != 86)
        return false;
    for (size_t i = 3; i < stored.size(); ++i) {
        char c = stored[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/' ||
                  c == '$' || c == '=';
        if (!ok)
            return false;
    }
    return true;
}

bool VerifyPassword(const std::string& clear, const std::string& stored)
{
    if (!IsPasswordHash(stored) || clear.find('\0') != std::string::npos)
        return false;
    auto data = std::make_unique<crypt_data>();
    // The stored hash serves as the setting: crypt takes the salt and rounds from it and returns a
    // full string to compare.
    const char* h = crypt_rn(clear.c_str(), stored.c_str(), data.get(), sizeof *data);
    bool match = false;
    if (h && std::strlen(h) == stored.size()) {
        // Compared in constant time, so the time taken tells nothing.
        unsigned char diff = 0;
        for (size_t i = 0; i < stored.size(); ++i)
            diff |= (unsigned char)(h[i] ^ stored[i]);
        match = diff == 0;
    }
    explicit_bzero(data.get(), sizeof *data);
    return match;
}

} // namespace plat
