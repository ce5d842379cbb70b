/*
 * Turns small text files in the working folder into values and writes results and progress back.
 * The readers load the whole file through ReadLines on every call, pick out one line or field and
 * return it as text, which the Parse functions turn into numbers without failing. Nothing is
 * cached, so each call sees the file as it stands. Output goes mostly through TextOut, which
 * remembers a failed write until Close reports it; WriteActPerm uses stdio directly because it
 * must not truncate its file.
 */
#include "matchcalc/JobFiles.h"

#include "platform/paths.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace mc {

namespace {

// Needed because std::from_chars does not skip leading white space. For an all-blank string the
// result is s.size(), which leaves the parsers an empty range and so a value of 0.
size_t SkipBlanks(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The size check above keeps b[i] in range. The casts matter because std::tolower is undefined
    // for negative char values, which accented letters can have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void StripLineEnd(std::string& line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

// Reads the lines of a text file; false when it cannot be opened.
bool ReadLines(const std::string& file, std::vector<std::string>& lines)
{
    // Binary mode leaves any CR in place on every platform, so StripLineEnd has to remove it after
    // getline has taken the LF.
    std::ifstream in(WorkPath(file), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        StripLineEnd(line);
        lines.push_back(line);
    }
    return true;
}

} // namespace

long ParseLong(const std::string& s)
{
    size_t i = SkipBlanks(s);
    // std::from_chars accepts a minus but not a plus, so the plus is stepped over by hand.
    if (i < s.size() && s[i] == '+')
        ++i;
    long v = 0;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    auto r = std::from_chars(first, last, v);
    // On overflow from_chars leaves v untouched, so the result is clamped by sign instead of
    // reading as 0. "12abc" still gives 12, since parsing stops at the first other character.
    if (r.ec == std::errc::result_out_of_range)
        return (first < last && *first == '-') ? LONG_MIN : LONG_MAX;
    return r.ec == std::errc() ? v : 0;
}

double ParseDouble(const std::string& s)
{
    size_t i = SkipBlanks(s);
    if (i < s.size() && s[i] == '+')
        ++i;
    double v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    // Unlike ParseLong, an out-of-range number gives 0 here and is not clamped. A comma ends the
    // number, so "2,5" reads as 2; exponents are accepted, so "1e3" is 1000.
    if (r.ec != std::errc())
        return 0.0;
    return v;
}

double ParseSettingDouble(const std::string& s)
{
    std::string t = s;
    // Only the first comma is changed: "1,5" gives 1.5, while "1,234,5" becomes "1.234,5" and
    // parses as 1.234.
    if (auto p = t.find(','); p != std::string::npos)
        t[p] = '.';
    return ParseDouble(t);
}

std::string WorkPath(const std::string& name)
{
    return plat::FindPath(name);
}

bool WorkFileExists(const std::string& name)
{
    return plat::PathExists(name);
}

void DeleteWorkFile(const std::string& name)
{
    // Each pass removes one spelling; a folder holds only a few.
    for (int i = 0; i < 16 && plat::PathExists(name); ++i)
        if (std::remove(plat::FindPath(name).c_str()) != 0)
            break;
}

std::optional<std::string> ReadParameter(const std::string& file, const std::string& key)
{
    std::vector<std::string> lines;
    if (!ReadLines(file, lines))
        return std::nullopt;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        // The key is compared untrimmed, so "KEY =5" does not match "KEY". The value runs from the
        // first "=" to the end and may contain more of them; an empty value is returned as an
        // empty string, distinct from nullopt.
        if (!EqualNoCase(line.substr(0, eq), key))
            continue;
        return line.substr(eq + 1);
    }
    return std::nullopt;
}

char* ReadParameter(const char* file, const char* key, char* buffer)
{
    auto v = ReadParameter(std::string(file), std::string(key));
    if (!v)
        return nullptr;
    // 130 characters plus the terminator fill the 131 that the caller must provide. When there is
    // no value, the buffer is left unchanged.
    size_t n = std::min<size_t>(v->size(), 130);
    std::memcpy(buffer, v->data(), n);
    buffer[n] = '\0';
    return buffer;
}

std::optional<std::string> ReadPositional(const std::string& file, int line)
{
    std::vector<std::string> lines;
    // line < 1 is tested before the cast to size_t, where a negative number would turn huge. Blank
    // lines count towards the position.
    if (!ReadLines(file, lines) || line < 1 || size_t(line) > lines.size())
        return std::nullopt;
    const std::string& l = lines[size_t(line - 1)];
    size_t eq = l.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    return l.substr(eq + 1);
}

std::optional<std::string> ReadLine(const std::string& file, int line)
{
    std::vector<std::string> lines;
    if (!ReadLines(file, lines) || line < 1 || size_t(line) > lines.size())
        return std::nullopt;
    return lines[size_t(line - 1)];
}

