#include "platform/textlines.h"

#include <gtest/gtest.h>

using plat::SplitLines;

TEST(SplitLinesTest, LineEndsAndCuts)
{
    using V = std::vector<std::string>;
    const struct {
        std::string text;
        size_t max;
        V lines;
    } cases[] = {
        {"", std::string::npos, {}},
        {"\n", std::string::npos, {""}},
        {"a\r\nb\nc", std::string::npos, {"a", "b", "c"}},   // CR LF, LF, last line without end
        {"a\n\n", std::string::npos, {"a", ""}},             // a final LF opens no line
        {"a\r\r\n\rb\r", std::string::npos, {"a\r", "\rb"}}, // one CR before the LF only
        {"abcdef\r\nxy", 3, {"abc", "xy"}},                  // cut after the CR is gone
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text, c.max), c.lines) << '"' << c.text << '"';
}
