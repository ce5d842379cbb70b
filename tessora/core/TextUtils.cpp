/*
 * Turns the loose byte texts of data files into numbers, keys, dates, fields and lines, and back
 * again. Most parsers first ask a blank test, so null and empty input end early with zero, null or
 * an empty text. Number reading and writing for files is kept apart from the process locale, while
 * FormatNumber follows the user's. The string overloads mostly hand over to the pointer versions
 * and so stop at the first NUL. SplitFields exists twice, in place and copying, and both must give
 * the same fields.
 */
#include "tessora/core/TextUtils.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/hexdigit.h"

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

bool IsBlank(const char* s)
{
    if (!s)
        return true;
    for (; *s; ++s)
        if (IsAlnumChar(*s))
            return false;
    return true;
}

bool IsBlank(const std::string& s)
{
    return std::none_of(s.begin(), s.end(), IsAlnumChar);
}

bool IsBlankOrControl(const char* s)
{
    if (!s)
        return true;
    for (; *s; ++s) {
        unsigned char b = static_cast<unsigned char>(*s);
        // A blank is byte 32 and therefore counts as content here, as does "-", while a text made
        // up of bytes above 127 does not. IsBlank answers the opposite in all three cases.
        if (b >= 32 && b <= 127)
            return false;
    }
    return true;
}

bool IsBlankOrControl(const std::string& s)
{
    return IsBlankOrControl(s.c_str());
}

// Past the leading blanks and one optional sign, which sets `neg`.
static const char* SkipBlanksAndSign(const char* s, bool& neg)
{
    while (IsSpaceChar(*s))
        ++s;
    // One sign at most is taken: "--5" leaves "-5", where StrToInt finds no digit and gives 0.
    if (*s == '+' || *s == '-')
        neg = *s++ == '-';
    return s;
}

int StrToInt(const char* s)
{
    if (IsBlank(s))
        return 0;
    bool neg = false;
    s = SkipBlanksAndSign(s, neg);
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        // The cap is 2147483648, one above INT_MAX, so that a negated value can still reach
        // INT_MIN. Capping at each digit also keeps the next multiplication by ten far inside long
        // long.
        if (v > 1LL + INT_MAX) // saturate like the standard conversion
            v = 1LL + INT_MAX;
    }
    if (neg)
        v = -v;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int StrToInt(const std::string& s)
{
    return StrToInt(s.c_str());
}

using plat::HexDigit;

unsigned StrToHex(const char* s)
{
    if (IsBlank(s))
        return 0;
    bool neg = false;
    s = SkipBlanksAndSign(s, neg);
    // The prefix is passed over only when a hexadecimal digit follows; "0x" alone is read as the
    // digit 0 and stops at the x.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0)
        s += 2;
    unsigned long long v = 0;
    // Since v never exceeds UINT_MAX before a step, v * 16 fits in 64 bits. Longer input stays at
    // 0xFFFFFFFF.
    for (int d; (d = HexDigit(*s)) >= 0; ++s)
        v = std::min<unsigned long long>(v * 16 + unsigned(d), UINT_MAX);
    unsigned r = unsigned(v);
    // Unsigned negation wraps, so "-1" gives 0xFFFFFFFF.
    return neg ? 0u - r : r;
}

unsigned StrToHex(const std::string& s)
{
    return StrToHex(s.c_str());
}

double ParseDoubleC(const char* s)
{
    if (!s)
        return 0.0;
    while (IsSpaceChar(*s))
        ++s;
    // from_chars accepts a minus but no plus, so a plus is passed over here. Before a second sign
    // it stays, which makes "+-5" read as 0.0 instead of -5.
    if (*s == '+' && s[1] != '-' && s[1] != '+')
        ++s;
    double v = 0.0;
    // from_chars ignores the locale and stops at the first byte that does not fit. A value out of
    // range sets ec and gives 0.0.
    auto [ptr, ec] = std::from_chars(s, s + std::strlen(s), v, std::chars_format::general);
    (void)ptr;
    return ec == std::errc() ? v : 0.0;
}

