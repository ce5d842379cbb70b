/*
 * Collects small helpers for settings files, text and number conversion, field splitting, files,
 * child processes, screen checks, bitmaps and printing. The profile readers for hex and floating
 * values fetch text through GetProfileString and hand it to StrToHex or ParseDoubleC, while the
 * writers format first and go through WriteProfileString, so files hold a decimal point whatever
 * the locale. Many helpers begin with IsBlank, which makes null or blank input give zero or an
 * empty result. Paths pass through plat::FindPath before a file is opened or its time is read. The
 * one changing state kept between calls is the list of programs that RunProgram leaves running,
 * guarded by a mutex.
 */
#include "Utils.h"

#include "platform/binio.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/hexdigit.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QAbstractPrintDialog>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

// ===== Settings files ======================================================

std::string GetProfileString(const char* section, const char* key, const char* def, const std::string& file,
                             size_t maxLen)
{
    // Without a section or key the file is not consulted and the default is used. The length limit
    // below counts bytes and applies to the default as well.
    std::string value = (section && key) ? plat::ProfileGet(section, key, def ? def : "", file) : (def ? def : "");
    if (value.size() > maxLen)
        value.resize(maxLen);
    return value;
}

int GetProfileInt(const char* section, const char* key, int def, const std::string& file)
{
    return static_cast<int>(GetPrivateProfileInt(section, key, def, file.c_str()));
}

double GetProfileDouble(const char* section, const char* key, double def, const std::string& file)
{
    // An empty default lets a missing or empty key be told apart and answered with def. Text that
    // is present but not a number gives 0.0 instead, because ParseDoubleC reports failure that
    // way.
    std::string value = GetProfileString(section, key, "", file, 127);
    if (value.empty())
        return def;
    std::replace(value.begin(), value.end(), ',', '.');
    return ParseDoubleC(value.c_str());
}

unsigned GetProfileHex(const char* section, const char* key, unsigned def, const std::string& file)
{
    char buf[16];
    // The default travels as text and is parsed back with the rest: 255 becomes "FF" and StrToHex
    // returns 255 again.
    std::snprintf(buf, sizeof buf, "%X", def);
    return StrToHex(GetProfileString(section, key, buf, file));
}

bool WriteProfileString(const char* section, const char* key, const char* value, const std::string& file)
{
    return WritePrivateProfileString(section, key, value, file.c_str()) != FALSE;
}

bool WriteProfileInt(const char* section, const char* key, int value, const std::string& file)
{
    return WriteProfileString(section, key, std::to_string(value).c_str(), file);
}

bool WriteProfileHex(const char* section, const char* key, unsigned value, const std::string& file)
{
    char buf[16];
    // Pads to at least four digits but never cuts: 10 is stored as 000A, 0x12345 as 12345.
    std::snprintf(buf, sizeof buf, "%04X", value);
    return WriteProfileString(section, key, buf, file);
}

bool WriteProfileDouble(const char* section, const char* key, double value, const std::string& file)
{
    // %g keeps six significant digits, so 1234567 is stored as 1.23457e+06. ParseDoubleC accepts
    // that exponent form when the value is read back.
    return WriteProfileString(section, key, FormatDoubleC("%g", value).c_str(), file);
}

// ===== Blank tests and numbers =============================================

