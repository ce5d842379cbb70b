/*
 * Turns text received from the instrument into statuses, model numbers, values and sample records,
 * and keeps no state between calls. StatusOpen finds the status bracket; the completion tests,
 * ReplyStatus, AfterReply and the TAB-field parsers all use it, so they agree on where an answer
 * ends. Readings the instrument pushes carry no status: ParsePushedReading and ParseSampleRecord
 * cut them into lines and give these to ScanValueLine. Several parsers report a count or a flag
 * beside the values, and the values mean nothing until that has been checked.
 */
#include "tessora/measure/XriteSP6xReply.h"

#include "tessora/core/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace xrite {

using measure::HexPair;
using measure::IsDigit;
using measure::Lines;
using measure::Number;
using measure::Tokens;

namespace {
constexpr std::string_view kWordSeps = " \t;\r\n";

// The '<' of the status: the first one with a '>' three characters on.
size_t StatusOpen(const std::string& r)
{
    // A '<' without its '>' is passed over, so a stray one does not hide the status: in "<a<00>"
    // index 0 fails because index 3 holds '0', and index 2 is returned. The two characters between
    // are not checked here.
    for (size_t i = r.find('<'); i != std::string::npos; i = r.find('<', i + 1))
        if (i + 3 < r.size() && r[i + 3] == '>')
            return i;
    return std::string::npos;
}

int StatusOfLine(std::string_view line)
{
    // Looser than StatusOpen: the closing '>' is not asked for, so a list line cut off right after
    // its two digits still gives a status.
    const size_t i = line.find('<');
    if (i == std::string_view::npos || i + 2 >= line.size())
        return -1;
    return HexPair(line[i + 1], line[i + 2]);
}
} // namespace

bool IsReplyComplete(const std::string& reply)
{
    return reply.size() >= 4 && StatusOpen(reply) != std::string::npos;
}

bool IsReplyEnded(const std::string& reply)
{
    // i + 4 is the first character behind "<00>". With "<00>\r" the reply is complete but not yet
    // ended.
    const size_t i = StatusOpen(reply);
    return i != std::string::npos && reply.find('\n', i + 4) != std::string::npos;
}

int ReplyStatus(const std::string& reply)
{
    if (!IsReplyComplete(reply))
        return -1;
    // StatusOpen cannot fail here, since IsReplyComplete has just found the same bracket.
    const size_t i = StatusOpen(reply);
    return HexPair(reply[i + 1], reply[i + 2]);
}

std::string AfterReply(const std::string& text)
{
    const size_t i = StatusOpen(text);
    if (i == std::string::npos)
        return {};
    const size_t from = text.find_first_not_of("\r\n", i + 4);
    return from == std::string::npos ? std::string() : text.substr(from);
}

ErrorList ParseErrorList(const std::string& xeReply)
{
    return measure::CollectErrors(Lines(xeReply), StatusOfLine);
}

int DetectModel(const std::string& sv)
{
    static const char* const names[] = {"SP52", "SP60", "SP61", "SP62", "SP64"};
    // The order of the table decides, not the place in the text, and i + 1 keeps 0 free for "no
    // model".
    for (int i = 0; i < 5; ++i)
        if (sv.find(names[i]) != std::string::npos)
            return i + 1;
    return 0;
}

const char* ModelText(int model)
{
    static const char* const texts[] = {"", "X-Rite SP52", "X-Rite SP60", "X-Rite SP61", "X-Rite SP62", "X-Rite SP64"};
    return model >= 0 && model <= 5 ? texts[model] : "";
}

bool BatteryWarning(const std::string& ba)
{
    const long long v = measure::Integer(ba);
    return v == 1 || v == 3 || v == 5 || v == 8 || v == 11;
}

int ParseTabValues(const std::string& reply, Values& values)
{
    // The status after the last value is no part of it.
    const size_t status = StatusOpen(reply);
    std::vector<std::string> f;
    SplitFields(status == std::string::npos ? reply : reply.substr(0, status), f, 32, '\t', false);
    values = Values{};
    int numbers = 0;
    // A field that is no whole number is still stored as whatever Number makes of it, but is not
    // counted. Only a return of 31 says that every value came from a proper field.
    for (size_t i = 0; i < values.size() && i < f.size(); ++i) {
        values[i] = Number(f[i]);
        if (measure::IsNumberField(f[i]))
            ++numbers;
    }
    return numbers;
}

