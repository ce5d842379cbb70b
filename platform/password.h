// Password hashes: salted crypt(3) SHA-512 ("$6$salt$hash"). A password is
// never kept or written in the clear; the main program and the
// administration kit both store and check passwords through these.
#pragma once

#include <string>

namespace plat {

// A new hash of `clear` with a fresh random salt; empty when the system
// could not make one (no random source).
std::string HashPassword(const std::string& clear);

// True when `stored` is a hash made by HashPassword and `clear` matches it.
// A stored value that is not such a hash never matches: a legacy clear
// password is the caller's to compare once and rewrite with HashPassword.
bool VerifyPassword(const std::string& clear, const std::string& stored);

// True when `stored` has the form of a SHA-512 crypt hash.
bool IsPasswordHash(const std::string& stored);

} // namespace plat
