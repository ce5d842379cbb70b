/*
 * Pins down FormatChecked, which fills printf-style placeholders only when the values match them
 * in number and kind, and otherwise returns the text unchanged with the values appended.
 */
#include "tessora/core/TextFormat.h"

#include <gtest/gtest.h>

TEST(FormatChecked, FillsMatchingPlaceholders)
{
    EXPECT_EQ(FormatChecked("Error %X (%s)", {0x85LL, std::string("ER12")}), "Error 85 (ER12)");
    // 2.25 is exact in binary, so the tie goes to the even digit, 2.2.
    EXPECT_EQ(FormatChecked("%d%% done, %.1f", {50LL, 2.25}), "50% done, 2.2");
    EXPECT_EQ(FormatChecked("%03d|%-4s|", {7LL, std::string("ab")}), "007|ab  |");
    EXPECT_EQ(FormatChecked("plain", {}), "plain");
}

TEST(FormatChecked, MismatchAppendsTheValues)
{
    // Wrong kind, wrong count, unknown conversion, absurd width: never a
    // read of something not supplied.
    EXPECT_EQ(FormatChecked("Reply %d", {std::string("%n%s%s")}), "Reply %d %n%s%s");
    EXPECT_EQ(FormatChecked("Reply %s %s", {std::string("x")}), "Reply %s %s x");
    EXPECT_EQ(FormatChecked("No placeholder", {5LL}), "No placeholder 5");
    EXPECT_EQ(FormatChecked("Bad %n", {5LL}), "Bad %n 5");
    EXPECT_EQ(FormatChecked("Wide %99999d", {5LL}), "Wide %99999d 5");
    EXPECT_EQ(FormatChecked("End %", {}), "End %");
}
