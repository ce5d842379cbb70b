/*
 * Checks conversion between code page 1252, UTF-8 and QString, both for bytes that must survive a
 * round trip and for input that has to become a question mark.
 */
#include "platform/codepage.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

TEST(CodepageTest, EveryByteRoundTrips)
{
    std::string all;
    // Starts at 1, leaving out NUL, and includes bytes such as 0x81 that the code page leaves
    // undefined; they must come back too.
    for (int c = 1; c < 256; ++c)
        all += char(c);
    std::string utf8 = plat::Cp1252ToUtf8(all);
    EXPECT_EQ(plat::Utf8ToCp1252(utf8), all);
    EXPECT_EQ(plat::FromQ(plat::ToQ(all)), all);
}

TEST(CodepageTest, MapsTheWindowsLettersAndMarksTheRest)
{
    struct {
        std::string cp1252;
        std::string utf8;
    } cases[] = {
        {"\x80", "\xE2\x82\xAC"}, // euro sign
        {"\xE8", "\xC3\xA8"},     // è
        {"\x9C", "\xC5\x93"},     // œ
        {"abc", "abc"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(plat::Cp1252ToUtf8(c.cp1252), c.utf8);
        EXPECT_EQ(plat::Utf8ToCp1252(c.utf8), c.cp1252);
    }
    EXPECT_EQ(plat::Utf8ToCp1252("\xE4\xB8\xAD"), "?"); // not in the code page
    EXPECT_EQ(plat::Utf8ToCp1252("a\xC3"), "a?");       // cut short
    // The literal is split because a 'b' directly after \xFF would be read as another hex digit.
    EXPECT_EQ(plat::Utf8ToCp1252("\xFF"
                                 "b"),
              "?b"); // not UTF-8
    EXPECT_EQ(plat::ToQ("\x80"), QString(QChar(0x20AC)));
}

} // namespace
