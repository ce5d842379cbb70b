#include "tessora/measure/ReplyText.h"

#include "platform/hexdigit.h"
#include "tessora/core/TextUtils.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace measure {

std::vector<std::string_view> Tokens(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = text.find_first_not_of(separators, i);
        if (start == std::string_view::npos)
            break;
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        i = end;
    }
    return out;
}

double Number(std::string_view s)
{
    // Numbers are short; a bounded copy keeps the reader inside the text.
    const std::string copy(s.substr(0, 64));
    const double v = StrToDouble(copy);
    return std::isfinite(v) ? v : 0.0;
}

long long Integer(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i)
        v = v > LLONG_MAX / 100 ? LLONG_MAX / 100 : v * 10 + (s[i] - '0');
    return neg ? -v : v;
}

unsigned Hex(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    unsigned long long v = 0;
    for (int d; i < s.size() && (d = plat::HexDigit(s[i])) >= 0; ++i)
        v = std::min<unsigned long long>(v * 16 + unsigned(d), 0xFFFFFFFFull);
    return unsigned(v);
}

bool StartsWithNumber(std::string_view s)
{
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return false;
    if (s[i] == '-' || s[i] == '+')
        ++i;
    if (i < s.size() && s[i] == '.')
        ++i;
    return i < s.size() && IsDigit(s[i]);
}

bool IsNumberField(std::string_view s)
{
    const size_t from = s.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos)
        return false;
    s = s.substr(from, s.find_last_not_of(" \t\r\n") + 1 - from);
    size_t i = 0;
    if (s[i] == '-' || s[i] == '+')
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i]))
            ++digits;
        else if ((s[i] == '.' || s[i] == ',') && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        const size_t exp = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        if (i == exp)
            return false;
    }
    if (i != s.size() || s.size() > 64)
        return false;
    // "1e400" is written like a number but is out of range: Number would
    // read it as 0.
    std::string copy(s);
    std::replace(copy.begin(), copy.end(), ',', '.');
    const char* p = copy.c_str() + (copy[0] == '+' ? 1 : 0);
    double v = 0;
    const auto [end, ec] = std::from_chars(p, copy.c_str() + copy.size(), v);
    return ec == std::errc() && end == copy.c_str() + copy.size() && std::isfinite(v);
}

int HexPair(char hi, char lo)
{
    const int h = plat::HexDigit(hi), l = plat::HexDigit(lo);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

ErrorList CollectErrors(const std::vector<std::string_view>& lines, int (*lineStatus)(std::string_view line))
{
    ErrorList list;
    for (std::string_view line : lines) {
        const unsigned code = Hex(line);
        if (code != 0) {
            list.codes.push_back(code);
            continue;
        }
        list.status = lineStatus(line);
        break;
    }
    return list;
}

} // namespace measure