std::string FormatDoubleC(const char* format, double value)
{
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, format, value);
    if (n < 0)
        return {};
    // snprintf returns the length it wanted to write, which may exceed the buffer; at most the 511
    // bytes really written are taken.
    std::string s(buf, std::min<size_t>(size_t(n), sizeof buf - 1));
    // The process locale may print a decimal comma; files want a point.
    const char* dp = std::localeconv()->decimal_point;
    if (dp && *dp && std::strcmp(dp, ".") != 0) {
        auto pos = s.find(dp);
        if (pos != std::string::npos)
            s.replace(pos, std::strlen(dp), ".");
    }
    return s;
}

double StrToDouble(const char* s)
{
    if (IsBlank(s))
        return 0.0;
    std::string t = s;
    if (auto pos = t.find(','); pos != std::string::npos)
        t[pos] = '.';
    return ParseDoubleC(t.c_str());
}

double StrToDouble(const std::string& s)
{
    return StrToDouble(s.c_str());
}

double ParseDecimal(const char* s)
{
    if (IsBlankOrControl(s))
        return 0.0;
    std::string t = s;
    std::replace(t.begin(), t.end(), ',', '.');
    return ParseDoubleC(t.c_str());
}

double ParseDecimal(const std::string& s)
{
    return ParseDecimal(s.c_str());
}

namespace {

// Digits from p; true when at least one.
bool SkipDecimalDigits(const char*& p)
{
    const char* start = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p != start;
}

bool OnlyBlanksLeft(const char* p)
{
    while (IsSpaceChar(*p))
        ++p;
    return *p == '\0';
}

} // namespace

bool IsWholeNumber(const std::string& s)
{
    bool neg = false;
    const char* p = SkipBlanksAndSign(s.c_str(), neg);
    if (!SkipDecimalDigits(p) || !OnlyBlanksLeft(p))
        return false;
    // strtoll reports overflow through errno and leaves it alone on success, so an older error
    // must be cleared first. The range test then narrows the result to int.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0 && v >= INT_MIN && v <= INT_MAX;
}

bool IsDecimalNumber(const std::string& s)
{
    bool neg = false;
    const char* p = SkipBlanksAndSign(s.c_str(), neg);
    bool digits = SkipDecimalDigits(p);
    if (*p == '.' || *p == ',') {
        ++p;
        // SkipDecimalDigits stands left of the || because it must move p even when digits came
        // before the point. Digits on one side are enough: ".5" and "5." pass, "." does not.
        digits = SkipDecimalDigits(p) || digits;
    }
    if (!digits)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!SkipDecimalDigits(p))
            return false;
    }
    return OnlyBlanksLeft(p) && std::isfinite(ParseDecimal(s));
}

char* TrimString(char* s)
{
    // Past this test at least one letter, digit or high byte exists, so both loops below stop at
    // it. A text such as "--" counts as blank and gives null too.
    if (IsBlank(s))
        return nullptr;
    size_t n = std::strlen(s);
    while (n > 0 && IsSpaceChar(s[n - 1]))
        s[--n] = '\0';
    while (IsSpaceChar(*s))
        ++s;
    return s;
}