bool ParseFixedLines(const std::string& reply, Values& values)
{
    std::string_view last;
    // 186 is 31 columns of 6 characters, so the substr calls below stay inside the line: the last
    // column covers 180 to 185.
    for (std::string_view line : Lines(reply))
        if (line.size() >= 186)
            last = line;
    if (last.empty())
        return false;
    Values v{};
    for (size_t i = 0; i < v.size(); ++i) {
        const std::string_view column = last.substr(6 * i, 6);
        if (!measure::IsNumberField(column))
            return false;
        v[i] = Number(column);
    }
    // Assigned only after every column has passed, so a failed parse leaves the caller's values as
    // they were.
    values = v;
    return true;
}

std::optional<StoredInfo> ParseStoredInfo(const std::string& reply)
{
    std::vector<std::string> f;
    if (SplitFields(reply, f, 32, '\t', false) < 1)
        return std::nullopt;
    // A short reply is padded with empty fields, which makes f[9] and the date fields valid to
    // index.
    f.resize(32);
    // The clamp keeps each number to eight digits and a sign, so the date fits in buf and adding
    // 1900 cannot overflow.
    auto n = [&](size_t i) { return std::clamp<long long>(measure::Integer(f[i]), -99999999, 99999999); };
    char buf[128];
    // Fields 14, 5, 9, 3, 11, 124 print as "11/03/2024 14:05:09".
    std::snprintf(buf, sizeof buf, "%02lld/%02lld/%04lld %02lld:%02lld:%02lld", n(4), n(3), n(5) + 1900, n(0), n(1),
                  n(2));
    return StoredInfo{buf, measure::Integer(f[9])};
}

std::string FirstLine(const std::string& reply)
{
    return reply.substr(0, reply.find_first_of("\r\n"));
}

namespace {
// The text before the status.
std::string_view Body(const std::string& reply)
{
    const size_t status = StatusOpen(reply);
    return std::string_view(reply).substr(0, status == std::string::npos ? reply.size() : status);
}

// Accepts blanks in front, blanks and line ends behind, one sign and one to nine digits.
bool IsIntegerField(std::string_view s)
{
    const size_t from = s.find_first_not_of(" ");
    if (from == std::string_view::npos)
        return false;
    s = s.substr(from, s.find_last_not_of(" \r\n") + 1 - from);
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        s.remove_prefix(1);
    return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), IsDigit);
}
} // namespace

bool IsStoredInfoReply(const std::string& reply)
{
    std::vector<std::string> f;
    // Ten fields are the least that make f[9] exist. Fields 6 to 8 are left unchecked, as
    // ParseStoredInfo does not read them.
    if (SplitFields(std::string(Body(reply)), f, 32, '\t', false) < 10)
        return false;
    for (const size_t i : {0, 1, 2, 3, 4, 5, 9})
        if (!IsIntegerField(f[i]))
            return false;
    return true;
}

bool IsNameReply(const std::string& reply)
{
    // An empty body holds no TAB and so passes as a name.
    return Body(reply).find('\t') == std::string_view::npos;
}

int ScanValueLine(std::string_view line, double lo, double hi, Values& values)
{
    int taken = 0;
    for (std::string_view word : Tokens(line, kWordSeps)) {
        if (!IsDigit(word[0]) || !measure::IsNumberField(word))
            break;
        const double v = Number(word);
        // A number out of range is skipped and the scan goes on, while a word that is no number
        // ends it: with 0 to 120, "400 25.1 x 30" gives one value, 25.1.
        if (v < lo || v > hi)
            continue;
        values[size_t(taken++)] = v;
        if (taken == measure::kValues)
            break;
    }
    return taken;
}

bool ParsePushedReading(const std::string& text, Values& values)
{
    for (std::string_view line : Lines(text)) {
        // A fresh array for each line, so a line that breaks off early leaves nothing behind in
        // the result.
        Values v{};
        if (ScanValueLine(line, 0, 200, v) == measure::kValues) {
            values = v;
            return true;
        }
    }
    return false;
}

