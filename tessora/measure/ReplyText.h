// Small pieces the instrument reply parsers share: lines, words and numbers
// of a reply text. Pure functions over bytes; nothing here touches a port.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace measure {

constexpr int kValues = 31; // 400..700 nm by 10 nm

// The parts of `text` between any of the separator characters, empty parts
// skipped (as strtok cuts).
std::vector<std::string_view> Tokens(std::string_view text, std::string_view separators);
// Lines cut at CR and LF, empty lines skipped.
inline std::vector<std::string_view> Lines(std::string_view text)
{
    return Tokens(text, "\r\n");
}

// The decimal number at the start of `s` (leading blanks skipped, a comma
// read as the point); 0 for none or for a value that is not finite.
double Number(std::string_view s);
// The decimal integer at the start of `s`; 0 for none. Saturates.
long long Integer(std::string_view s);
// The hexadecimal number at the start of `s` (leading blanks skipped);
// 0 for none. Saturates at 0xFFFFFFFF.
unsigned Hex(std::string_view s);
// The value of two hexadecimal digits, -1 unless both are.
int HexPair(char hi, char lo);

// After blanks, a sign, a point or a digit that begins a number.
bool StartsWithNumber(std::string_view s);
// The whole of `s`, less blanks and line ends at either end, is one decimal number: a sign,
// digits with at most one point or comma, an exponent, and finite when read
// (not "1e400"). A reply field that only starts with one ("004GF", "12\0")
// is garbled, not a value.
bool IsNumberField(std::string_view s);

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An instrument's error list: its codes, then the status of the line that
// ends it (-1 when there is none or its status is garbled).
struct ErrorList {
    std::vector<unsigned> codes;
    int status = -1;
};
// The codes of the lines that start with a non-zero hexadecimal number, in
// order, up to the first line that does not; `lineStatus` of that line.
ErrorList CollectErrors(const std::vector<std::string_view>& lines, int (*lineStatus)(std::string_view line));

} // namespace measure
