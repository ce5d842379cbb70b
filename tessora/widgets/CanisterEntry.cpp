/*
 * Converts canister entries between text and numbers and does the integer arithmetic of the
 * drawing. Parsing splits at semicolons and passes each field through Trimmed() and ReadDecimal();
 * writing goes through FormatG(), and the charconv functions keep both apart from the locale.
 * Unreadable numbers become 0.
 */
#include "tessora/widgets/CanisterEntry.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

int WinMulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    int64_t n = int64_t(a) * int64_t(b);
    bool negative = (n < 0) != (c < 0);
    uint64_t un = uint64_t(n < 0 ? -n : n);
    uint64_t uc = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
    // Half the divisor added to the magnitude rounds half away from zero: 7 * 1 / 2 gives (7 + 1)
    // / 2 = 4, and -7 gives -4 once the sign is back.
    uint64_t q = (un + uc / 2) / uc;
    if (q > uint64_t(INT32_MAX))
        return -1;
    return negative ? -int(q) : int(q);
}

int TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int(v);
}

namespace {

std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A decimal with a point or a comma; blank or unreadable: 0.
double ReadDecimal(std::string s)
{
    s = Trimmed(s);
    for (char& c : s)
        if (c == ',')
            c = '.';
    const char* b = s.c_str();
    // from_chars accepts a minus but no leading plus.
    if (*b == '+')
        ++b;
    double v = 0;
    // Reading stops at the first character that does not fit, so "12 g" gives 12.
    auto [ptr, ec] = std::from_chars(b, s.c_str() + s.size(), v);
    (void)ptr;
    return ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

std::string FormatG(double v)
{
    char buf[64];
    // Six significant digits: 1234567 becomes 1.23457e+06.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

} // namespace

CanisterEntry ParseCanisterEntry(const std::string& value)
{
    // At most four fields; empty ones keep their place ("RO;;;5").
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 4) {
        size_t semi = value.find(';', start);
        fields.push_back(value.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    CanisterEntry e;
    e.code = Trimmed(fields[0]);
    // Without a code the numbers are not read and stay 0.
    if (e.code.empty())
        return e;
    e.capacity = fields.size() > 1 ? ReadDecimal(fields[1]) : 0;
    e.reserve = fields.size() > 2 ? ReadDecimal(fields[2]) : 0;
    e.level = fields.size() > 3 ? ReadDecimal(fields[3]) : 0;
    return e;
}

std::string FormatCanisterEntry(const std::string& code, double capacity, double reserve, double level)
{
    return code + ";" + FormatG(capacity) + ";" + FormatG(reserve) + ";" + FormatG(level);
}