SampleRecord ParseSampleRecord(const std::string& text)
{
    SampleRecord r;
    const size_t tag = text.find("SAMPLE:");
    const size_t line = tag == std::string::npos ? std::string::npos : text.find_last_of("\r\n", tag);
    // Where the tag's line begins: 0 when no line end stands before it. Without a tag it is the
    // text's size, so anything but white space counts as left over.
    const size_t own = tag == std::string::npos ? text.size() : line == std::string::npos ? 0 : line + 1;
    // Lines before the record's own are what is left of a record whose
    // head came garbled: told, never read into the next one.
    if (text.find_first_not_of(" \t\r\n", 0) < own) {
        if (tag == std::string::npos) {
            // Without a tag the remains are given up only at their blank line; until then more
            // bytes may still arrive.
            const size_t blank = text.find("\r\n\r\n");
            if (blank == std::string::npos)
                return r;
            r.consumed = blank + 4;
        } else {
            r.consumed = own;
        }
        r.complete = true;
        return r;
    }
    if (tag == std::string::npos)
        return r;
    // A record ends at its blank line, or where the next one begins when
    // that line was lost.
    const size_t blank = text.find("\r\n\r\n", tag);
    // Starts behind the 7 characters of this record's own "SAMPLE:", which would otherwise be
    // found again.
    const size_t next = text.find("SAMPLE:", tag + 7);
    size_t end;
    if (next != std::string::npos && (blank == std::string::npos || next < blank)) {
        const size_t before = text.find_last_of("\r\n", next);
        // The cut falls at the start of the next record's line, or at its tag when no line end
        // lies between the two.
        end = before == std::string::npos || before < tag ? next : before + 1;
    } else if (blank != std::string::npos) {
        end = blank + 4;
    } else {
        return r;
    }
    r.complete = true;
    r.consumed = end;
    const auto lines = Lines(std::string_view(text).substr(own, end - own));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t at = line.find("SAMPLE:");
        if (at != std::string_view::npos) {
            // Skips the tag and one character, so "SAMPLE: Red" gives "Red".
            const size_t from = at + 7 + 1;
            r.description = from < line.size() ? std::string(line.substr(from, 127)) : std::string();
            if (i + 1 < lines.size()) {
                const auto words = Tokens(lines[i + 1], kWordSeps);
                // The words are swapped: "A B C" gives "C B".
                std::string date = words.size() > 2 ? std::string(words[2]) : std::string();
                date += ' ';
                if (words.size() > 1)
                    date += words[1];
                r.date = date.substr(0, 127);
                // The date line is used up here, so its digits are not scanned as values.
                ++i;
            }
            continue;
        }
        Values v{};
        if (ScanValueLine(line, 0, 120, v) == measure::kValues) {
            r.values = v;
            r.reading = true;
            break;
        }
    }
    return r;
}

WordValues ParseMeasureWords(const std::string& reply)
{
    std::string_view text = reply;
    const size_t lt = text.find('<');
    // With "5.2 <00>" the bracket is at 4 and three characters remain, "5.2". A bracket at 0
    // leaves no text, and lt - 1 would wrap there.
    if (lt != std::string_view::npos)
        text = text.substr(0, lt == 0 ? 0 : lt - 1);
    text = text.substr(0, 1023);
    WordValues w;
    for (std::string_view word : Tokens(text, kWordSeps)) {
        ++w.words;
        // A sign or a point begins a number as well as a digit does: "-5.25"
        // is a value, not a word to skip.
        if (!measure::StartsWithNumber(word))
            continue;
        if (!measure::IsNumberField(word))
            w.garbled = true;
        else if (w.values < measure::kValues)
            w.v[size_t(w.values++)] = Number(word);
    }
    return w;
}

int ParseLineValues(const std::string& reply, Values& values)
{
    int n = 0;
    for (std::string_view line : Lines(reply)) {
        if (n == measure::kValues)
            break;
        // A label of letters, then the value: the rest of the line, one whole
        // number. A longer label is a word of its own ("Refl 25.31"); a
        // digit misread as a letter ("R O.25") leaves no number, not a
        // shorter one.
        size_t label = 0;
        while (label < line.size() && std::isalpha(static_cast<unsigned char>(line[label])))
            ++label;
        const size_t field = line.find_first_not_of(" \t", label);
        // One letter may touch its number ("R25.31"), but two or more may not: "RO.25" is refused
        // instead of being read as .25.
        if (field == std::string_view::npos || (label > 1 && field == label) ||
            !measure::IsNumberField(line.substr(field)))
            break;
        values[size_t(n++)] = Number(line.substr(field));
    }
    // Entries from n on keep what the caller had in them; unlike ParseTabValues, nothing is
    // cleared first.
    return n;
}

} // namespace xrite
