/*
 * Hashes passwords and checks them against stored values, both well formed and broken. A hash
 * carries its own salt, so two hashes of one password differ and verifying needs just the password
 * and the stored text.
 */
#include "platform/password.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordTest, HashesAreSaltedAndVerify)
{
    std::string a = plat::HashPassword("SECRET");
    std::string b = plat::HashPassword("SECRET");
    ASSERT_TRUE(plat::IsPasswordHash(a)) << a;
    EXPECT_EQ(a.compare(0, 3, "$6$"), 0);
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_EQ(a.find("SECRET"), std::string::npos);
    EXPECT_TRUE(plat::VerifyPassword("SECRET", a));
    EXPECT_TRUE(plat::VerifyPassword("SECRET", b));
    // Case, a trailing space, nothing at all and a missing last letter: the password is neither
    // folded nor trimmed nor matched by its beginning.
    for (const char* wrong : {"secret", "SECRET ", "", "SECRE"})
        EXPECT_FALSE(plat::VerifyPassword(wrong, a)) << wrong;
    std::string empty = plat::HashPassword("");
    EXPECT_TRUE(plat::VerifyPassword("", empty));
    std::string accented = plat::HashPassword("caf\xE9");
    EXPECT_TRUE(plat::VerifyPassword("caf\xE9", accented));
    EXPECT_FALSE(plat::VerifyPassword("cafe", accented));
}

TEST(PasswordTest, ClearOrMalformedValuesNeverMatch)
{
    std::string h = plat::HashPassword("x");
    // The bad forms include a hash one character short, one character long, and one with 86 hash
    // characters but no salt part.
    for (std::string stored : {std::string("x"), std::string(""), std::string("$6$"), std::string("$1$abc$def"),
                               h.substr(0, h.size() - 1), h + "A", "$6$" + std::string(86, 'a')}) {
        EXPECT_FALSE(plat::VerifyPassword("x", stored)) << stored;
        EXPECT_FALSE(plat::IsPasswordHash(stored)) << stored;
    }
    std::string tampered = h;
    // Another letter in the last place keeps the form valid, so the refusal below comes from the
    // comparison and not from the format check.
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    EXPECT_TRUE(plat::IsPasswordHash(tampered));
    EXPECT_FALSE(plat::VerifyPassword("x", tampered));
    // A password with a zero byte inside gets an empty result instead of a hash.
    EXPECT_EQ(plat::HashPassword(std::string("a\0b", 3)), "");
}

} // namespace