ListRead ReadListFile(const std::string& file, std::vector<std::string>& values)
{
    // Cleared first, so Missing and Empty also leave the caller with no old values. Ok can come
    // with an empty list too, for instance for "KEY=-1,".
    values.clear();
    std::vector<std::string> lines;
    if (!ReadLines(file, lines))
        return ListRead::Missing;
    if (lines.empty())
        return ListRead::Empty;
    const std::string& l = lines[0];
    size_t eq = l.find('=');
    // Without a "=" the list starts at the first character. Only the first line of the file is
    // used.
    size_t pos = eq == std::string::npos ? 0 : eq + 1;
    while (pos < l.size()) {
        size_t end = l.find(',', pos);
        if (end == std::string::npos)
            end = l.size();
        std::string field = l.substr(pos, end - pos);
        // May step past the end of the line after the last field, which ends the loop.
        // "KEY=3,,7,-1,9" yields "3" and "7": the empty field is skipped and nothing after -1 is
        // read.
        pos = end + 1;
        if (field.empty())
            continue;
        // Compared as a number, so "-1.0" ends the list as well. A field without digits parses as
        // 0 and is kept as text.
        if (ParseDouble(field) == -1.0)
            break;
        values.push_back(field);
    }
    return ListRead::Ok;
}

// Closes a file still open on an early exit, but cannot report an error; callers that need the
// result must call Close.
TextOut::~TextOut()
{
    if (f_)
        std::fclose(f_);
}

bool TextOut::Create(const std::string& path, bool crlf)
{
    if (f_)
        std::fclose(f_);
    path_ = path;
    crlf_ = crlf;
    failed_ = false;
    // Binary mode keeps the C library from translating line ends, so the CR added in Printf is the
    // only one.
    f_ = std::fopen(path.c_str(), "wb");
    return f_ != nullptr;
}

void TextOut::Printf(const char* fmt, ...)
{
    if (!f_)
        return;
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf, which only measures the length, uses up ap; the second pass that
    // formats the text needs its own copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, ap2);
    va_end(ap2);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n' && crlf_)
            out.push_back('\r');
        out.push_back(c);
    }
    // A short write is only recorded here. The flag stays set through later calls until the next
    // Create.
    if (std::fwrite(out.data(), 1, out.size(), f_) != out.size())
        failed_ = true;
}

bool TextOut::Close()
{
    if (!f_)
        return false;
    // Buffered bytes may reach the disk only now, so a full disk can first show up at the flush or
    // the close. Both results count towards the return value.
    if (std::fflush(f_) != 0 || std::ferror(f_))
        failed_ = true;
    if (std::fclose(f_) != 0)
        failed_ = true;
    f_ = nullptr;
    return !failed_;
}

void TextOut::Abandon()
{
    if (f_)
        std::fclose(f_);
    f_ = nullptr;
    // path_ outlives Close, so a file that was already closed is deleted as well.
    if (!path_.empty())
        std::remove(path_.c_str());
}

bool WriteTotPerm(long total)
{
    TextOut out;
    if (!out.Create(WorkPath("TOTPERM.DAT")))
        return false;
    out.Printf("PERMUTAZIONI=%ld\n", total);
    return out.Close();
}

bool WriteActPerm(long done, const double* spectrum, int count)
{
    const std::string path = WorkPath("ACTPERM.DAT");
    // "r+b" opens an existing file without emptying it but fails if there is none; "w+b" then
    // creates it.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        f = std::fopen(path.c_str(), "w+b");
    if (!f)
        return false;
    // With done = 5 and a spectrum of 41.5 and 7, the file starts with "ACTPERM=5", then "SPETTRO
    // TEORICO=41.50;7.00;".
    std::string text = "ACTPERM=" + std::to_string(done) + "\nSPETTRO TEORICO=";
    char buf[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%.2f;", spectrum[i]);
        text += buf;
    }
    text += "\n";
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The call stands before "&& ok" so that it runs even after a failed write; in the same way
    // the fclose below always releases the file.
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

const char* ErrorText(int code)
{
    // The position in the table is the error code, so entries must keep their order and the upper
    // bound of 18 below must follow any added text.
    static const char* const texts[] = {
        "Normal execution, no errors found.",
        "No status configuration file (wstatus.dtf).",
        "No standard information (spettro.dat).",
        "Corrupt standard information (spettro.dat).",
        "No product definition (prod.dat).",
        "No product database (gruppi.def).",
        "No size definition (pezz.dat).",
        "No calculation method selected (tipocalc.dat).",
        "No base definition (base.dat).",
        "No colorant definition (actcol.dat).",
        "Not enought colorant selected (actcol.dat).",
        "Not enought memory to run calculation.",
        "No Colorfile or corrupted Colorfile.",
        "No Valid Formula has been found.",
        "No GetInfo valid termination: database corrupted.",
        "No batch information (batch.dat).",
        "Corrupt batch information (batch.dat).",
        "No batch quantity information (actquant.dat).",
        "Corrupt batch quantity information (actquant.dat).",
    };
    if (code < 0 || code > 18)
        return "";
    return texts[code];
}

bool WriteErrorCode(std::int16_t code)
{
    TextOut out;
    if (!out.Create(WorkPath("ERROR.DAT")))
        return false;
    // A code outside the table is still written, with an empty description.
    out.Printf("Tinvar Error cod. = %d.\nDescription = %s\n", int(code), ErrorText(code));
    return out.Close();
}

} // namespace mc
