/*
 * Checks typed numbers and writes numbers with the user's decimal separator. Both writers format
 * with a point through Fixed, tidy the text and only then let WithSeparator swap the point. The
 * separator is looked up on first use and kept in one global until it is set anew.
 */
#include "tessadmin/Regional.h"

#include <QLocale>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace regional {

namespace {
// Zero means not yet looked up; DecimalSeparator then fills it.
char g_separator = 0;

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string WithSeparator(std::string s)
{
    for (char& c : s)
        if (c == '.')
            c = DecimalSeparator();
    return s;
}

// Locale-free: the process locale may hold a decimal comma.
std::string Fixed(double value, int decimals)
{
    // The largest double has 309 digits before the point; with a sign, the point and 10 decimals
    // that makes 321 characters, so 400 are enough.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Accepts "-1,5" and " .5 ", but refuses "1.234,5" for its second separator, "1 5" for the inner
// blank and "+" for having no digit.
bool Check(const std::string& text, bool allowSeparator)
{
    const std::string t = Trim(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    int digits = 0, separators = 0;
    for (; i < t.size(); ++i) {
        // std::isdigit is undefined for negative values, which a plain char above 127 can have.
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (std::isdigit(c))
            ++digits;
        else if (allowSeparator && (c == '.' || c == ',') && ++separators == 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}
} // namespace

char DecimalSeparator()
{
    if (g_separator == 0) {
        const QString point = QLocale::system().decimalPoint();
        g_separator = point == "," ? ',' : '.';
    }
    return g_separator;
}

void SetDecimalSeparator(char separator)
{
    g_separator = separator == ',' || separator == '.' ? separator : 0;
}

bool IsNumber(const std::string& text)
{
    return Check(text, true);
}

bool IsWholeNumber(const std::string& text)
{
    return Check(text, false);
}

// Writes infinity and NaN as 0. 0.75 goes from "0.7500000000" to "0.75", and 5 from "5.0000000000"
// through "5." to "5".
std::string General(double value)
{
    if (!std::isfinite(value))
        value = 0;
    std::string s = Fixed(value, 10);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // A tiny negative value such as -0.00000000001 rounds to zero but keeps its sign in the text.
    if (s == "-0")
        s = "0";
    return WithSeparator(s);
}

std::string Fixed2(double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Rounds the stored binary value, so 1.005, held slightly below that, gives "1.00".
    std::string s = Fixed(value, 2);
    if (s == "-0.00")
        s = "0.00";
    return WithSeparator(s);
}

} // namespace regional
