#include "platform/nocase.h"

#include <gtest/gtest.h>

namespace {

TEST(NoCaseTest, FoldsTheLettersOfTheCodePage)
{
    struct {
        unsigned char upper, lower;
    } cases[] = {
        {'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xC9, 0xE9}, {0xDE, 0xFE}, // ASCII and Latin-1 letters
        {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF},               // S, OE, Z with caron, Y diaeresis
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::FoldByte(c.upper), c.lower) << int(c.upper);
        EXPECT_EQ(plat::FoldByte(c.lower), c.lower) << int(c.lower);
    }
    const unsigned char unchanged[] = {'0', '[', '@', 0xD7, 0xDF, 0x80}; // no case: signs, sharp s, euro
    for (unsigned char c : unchanged)
        EXPECT_EQ(plat::FoldByte(c), c) << int(c);
}

TEST(NoCaseTest, ComparesAndFoldsWholeNames)
{
    EXPECT_TRUE(plat::EqualsNoCase("TESSORA.INI", "Tessora.ini"));
    EXPECT_TRUE(plat::EqualsNoCase("\xC9TAT", "\xE9tat"));
    EXPECT_FALSE(plat::EqualsNoCase("Tessora.ini", "Tessora.in"));
    EXPECT_FALSE(plat::EqualsNoCase("\xD7", "\xF7")); // the multiplication sign has no lower case
    EXPECT_EQ(plat::FoldCase("Options \x8A"), "options \x9A");
}

} // namespace