bool IsBlank(const char* s)
{
    // Blank is wider than empty: null counts, and so does text in which IsAlnumChar accepts no
    // character. Callers rely on this to refuse such text before they dereference or parse it.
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
        // The cast keeps bytes above 127 from turning negative where char is signed. A space is
        // byte 32 and already makes the text non-blank, unlike in IsBlank, while bytes from 128 up
        // do not.
        unsigned char b = static_cast<unsigned char>(*s);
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
    // neg is written only when a sign is found, so the caller must set it to false first. One sign
    // is taken: in "+-5" the minus stays and the digit loop that follows stops at once, giving 0.
    while (IsSpaceChar(*s))
        ++s;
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
    // The magnitude may reach 2147483648, one above INT_MAX, so that "-2147483648" comes out
    // exactly; the final clamp brings a positive one down to 2147483647. Capping at every digit
    // also keeps v * 10 far from overflow however long the text is. Parsing ends at the first
    // non-digit, so "12ab" gives 12.
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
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
    // The prefix is skipped only when a hex digit follows it. A bare "0x" is read as the digit 0
    // and stops at the x.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0)
        s += 2;
    unsigned long long v = 0;
    // HexDigit signals a non-digit, including the terminator, with a negative value, which ends
    // the loop. The cap at UINT_MAX in each round leaves the 64-bit product room, so too many
    // digits saturate instead of wrapping.
    for (int d; (d = HexDigit(*s)) >= 0; ++s)
        v = std::min<unsigned long long>(v * 16 + unsigned(d), UINT_MAX);
    unsigned r = unsigned(v);
    // A minus sign wraps modulo the unsigned range: "-1" yields UINT_MAX.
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
    // std::from_chars takes neither leading blanks nor a plus sign, so both are skipped by hand. A
    // plus before another sign is left in place, which makes "+-5" fail and give 0.0 rather than
    // -5.
    if (*s == '+' && s[1] != '-' && s[1] != '+')
        ++s;
    double v = 0.0;
    // from_chars ignores the process locale and wants a point. It stops at the first character
    // that does not fit, so "12.5mm" gives 12.5; no number at all, or one out of range, gives 0.0.
    auto [ptr, ec] = std::from_chars(s, s + std::strlen(s), v, std::chars_format::general);
    (void)ptr;
    return ec == std::errc() ? v : 0.0;
}

