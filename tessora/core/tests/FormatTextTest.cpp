/*
 * Checks text formatting from templates, splitting text at separators, and the clearing and
 * copying of a match request. The formatting tests hook the formatter's log for as long as a
 * LogCatcher lives, so they can assert both the returned text and the number of complaints. The
 * splitting and bad-template tests run tables of cases, and the request test compares records as
 * bytes.
 */
#include "tessora/core/FormatText.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/core/TokenString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// SetFormatTextLog hands back the handler it replaces, and the destructor puts that one back, so
// catchers must end in reverse order of creation. The handler captures this, so the object must
// stay where it was built.
struct LogCatcher {
    LogCatcher()
    {
        previous = SetFormatTextLog([this](const std::string& s) { lines.push_back(s); });
    }
    ~LogCatcher() { SetFormatTextLog(previous); }
    std::vector<std::string> lines;
    std::function<void(const std::string&)> previous;
};

} // namespace

TEST(FormatText, FillsMatchingPlaceholders)
{
    LogCatcher log;
    EXPECT_EQ(FormatText("%g %s into %g %s", {1.5, std::string("L"), 2.5, std::string("L")}), "1.5 L into 2.5 L");
    EXPECT_EQ(FormatText("1/%g (%d%%)", {384.0, 12LL}), "1/384 (12%)");
    // 2.25 is exact in binary and lies midway between 2.2 and 2.3; printf rounding to even gives
    // 2.2, padded to width 5.
    EXPECT_EQ(FormatText("%5.01f|%-3d|", {2.25, 7LL}), "  2.2|7  |");
    EXPECT_EQ(FormatText("no placeholder", {}), "no placeholder");
    EXPECT_TRUE(log.lines.empty());
}

TEST(FormatText, ABadTemplateIsShownAsWrittenAndLogged)
{
    struct Case {
        const char* templ;
        std::vector<TextArg> args;
    };
    const Case cases[] = {
        {"%s of %s", {std::string("a")}}, // too few arguments
        {"%d", {1LL, 2LL}},               // too many
        {"%s", {3LL}},                    // a number for a text
        {"%d", {std::string("x")}},       // a text for a number
        {"%n%d", {1LL, 2LL}},             // a writing conversion
        {"%*d", {1LL, 2LL}},              // a width argument
        {"%99999999d", {1LL}},            // a huge width
        {"ends in %", {}},
    };
    for (const Case& c : cases) {
        // A new catcher for each case keeps the count per template: one line, however many
        // placeholders are wrong.
        LogCatcher log;
        EXPECT_EQ(FormatText(c.templ, c.args), c.templ) << c.templ;
        EXPECT_EQ(log.lines.size(), 1u) << c.templ;
    }
}

TEST(TokenString, SplitsAndTrims)
{
    struct Case {
        const char* text;
        const char* seps;
        std::vector<std::string> parts;
    };
    // Empty parts at the start or in the middle are kept, but a separator at the end adds none: "
    // A ; ;B;" gives A, an empty part and B. Each character of seps separates on its own.
    const Case cases[] = {
        {"A/B-C", "\\/-", {"A", "B", "C"}},
        {" A ; ;B;", ";", {"A", "", "B"}},
        {";A", ";", {"", "A"}},
        {"", ";", {}},
        {"12\\05\\2024", "\\/-", {"12", "05", "2024"}},
        {"no separator", ";", {"no separator"}},
        {"a\tb\t", "\t", {"a", "b"}},
    };
    for (const Case& c : cases) {
        CTokenString t(c.text);
        EXPECT_EQ(t.Split(c.seps), int(c.parts.size())) << c.text;
        ASSERT_EQ(t.GetCount(), int(c.parts.size()));
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(t.GetToken(int(i)), c.parts[i]) << c.text;
        EXPECT_EQ(t.GetToken(int(c.parts.size())), "");
        EXPECT_EQ(t.GetToken(-1), "");
    }
    CTokenString unsplit("A;B");
    EXPECT_EQ(unsplit.GetCount(), 0);
}

TEST(MatchRequest, ClearedAndCopiedWhole)
{
    CMatchRequest r;
    EXPECT_EQ(r.SizeIndex, 0);
    EXPECT_EQ(r.BaseIndex, 0);
    EXPECT_EQ(r.Correction.Size, COLORREC_SIZE);
    BYTE bytes[COLORREC_SIZE];
    ColorRecToBytes(r.Correction, bytes);
    // The loop starts at byte 4 because the record is not all zero after clearing: Size holds
    // COLORREC_SIZE.
    for (size_t i = 4; i < COLORREC_SIZE; ++i)
        ASSERT_EQ(bytes[i], 0) << i;

    r.Colorants[31] = 1;
    r.MaxSize = 1000;
    r.ActSize = 1200;
    r.SizeUnit = "cc";
    std::strcpy(r.Correction.Dye[4], "RO");
    r.Correction.Quantity[4] = 17;
    CMatchRequest copy;
    copy = r;
    EXPECT_EQ(copy.SizeUnit, "cc");
    EXPECT_EQ(copy.Colorants[31], 1u);
    BYTE a[COLORREC_SIZE], b[COLORREC_SIZE];
    ColorRecToBytes(r.Correction, a);
    ColorRecToBytes(copy.Correction, b);
    EXPECT_EQ(std::memcmp(a, b, COLORREC_SIZE), 0);
    copy.Clear();
    EXPECT_EQ(copy.Colorants[31], 0u);
    EXPECT_TRUE(copy.SizeUnit.empty());
}