std::string TrimString(const std::string& s)
{
    if (IsBlank(s))
        return {};
    size_t b = 0, e = s.size();
    while (b < e && IsSpaceChar(s[b]))
        ++b;
    while (e > b && IsSpaceChar(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string UnquoteString(const char* s)
{
    if (!s)
        return {};
    std::string t = s;
    if (!t.empty() && t.front() == '"')
        t.erase(0, 1);
    // Tested again for empty because a text of one single quote has just lost it.
    if (!t.empty() && t.back() == '"')
        t.pop_back();
    return t;
}

int MakeAlnumKey(const char* s, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    size_t n = 0;
    // Stopping at n + 1 keeps a byte for the closing NUL. "Ab-1" gives "AB1"; bytes from 0x80 up
    // are dropped, as only ASCII counts.
    for (; s && *s && n + 1 < size; ++s)
        if (IsAsciiAlnum(*s))
            out[n++] = (*s >= 'a' && *s <= 'z') ? char(*s - 32) : *s;
    out[n] = '\0';
    return int(n);
}

std::string MakeAlnumKey(const std::string& s)
{
    std::string out(s.size() + 1, '\0');
    out.resize(size_t(MakeAlnumKey(s.c_str(), out.data(), out.size())));
    return out;
}

static const char* SkipDigits(const char* s)
{
    while (*s >= '0' && *s <= '9')
        ++s;
    return s;
}

static std::string DigitRun(const char* s)
{
    return std::string(s, SkipDigits(s));
}

std::string LeadingDigits(const char* s)
{
    return IsBlank(s) ? std::string() : DigitRun(s);
}

std::string ParseDigits(const char* s)
{
    if (IsBlank(s))
        return {};
    s = SkipDigits(s);
    // Exactly one separator byte is passed, and never the closing NUL. "12//34" therefore gives an
    // empty text, because the second slash stands where the digits should start.
    if (*s)
        ++s;
    return DigitRun(s);
}

std::string ParseDigits2(const char* s)
{
    if (IsBlank(s))
        return {};
    for (int i = 0; i < 2; ++i) {
        s = SkipDigits(s);
        if (*s)
            ++s;
    }
    return DigitRun(s);
}

std::string MakeDateText(const char* day, const char* month, const char* year)
{
    if (IsBlank(day) || IsBlank(month) || IsBlank(year))
        return {};
    int d = std::clamp(StrToInt(day), 1, 31);
    int m = std::clamp(StrToInt(month), 1, 12);
    int y = StrToInt(year);
    // 89 becomes 2089 and 90 becomes 1990. Negative years, 100 to 1989 and those above 2100 fall
    // through to the current year.
    if (y >= 0 && y <= 89)
        y += 2000;
    else if (y >= 90 && y <= 99)
        y += 1900;
    else if (y < 1990 || y > 2100)
        y = plat::LocalNow().tm_year + 1900;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
    return buf;
}

std::string FormatNumber(double value, int decimals, bool grouping)
{
    // Decimals are counted in the "%g" text, up to an exponent if there is one: 1.25 gives 2,
    // 1.5e+10 gives 1. The search for a point relies on FormatDoubleC having replaced a decimal
    // comma.
    if (decimals < 0) {
        std::string g = FormatDoubleC("%g", value);
        auto pos = g.find('.');
        decimals = 0;
        if (pos != std::string::npos)
            for (size_t i = pos + 1; i < g.size() && g[i] >= '0' && g[i] <= '9'; ++i)
                ++decimals;
    }
    QLocale loc = QLocale::system();
    loc.setNumberOptions(grouping ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    QString s = loc.toString(value, 'f', decimals);
    // A result longer than 64 characters is given up as empty, which large values in fixed
    // notation can reach.
    if (s.size() > 64)
        return {};
    return plat::FromQ(s);
}

// ===== Line breaks =========================================================

std::string EncodeLineBreaks(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // CR LF and a lone LF both become one "|", so decoding returns either of them as CR LF.
        if (c == '\n')
            out += '|';
        else if (c != '\r')
            out += c;
    }
    return out;
}

std::string DecodeLineBreaks(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + 16);
    for (char c : s) {
        if (c == '|')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// Replaces `from` by `to` up to the last meaningful byte.
static void ReplaceBeforeLastAlnum(char* s, size_t n, char from, char to)
{
    // The value n means that nothing was found. In "a|b||" the last meaningful byte is b at index
    // 2, so the first pipe is replaced and the two trailing ones stay.
    size_t last = n;
    for (size_t i = n; i-- > 0;)
        if (IsAlnumChar(s[i])) {
            last = i;
            break;
        }
    if (last == n)
        return;
    for (size_t i = 0; i < last; ++i)
        if (s[i] == from)
            s[i] = to;
}

void PipesToLineFeeds(char* s)
{
    if (s)
        ReplaceBeforeLastAlnum(s, std::strlen(s), '|', '\n');
}
void LineFeedsToPipes(char* s)
{
    if (s)
        ReplaceBeforeLastAlnum(s, std::strlen(s), '\n', '|');
}
void PipesToLineFeeds(std::string& s)
{
    ReplaceBeforeLastAlnum(s.data(), s.size(), '|', '\n');
}
void LineFeedsToPipes(std::string& s)
{
    ReplaceBeforeLastAlnum(s.data(), s.size(), '\n', '|');
}

// ===== Fields and lines ====================================================

int SplitFields(char* line, char** fields, int max, char sep, bool stripQuotes)
{
    if (!line)
        return 0;
    if (!fields)
        return int(std::count(line, line + std::strlen(line), sep));
    for (int i = 0; i < max; ++i)
        fields[i] = nullptr;
    if (!*line || max <= 0)
        return 0;
    char* p = line;
    // Quotes go before the split, so they belong to the line and not to its fields: quotes around
    // inner fields remain.
    if (stripQuotes) {
        if (*p == '"')
            ++p;
        size_t n = std::strlen(p);
        if (n > 0 && p[n - 1] == '"')
            p[n - 1] = '\0';
    }
    int count = 0;
    fields[count++] = p;
    for (; *p; ++p) {
        if (*p != sep)
            continue;
        *p = '\0';
        // The separator after the last allowed field is already overwritten, so that field ends
        // there: with max 2, "a;b;c" gives a and b.
        if (count == max)
            break; // the rest of the line is ignored
        fields[count++] = p + 1;
    }
    // Trimming waits until all separators are cut, since it needs each field's closing NUL. A
    // blank field becomes null but still counts: "a;;b" returns 3.
    for (int i = 0; i < count; ++i)
        fields[i] = TrimString(fields[i]);
    return count;
}

int SplitFields(const std::string& line, std::vector<std::string>& fields, int max, char sep, bool stripQuotes)
{
    // Called for every line of large tables (tens of fields a line): each
    // field is cut from the line in one pass and the strings of `fields`
    // reused, with the same results as the in-place split above.
    fields.resize(size_t(std::max(max, 0)));
    const char* p = line.data();
    const char* e = p + line.size();
    if (const void* nul = std::memchr(p, '\0', line.size())) // as in the C text, the line ends there
        e = static_cast<const char*>(nul);
    int count = 0;
    if (p != e && max > 0) {
        if (stripQuotes) {
            if (*p == '"')
                ++p;
            if (p != e && e[-1] == '"')
                --e;
        }
        for (;;) {
            const char* q = p;
            bool word = false;
            // The call stands before the || because it also advances q; the other way round the
            // scan would stay forever on the byte after the first meaningful one.
            while (q != e && *q != sep)
                word = IsAlnumChar(*q++) || word;
            std::string& out = fields[size_t(count++)];
            if (!word)
                out.clear();
            else {
                const char* b = p;
                const char* f = q;
                // No bounds test is needed in these two loops, as the field is known to hold a
                // byte that is not white space.
                while (IsSpaceChar(*b))
                    ++b;
                while (IsSpaceChar(f[-1]))
                    --f;
                out.assign(b, size_t(f - b));
            }
            if (q == e || count == max)
                break;
            p = q + 1;
        }
    }
    // The strings are reused from line to line, so entries this line does not reach must lose
    // their old text.
    for (size_t i = size_t(count); i < fields.size(); ++i)
        fields[i].clear();
    return count;
}

char* ReadLine(char* buffer, int size, FILE* f)
{
    if (!buffer || size <= 0 || !f || !std::fgets(buffer, size, f))
        return nullptr;
    size_t n = std::strlen(buffer);
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[--n] = '\0';
    }
    // Moving n bytes takes the closing NUL along. A line holding just a line feed thus comes back
    // as an empty text, not as null; a line longer than the buffer arrives in pieces.
    if (buffer[0] == '\n')
        std::memmove(buffer, buffer + 1, n);
    return buffer;
}

bool ReadLine(FILE* f, std::string& line)
{
    line.clear();
    if (!f)
        return false;
    int c;
    bool any = false;
    // getc_unlocked takes no lock on the stream, so no other thread may use f meanwhile.
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    // Tells an empty line from the end of the file; a last line without a line feed is still
    // returned.
    if (!any)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // One pass over the source bytes, so the ampersands written here are not escaped again.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}