std::string FormatDoubleC(const char* format, double value)
{
    char buf[512];
    // The format must hold exactly one conversion, for a double. snprintf returns the length it
    // wanted, not what it stored, so the length is limited to 511 characters below before the
    // buffer is copied.
    int n = std::snprintf(buf, sizeof buf, format, value);
    if (n < 0)
        return {};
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
    // Only the first comma becomes a point. Grouped input is not understood: "1.234,5" turns into
    // "1.234.5", and parsing stops at the second point with 1.234.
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

char* TrimString(char* s)
{
    // Blank text gives nullptr, not an empty string, so the result must be tested before use.
    // Otherwise the tail is cut off in the caller's buffer and the returned pointer lies inside
    // that buffer; it must not be freed or outlive it.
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
    // Each end is handled alone, so an unpaired quote goes too. For text that is a single quote
    // the first step leaves nothing, hence the second test for empty.
    if (!t.empty() && t.front() == '"')
        t.erase(0, 1);
    if (!t.empty() && t.back() == '"')
        t.pop_back();
    return t;
}

static bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int MakeAlnumKey(const char* s, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    size_t n = 0;
    // Stopping at n + 1 < size reserves the last byte for the terminator: "ab-12" with size 4
    // gives "AB1" and returns 3. Subtracting 32 turns an ASCII lower-case letter into its capital;
    // other characters are dropped, not replaced.
    for (; s && *s && n + 1 < size; ++s)
        if (IsAsciiAlnum(*s))
            out[n++] = (*s >= 'a' && *s <= 'z') ? char(*s - 32) : *s;
    out[n] = '\0';
    return int(n);
}

std::string MakeAlnumKey(const std::string& s)
{
    // The extra byte is for the terminator, so the key is never cut short. The resize then drops
    // the terminator and the unused tail.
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
    // Takes the second digit run, where LeadingDigits takes the first and ParseDigits2 the third:
    // "12/05/2024" gives "12", "05" and "2024" in turn. Exactly one character of any kind counts
    // as the separator, so "12//05" gives an empty string here.
    s = SkipDigits(s);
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
    // Out-of-range days and months are pulled to the nearest limit rather than rejected, and the
    // day is held to 1..31 whatever the month.
    int d = std::clamp(StrToInt(day), 1, 31);
    int m = std::clamp(StrToInt(month), 1, 12);
    // Two-digit years split at 90: 24 becomes 2024 and 95 becomes 1995. Years from 1990 to 2100
    // are kept; anything else, such as 1985 or a negative number, is replaced by the current year.
    int y = StrToInt(year);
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
    if (decimals < 0) {
        // A negative count asks for as many decimals as %g shows. It drops trailing zeros, so 2.50
        // prints as "2.5" and gives 1, and 3 has no point and gives 0. FormatDoubleC guarantees
        // the point searched for here.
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
    // A result longer than 64 characters is given up as an empty string, not shortened.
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
        // A carriage return is dropped, so "\r\n" and "\n" both become one bar. DecodeLineBreaks
        // turns every bar into "\r\n", including one that was already in the text.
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
    // n doubles as the mark for "nothing found", in which case the text stays untouched.
    // Replacement stops before the last character IsAlnumChar accepts, so trailing separators
    // survive: "a|b|" becomes "a\nb|" under PipesToLineFeeds.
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
    // With no array this only counts separators and leaves the line alone. That is one less than
    // the number of fields: "a;b;c" gives 2.
    if (!fields)
        return int(std::count(line, line + std::strlen(line), sep));
    // Every slot up to max is cleared first, so slots beyond the returned count read as null even
    // after an early return.
    for (int i = 0; i < max; ++i)
        fields[i] = nullptr;
    if (!*line || max <= 0)
        return 0;
    char* p = line;
    if (stripQuotes) {
        // Strips the quotes around the whole line, not those around single fields.
        if (*p == '"')
            ++p;
        size_t n = std::strlen(p);
        if (n > 0 && p[n - 1] == '"')
            p[n - 1] = '\0';
    }
    int count = 0;
    // The fields are pointers into line, whose separators are overwritten with terminators; the
    // line must therefore be writable and outlive the array.
    fields[count++] = p;
    for (; *p; ++p) {
        if (*p != sep)
            continue;
        *p = '\0';
        if (count == max)
            break; // the rest of the line is ignored
        fields[count++] = p + 1;
    }
    // Trimming waits until the separators are terminators, since TrimString works to the end of
    // its string. A blank field becomes null but keeps its place and is counted: "a;;b" with room
    // for three gives a, null, b and returns 3.
    for (int i = 0; i < count; ++i)
        fields[i] = TrimString(fields[i]);
    return count;
}

int SplitFields(const std::string& line, std::vector<std::string>& fields, int max, char sep, bool stripQuotes)
{
    fields.assign(size_t(std::max(max, 0)), std::string());
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    // The spare element keeps data() from being null when max is zero or less. A null array would
    // switch the other overload to counting separators. The text is copied into buf because that
    // overload writes into it.
    std::vector<char*> ptrs(fields.size() + 1, nullptr);
    int n = SplitFields(buf.data(), ptrs.data(), max, sep, stripQuotes);
    for (size_t i = 0; i < fields.size(); ++i)
        if (ptrs[i])
            fields[i] = ptrs[i];
    return n;
}

char* ReadLine(char* buffer, int size, FILE* f)
{
    if (!buffer || size <= 0 || !f || !std::fgets(buffer, size, f))
        return nullptr;
    size_t n = std::strlen(buffer);
    // A line ending in "\r\n" is reduced to "\n", which stays at the end of a non-empty line. A
    // line longer than size - 1 arrives in pieces over several calls.
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[--n] = '\0';
    }
    // fgets stops at a newline, so one in front means an empty line, returned as "". Moving n
    // bytes from the second position brings the terminator along.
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
    // getc_unlocked takes no stream lock, so no other thread may use f during the call.
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    // any separates an empty line, which returns true with an empty string, from the end of the
    // file. A last line without a newline is still delivered.
    if (!any)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// ===== Files, folders, processes, registry =================================

bool FileExists(const std::string& path)
{
    return !IsBlank(path) && plat::PathExists(path);
}

std::string GetFileNamePart(const std::string& path)
{
    if (IsBlank(path))
        return {};
    // Both slashes and the drive colon end the folder part: "C:\\a\\b.txt" gives "b.txt" and "C:x"
    // gives "x". A path that ends in a separator gives an empty string.
    auto pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Nanoseconds since the epoch of the last write; 0 when the file is missing.
static long long WriteTime(const std::string& path)
{
    struct stat st {};
    if (::stat(plat::FindPath(path).c_str(), &st) != 0)
        return 0;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

int CompareFileTimes(const std::string& a, const std::string& b)
{
    // 1 means a was written later. A missing file has time 0 and so ranks below one written after
    // the epoch; two missing files compare equal.
    long long ta = WriteTime(a), tb = WriteTime(b);
    return ta > tb ? 1 : ta < tb ? -1 : 0;
}

// Up to four dotted numbers, each at most 0xFFFF, as one 64-bit version.
static std::uint64_t ParseVersion(const char* p)
{
    std::uint64_t parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && *p >= '0' && *p <= '9'; ++i) {
        std::uint64_t v = 0;
        // Limiting the number at each digit keeps it inside its 16 bits, so it cannot spill into
        // its neighbour when the parts are joined.
        while (*p >= '0' && *p <= '9')
            v = std::min<std::uint64_t>(v * 10 + std::uint64_t(*p++ - '0'), 0xFFFF);
        parts[i] = v;
        if (*p != '.')
            break;
        ++p;
    }
    // The first number takes the highest bits, so comparing the integers orders versions
    // correctly. "1.2.3" becomes 0x0001000200030000, with the absent fourth number as zero.
    return (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3];
}

// The version marker: TESSORA-FILE-VERSION: followed by up to four dotted
// numbers. Our programs carry no Windows version resource.
static std::optional<std::uint64_t> ReadFileVersion(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(plat::FindPath(path).c_str(), "rb"), &std::fclose);
    if (!f)
        return std::nullopt;
    static const std::string marker = TESSORA_FILE_VERSION_MARKER;
    // Room for the marker and 32 bytes of version text behind it. It is both what must be present
    // before parsing and the tail carried over between reads.
    const size_t keep = marker.size() + 32;
    std::string window;
    std::vector<char> chunk(1 << 20);
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0) {
        window.append(chunk.data(), got);
        auto pos = window.find(marker);
        // A marker near the end of the window may have its digits cut by the chunk border. Then
        // nothing is discarded and the next read completes it.
        if (pos != std::string::npos && window.size() - pos >= keep) {
            return ParseVersion(window.c_str() + pos + marker.size());
        }
        // Keeping the tail lets a marker split across two reads be found, without holding the
        // whole file in memory.
        if (pos == std::string::npos && window.size() > keep)
            window.erase(0, window.size() - keep);
    }
    // A marker in the last few bytes of the file.
    auto pos = window.find(marker);
    if (pos != std::string::npos) {
        window.append(keep, '\0');
        return ParseVersion(window.c_str() + pos + marker.size());
    }
    return std::nullopt;
}

DWORD GetFileVersion(const std::string& path, DWORD* high, DWORD* low)
{
    std::uint64_t v = ReadFileVersion(path).value_or(0);
    if (high)
        *high = DWORD(v >> 32);
    if (low)
        *low = DWORD(v & 0xFFFFFFFFu);
    return DWORD(v >> 32);
}

int CompareFileVersions(const std::string& newFile, const std::string& installedFile)
{
    {
        // 3 says the installed file could not be opened. The inner block closes it again before
        // the versions are read.
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(plat::FindPath(installedFile).c_str(), "rb"), &std::fclose);
        if (!f)
            return 3;
    }
    // 2 or -2 reports a difference in version, positive when the new file is higher. If the
    // versions are equal or either is absent, the write times decide and the result is 1, 0 or -1.
    auto a = ReadFileVersion(newFile), b = ReadFileVersion(installedFile);
    if (a && b && *a != *b)
        return *a > *b ? 2 : -2;
    return CompareFileTimes(newFile, installedFile);
}

