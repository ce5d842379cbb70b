/*
 * Feeds literal balance replies to the mtsics parsers and compares the results, with no port or
 * balance involved. The checks follow a reply's path: whether its line is complete, whether it
 * answers the command sent, which code it carries, and then the weight or level versions in it.
 * The tests share no state and can run in any order.
 */
#include "tessora/machines/MtSics.h"

#include <gtest/gtest.h>

using namespace mtsics;

TEST(MtSics, ReplyCodes)
{
    // The second field decides the code once the head is accepted. "EX" shows that a leading E
    // alone is not an error reply, and "S " that a missing status still reads as kOk.
    struct Case {
        const char* reply;
        int code;
    } cases[] = {
        {"S S      12.34 g\r\n", kOk},
        {"S D      12.34 g\r\n", kDynamic},
        {"S I\r\n", kNotExecutable},
        {"S +\r\n", kOverload},
        {"Z -\r\n", kUnderload},
        {"ES\r\n", kSyntaxError},
        {"ET\r\n", kTransmissionError},
        {"EL\r\n", kLogicalError},
        {"XYZ\r\n", kUnusable},
        {"EX\r\n", kUnusable},
        {"", kUnusable},
        {"Z A\r\n", kOk},
        {"S ", kOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyCode(c.reply), c.code) << c.reply;
}

// A reply belongs to a command only when headed by the command's reply head
// (or when it is one of the error replies).
TEST(MtSics, RepliesBelongToTheirCommand)
{
    // The reply head is not always the command: SI is answered under S and @ under I4. Heads match
    // as whole words, so T does not claim "TA S", and the command's case does not matter.
    struct Case {
        const char* command;
        const char* line;
        bool mine;
    } cases[] = {
        {"T", "T S      5.00 g", true},
        {"T", "T I", true},
        {"T", "T +", true},
        {"T", "ES", true},
        {"T", "EL  ", true},
        {"T", "S S      5.00 g", false}, // a late weight is no tare
        {"T", "TA S", false},
        {"T", "XT S      5.00 g", false},
        {"T", "", false},
        {"S", "S S      5.00 g", true},
        {"S", "T S      5.00 g", false},
        {"SI", "S D      1.00 g", true},
        {"si", "S D      1.00 g", true},
        {"@", "I4 A \"0123\"", true},
        {"@", "@", false},
        {"I1", "I4 A \"0123\"", false},
        {"I1", "I1 A \"0123\" \"2.30\"", true},
        {"Z", "Z A", true},
        {"Z", "ZI S", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsReplyTo(c.command, c.line), c.mine) << c.command << " / " << c.line;
}

TEST(MtSics, Weights)
{
    Weight w = ParseWeight("S D      12.34 g\r\n");
    EXPECT_EQ(w.code, kDynamic);
    EXPECT_DOUBLE_EQ(w.grams, 12.34);
    w = ParseWeight("S S     -0.004 g\r\n");
    EXPECT_EQ(w.code, kOk);
    EXPECT_DOUBLE_EQ(w.grams, -0.004);
    EXPECT_EQ(long(w.grams * 1000), -4); // truncated toward zero
    // A decimal comma is read like a point, so "1234,5" gives 1234.5.
    w = ParseWeight("S S   1234,5 g\r\n");
    EXPECT_DOUBLE_EQ(w.grams, 1234.5);
    w = ParseWeight("S S  +7 g\r\n");
    EXPECT_DOUBLE_EQ(w.grams, 7);
    // Failing codes come through; a reply without a value is unusable.
    EXPECT_EQ(ParseWeight("S +\r\n").code, kOverload);
    EXPECT_EQ(ParseWeight("ES\r\n").code, kSyntaxError);
    EXPECT_EQ(ParseWeight("S S\r\n").code, kUnusable);
    EXPECT_EQ(ParseWeight("S S    abc g\r\n").code, kUnusable);
    // Text that a number parser may accept is still refused when the value is not finite: 1e999
    // overflows a double.
    EXPECT_EQ(ParseWeight("S S  1e999 g\r\n").code, kUnusable);
    EXPECT_EQ(ParseWeight("S S  nan g\r\n").code, kUnusable);
}

TEST(MtSics, LevelVersions)
{
    // The first quoted string lists the supported levels and the version strings follow by level
    // number. "013" omits level 2, so v[2] is 0 although "1.00" stands in its place. A version
    // packs major and minor into one word: "2.30" becomes 2 * 65536 + 30 = 131102.
    std::uint32_t v[4];
    ASSERT_TRUE(ParseLevels("I1 A \"013\" \"2.30\" \"2.22\" \"1.00\" \"1.50\"\r\n", v));
    EXPECT_EQ(v[0], (2u << 16) | 30u);
    EXPECT_EQ(v[1], (2u << 16) | 22u);
    EXPECT_EQ(v[2], 0u);
    EXPECT_EQ(v[3], (1u << 16) | 50u);
    ASSERT_TRUE(ParseLevels("i1 a \"3\"", v)); // level listed, version missing
    EXPECT_EQ(v[3], 0u);
    EXPECT_FALSE(ParseLevels("ES\r\n", v));
    EXPECT_FALSE(ParseLevels("", v));
    EXPECT_EQ(CommandLine("SI"), "SI\r\n");
    EXPECT_TRUE(IsComplete("S S 1 g\r\n"));
    // The line feed ends a reply; a carriage return alone means more is to come.
    EXPECT_FALSE(IsComplete("S S 1 g\r"));
}
