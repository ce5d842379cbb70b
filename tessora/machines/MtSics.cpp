/*
 * Composes commands and reads replies as functions of their text alone, with no state between
 * calls. ReplyJudge picks the line that belongs to a command out of what arrives, ParseWeight
 * reads a number only after ReplyCode has accepted the reply, and ParseLevels checks its own reply
 * head. Letters and numbers are handled without the C locale, so a regional setting does not
 * change what is understood.
 */
#include "tessora/machines/MtSics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace mtsics {

namespace {

// A whole number at the start of s (blanks skipped, optional sign), 0 when
// there is none; saturates instead of overflowing.
long LeadingInt(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    long v = 0;
    // The limit is tested before the multiplication, so the value reaches 1000000009 at most and
    // fits a 32-bit long. Once it is past the limit, further digits are read but change nothing.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v > 100000000 ? v : v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

bool StartsNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = char(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

std::string ReplyHead(std::string_view command)
{
    const size_t blank = command.find(' ');
    // Without a blank, find gives npos and the whole command becomes the head.
    std::string head(command.substr(0, blank));
    for (char& c : head)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    if (head == "@")
        return "I4";
    if (head == "SI" || head == "SIR")
        return "S";
    return head;
}

bool IsReplyTo(std::string_view command, std::string_view line)
{
    // Trailing blanks go first, so "ES " still counts as the error reply.
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    if (line == "ES" || line == "ET" || line == "EL")
        return true;
    const std::string head = ReplyHead(command);
    // An empty head would be a prefix of every line, so an empty command accepts nothing but the
    // error replies.
    if (head.empty() || !StartsNoCase(line, head))
        return false;
    // The character behind the head must end the word: for the command "T" the line "TA A" is
    // refused, although it starts with T.
    return line.size() == head.size() || line[head.size()] == ' ';
}

plat::serial::ReplyJudge ReplyJudge(std::string_view command)
{
    // The command is copied into the judge, which may be called after the text behind the view is
    // gone.
    return plat::serial::LineJudge(
        [cmd = std::string(command)](std::string_view line) { return IsReplyTo(cmd, line); });
}

std::string CommandLine(std::string_view command)
{
    std::string line(command);
    line += "\r\n";
    return line;
}

bool IsComplete(std::string_view reply)
{
    return reply.find("\r\n") != std::string_view::npos;
}

int ReplyCode(std::string_view reply)
{
    const size_t blank = reply.find(' ');
    // Only the character behind the first blank decides: "S D" is dynamic and "S +" an overload,
    // while "S S" and "I4 A" fall to the default as accepted.
    if (blank != std::string_view::npos) {
        const char c = blank + 1 < reply.size() ? reply[blank + 1] : '\0';
        switch (c) {
        case '+':
            return kOverload;
        case '-':
            return kUnderload;
        case 'D':
            return kDynamic;
        case 'I':
            return kNotExecutable;
        default:
            return kOk;
        }
    }
    // Looks at the first two characters only, so the reply may still carry its "\r\n".
    if (reply.size() >= 2 && reply[0] == 'E') {
        switch (reply[1]) {
        case 'L':
            return kLogicalError;
        case 'S':
            return kSyntaxError;
        case 'T':
            return kTransmissionError;
        default:
            break;
        }
    }
    return kUnusable;
}

Weight ParseWeight(std::string_view reply)
{
    Weight w;
    w.code = ReplyCode(reply);
    if (w.code != kOk && w.code != kDynamic)
        return w;
    // The two codes let through above arise only when a blank was found, so first is a valid
    // position here.
    const size_t first = reply.find(' ');
    const size_t second = reply.find(' ', first + 1);
    if (second == std::string_view::npos) {
        w.code = kUnusable;
        return w;
    }
    size_t i = second;
    while (i < reply.size() && reply[i] == ' ')
        ++i;
    // The number as written, with a decimal comma read as a point.
    std::string number;
    // from_chars does not take a leading plus sign, so it is skipped.
    if (i < reply.size() && reply[i] == '+')
        ++i;
    // Stops at the first character that cannot belong to a number, usually the blank before the
    // unit. "S D    -0,004 g" leaves "-0.004".
    for (; i < reply.size() && number.size() < 64; ++i) {
        const char c = reply[i];
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')
            number += c;
        else if (c == ',')
            number += '.';
        else
            break;
    }
    double grams = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), grams);
    if (number.empty() || ec != std::errc() || end == number.data() || !std::isfinite(grams)) {
        // The weight stays 0 when the number is refused, so the code has to be checked before the
        // value is used.
        w.code = kUnusable;
        return w;
    }
    w.grams = grams;
    return w;
}

bool ParseLevels(std::string_view reply, std::uint32_t versions[4])
{
    // Cleared first, so that each way out leaves defined values.
    for (int d = 0; d < 4; ++d)
        versions[d] = 0;
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // Cuts the reply at its quotation marks, so the quoted texts land at the odd positions: the
    // levels at 1 and the versions at 3, 5, 7 and 9. The limit bounds the work on a reply full of
    // quotation marks.
    while (pieces.size() < 15) {
        const size_t q = reply.find('"', start);
        if (q == std::string_view::npos)
            break;
        pieces.push_back(reply.substr(start, q - start));
        start = q + 1;
    }
    pieces.push_back(reply.substr(std::min(start, reply.size())));
    if (!StartsNoCase(pieces[0], "I1 A") || pieces.size() < 2)
        return false;
    const std::string_view levels = pieces[1];
    for (int d = 0; d < 4; ++d) {
        if (levels.find(char('0' + d)) == std::string_view::npos)
            continue;
        // The place follows from the level number and not from its rank among the listed ones:
        // with levels "03", level 3 is still read at 9.
        const size_t at = size_t(3 + 2 * d);
        if (at >= pieces.size())
            continue;
        const std::string_view v = pieces[at];
        const size_t dot = v.find('.');
        const long major = LeadingInt(v.substr(0, dot));
        const long minor = dot == std::string_view::npos ? 0 : LeadingInt(v.substr(dot + 1));
        // Version "2.30" has major 2 and minor 30 and gives 0x0002001E. The mask keeps a large
        // minor number out of the upper half.
        versions[d] = (std::uint32_t(major) << 16) | (std::uint32_t(minor) & 0xFFFFu);
    }
    return true;
}

} // namespace mtsics