static std::string FileSafe(std::string s)
{
    // Works byte by byte, so a character stored in several non-ASCII bytes becomes as many
    // underscores.
    for (char& c : s)
        if (!IsAsciiAlnum(c))
            c = '_';
    return s;
}

std::string MakeUniqueFileName(const char* prefix, const char* suffix, const std::string& folder)
{
    std::string p = prefix ? prefix : "";
    std::string s = suffix ? suffix : "";
    if (p.empty())
        p = "NN";
    else if (p.front() == '>')
        p.erase(0, 1);
    if (s.empty())
        s = "0";
    p = FileSafe(p);
    s = FileSafe(s);
    // The first try has no number: "ab" and "1" give ab_1.TXT, then ab_1(2).TXT up to (999), after
    // which the result is empty. folder is joined as it stands and needs its own trailing
    // separator. No file is created, so the name is not reserved for the caller.
    for (int n = 1; n <= 999; ++n) {
        std::string name = p + "_" + s;
        if (n >= 2)
            name += "(" + std::to_string(n) + ")";
        std::string path = folder + name + ".TXT";
        if (!FileExists(path))
            return path;
    }
    return {};
}

bool DeleteFiles(const std::string& folder)
{
    // A blank folder would mean the current or root folder: never.
    if (IsBlank(folder))
        return false;
    // The folder itself stays; only its contents go, subfolders included. A folder that does not
    // exist counts as success, since there is nothing to delete.
    fs::path dir = plat::FindPath(plat::WithTrailingSlash(plat::MapWindowsPath(folder)));
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return true;
    if (!fs::is_directory(dir, ec))
        return false;
    bool ok = true;
    // Entries are listed before the first removal because changing a folder while iterating over
    // it leaves open what the iterator sees. One failed removal makes the result false but does
    // not stop the others.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        ok = false;
    for (const auto& e : entries) {
        std::error_code rec;
        fs::remove_all(e, rec); // a symbolic link goes, not what it points to
        if (rec)
            ok = false;
    }
    return ok;
}

std::string BrowseFolder(void* owner, const char* title, const std::string& initialFolder)
{
    std::string chosen;
    int r = plat::DoModal(
        "BrowseFolder",
        [&]() {
            QString start =
                IsBlank(initialFolder) ? QString() : plat::ToQ(plat::FindPath(plat::MapWindowsPath(initialFolder)));
            // owner must have been a QWidget pointer when it became void*, or null, for this cast
            // to hold. An empty answer means the dialog was cancelled, and the caller then gets an
            // empty string.
            QString dir =
                QFileDialog::getExistingDirectory(static_cast<QWidget*>(owner), plat::ToQ(title ? title : ""), start);
            if (dir.isEmpty())
                return IDCANCEL;
            chosen = plat::FromQ(dir);
            return IDOK;
        },
        owner);
    return r == IDOK ? chosen : std::string();
}

namespace {

// Escape pressed in the application while a wait runs.
class EscapeWatch : public QObject {
public:
    bool pressed = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The key is only noted and the event passes on, so windows still receive Escape. pressed
        // is never cleared, which is why each wait makes its own watch.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            pressed = true;
        return QObject::eventFilter(o, e);
    }
};

// Programs started without waiting: kept until they end so that they are
// reaped.
std::mutex g_detachedLock;
// Accessed only with g_detachedLock held. Ended programs are removed at the next start without
// waiting, so an entry may outlive its process until then.
std::vector<std::unique_ptr<plat::Process>> g_detached;

} // namespace

long RunProgram(const std::string& commandLine, const std::string& dirPath, unsigned waitFlags, unsigned)
{
    std::vector<std::string> args = plat::SplitCommandLine(commandLine);
    if (args.empty())
        return 0;
    std::string program = args.front();
    args.erase(args.begin());
    std::string workdir;
    if (!IsBlank(dirPath)) {
        std::string mapped = plat::MapWindowsPath(dirPath);
        // Only the part up to the last slash is used, so a file path works as well as a folder:
        // "/opt/app/run" and "/opt/app/" both give "/opt/app/", while "/opt/app" gives "/opt/".
        // Without a slash no working folder is set.
        auto pos = mapped.rfind('/');
        if (pos != std::string::npos)
            workdir = plat::FindPath(mapped.substr(0, pos + 1));
    }
    auto proc = std::make_unique<plat::Process>();
    if (!proc->Start(program, args, workdir))
        return 0;
    // Read now because proc may be moved away below. 0 is the answer for a failed start, so a
    // started program whose id reads as 0 is reported as 1.
    long pid = proc->Pid();
    if (pid == 0)
        pid = 1;
    if (!(waitFlags & RUN_WAITEND)) {
        std::lock_guard<std::mutex> lock(g_detachedLock);
        std::erase_if(g_detached, [](const auto& p) { return p->Wait(0); });
        g_detached.push_back(std::move(proc));
        return pid;
    }
    QCoreApplication* app = QCoreApplication::instance();
    std::unique_ptr<EscapeWatch> watch;
    // Events can only be watched on the application's own thread.
    if (app && (waitFlags & RUN_ESCAPE) && QThread::currentThread() == app->thread()) {
        watch = std::make_unique<EscapeWatch>();
        app->installEventFilter(watch.get());
    }
    // Alternates between waiting for the program and handling events, so windows keep responding.
    // The Escape filter can fire only inside processEvents. Other handlers of the application may
    // also run here, before RunProgram has returned.
    while (!proc->Wait(100)) {
        if (app)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (watch && watch->pressed)
            break;
    }
    if (watch)
        app->removeEventFilter(watch.get());
    // After Escape the program may still have ended by itself, so its state is asked again instead
    // of relying on how the loop ended. The caller gets the process id either way, not an exit
    // code.
    if (proc->IsRunning()) {
        // Left running after Escape: keep it so it is reaped when it ends.
        std::lock_guard<std::mutex> lock(g_detachedLock);
        g_detached.push_back(std::move(proc));
    }
    return pid;
}

bool IsProcessRunning(const std::string& nameOrPath)
{
    return !IsBlank(nameOrPath) && plat::IsProcessRunning(nameOrPath);
}

std::string ReadRegString(plat::reg::Root root, const std::string& subkey, const std::string& name)
{
    // A missing value and an empty one look the same to the caller.
    return plat::reg::GetString(root, subkey, name).value_or(std::string());
}

// ===== Screen, bitmaps, printing ===========================================

bool ScreenIsSufficient(int width, int height, int depth)
{
    return width >= 800 && height >= 600 && depth >= 15;
}

bool CheckScreen(int* width, int* height)
{
    int w = 0, h = 0, depth = 0;
    // A console application has a QCoreApplication but no screens. The sizes then stay 0 and the
    // check fails.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            w = s->geometry().width();
            h = s->geometry().height();
            depth = s->depth();
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return ScreenIsSufficient(w, h, depth);
}

// The file header, the information header and, for uncompressed images,
// that the whole colour table and every pixel row are present.
static bool CheckBitmap(const QByteArray& b)
{
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    using plat::bin::GetU16, plat::bin::GetU32;
    // 54 bytes are the 14-byte file header plus the 40-byte information header. All fields read
    // here lie within them, so the size test above must come first.
    const plat::bin::In head(reinterpret_cast<const std::uint8_t*>(b.constData()), 54);
    const std::uint32_t offBits = GetU32(head, 10), infoSize = GetU32(head, 14);
    const std::int32_t width = std::int32_t(GetU32(head, 18)), height = std::int32_t(GetU32(head, 22));
    const std::uint16_t planes = GetU16(head, 26), bpp = GetU16(head, 28);
    const std::uint32_t compression = GetU32(head, 30);
    // A negative height is valid and means the rows are stored from top to bottom; zero is not.
    // The limits also bound the size calculation further down.
    if (infoSize < 40 || planes != 1 || width <= 0 || height == 0 || width > 32768 || height > 32768 || height < -32768)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // Number of palette entries, two to the power of the depth, for depths up to 8. A smaller
    // non-zero count in the header replaces it: at 8 bits, 16 colours take 64 bytes instead of
    // 1024.
    const std::uint64_t table = bpp == 4 ? 16 : bpp == 8 ? 256 : bpp == 1 ? 2 : 0;
    const std::uint64_t colorUsed = GetU32(head, 46);
    const std::uint64_t tableBytes = 4 * (colorUsed && colorUsed < table ? colorUsed : table);
    if (std::uint64_t(offBits) < 14 + std::uint64_t(infoSize) + (compression == 0 ? tableBytes : 0))
        return false;
    if (compression == 0) {
        // Rows are padded to a multiple of four bytes: 10 pixels at 24 bits are 240 bits, which
        // makes 32 bytes. The arithmetic is 64-bit because 32768 by 32768 pixels at 32 bits need
        // exactly 4 GiB, which would wrap to 0 in 32 bits.
        const std::uint64_t row = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
        const std::uint64_t rows = std::uint64_t(height < 0 ? -std::int64_t(height) : height);
        if (std::uint64_t(offBits) + row * rows > std::uint64_t(b.size()))
            return false;
    }
    return true;
}

QImage LoadBitmapFile(const std::string& path)
{
    if (IsBlank(path))
        return {};
    QFile f(plat::ToQ(plat::FindPath(path)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    // The headers are checked before the decoder sees the data. Each failure returns a null image,
    // which callers test with isNull().
    if (!CheckBitmap(data))
        return {};
    QImage img;
    if (!img.loadFromData(data, "BMP"))
        return {};
    return img;
}

int DrawBitmapFile(QPainter& painter, int x, int y, int width, int height, const std::string& path)
{
    QImage img = LoadBitmapFile(path);
    if (img.isNull())
        return 0;
    // The picture is stretched to the given rectangle, but the return value is the height of the
    // source image in pixels. 0 means nothing was drawn.
    painter.drawImage(QRect(x, y, width, height), img);
    return img.height();
}

bool PrinterSetup(QPrinter& printer, void* owner)
{
    // A printer without a name gets the system default before the dialog opens. That name stays
    // set even if the user cancels.
    if (printer.printerName().isEmpty()) {
        QPrinterInfo def = QPrinterInfo::defaultPrinter();
        if (!def.isNull())
            printer.setPrinterName(def.printerName());
    }
    int r = plat::DoModal(
        "PrintDialog",
        [&]() {
            QPrintDialog dlg(&printer, static_cast<QWidget*>(owner));
            dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
            dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
            dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
            return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        owner);
    if (r != IDOK)
        return false;
    // Accepting the dialog does not guarantee a usable printer, so this is tested separately; the
    // user sees a message and the caller gets false, as after a cancel.
    if (!printer.isValid()) {
        plat::MessageBox("DevNames", {}, MB_ICONSTOP, owner);
        return false;
    }
    return true;
}

std::string GetErrorText(int code)
{
    // Expects errno values, which is what the generic category describes.
    return std::error_code(code, std::generic_category()).message();
}

std::string GetLastErrorText()
{
    // errno must still belong to the failed call, so call this before anything else that might
    // change it.
    return GetErrorText(errno);
}
