// Replies of the X-Rite SP52 / SP6x family and of the CF57 (same form): text
// ended by a status of two hexadecimal digits in angle brackets, "<00>" for
// success. Also the readings the instrument pushes on its own: a plain line
// of 31 numbers, or a "SAMPLE:" record ended by a blank line. Pure: bytes in,
// completion, status and values out.
#pragma once

#include "tessora/measure/ReplyText.h"

#include <array>
#include <optional>
#include <string>

namespace xrite {

using Values = std::array<double, measure::kValues>;

// Complete when at least 4 characters hold a '<' with a '>' three after it.
bool IsReplyComplete(const std::string& reply);
// Complete, and the line end after the status is in too.
bool IsReplyEnded(const std::string& reply);
// The two characters after that '<' as a hexadecimal number; -1 when the
// reply is not complete or they are not hexadecimal (a garbled reply).
int ReplyStatus(const std::string& reply);

// What follows the first reply: the text after its status and the line
// ends behind it (empty when the reply is not complete).
std::string AfterReply(const std::string& text);

// The "XE" error list: the codes of the lines that start with a non-zero
// hexadecimal number, in order, then the status of the first line that does
// not (-1 when no such line or its status is garbled).
using ErrorList = measure::ErrorList;
ErrorList ParseErrorList(const std::string& xeReply);

// Model code of an "SV" reply: 1 SP52, 2 SP60, 3 SP61, 4 SP62, 5 SP64, 0 none.
int DetectModel(const std::string& svReply);
const char* ModelText(int model); // "X-Rite SP62"; empty for 0
// "04BA": the integer at the start is one of the warning states.
bool BatteryWarning(const std::string& baReply);

// TAB-separated values before the status: value i from field i (up to 31);
// missing fields 0. Returns how many of the 31 fields are whole numbers.
int ParseTabValues(const std::string& reply, Values& values);
// "GF" reply: every line of at least 186 characters is 31 numbers of six
// characters; the last such line wins. False when there is none or one of
// its columns is not a whole number.
bool ParseFixedLines(const std::string& reply, Values& values);

// "%d02GM" reply: the date "dd/mm/yyyy hh:mm:ss" from fields 4, 3, 5 + 1900,
// 0, 1, 2 and the name index of field 9. nullopt when no field.
struct StoredInfo {
    std::string date;
    long long nameIndex = 0;
};
std::optional<StoredInfo> ParseStoredInfo(const std::string& reply);
// The sample's name: the reply up to its first CR or LF.
std::string FirstLine(const std::string& reply);
// The forms of the stored-sample answers, so that another command's answer
// is not read as one: "%d02GM" holds whole numbers in its fields 0 to 5 and
// 9; a name ("%d01GP", "%d01GG") is one field, without TABs.
bool IsStoredInfoReply(const std::string& reply);
bool IsNameReply(const std::string& reply);

// One line scanned for values: words at blanks, TABs, ';', CR, LF; a word
// starting with a digit is a number, taken when within lo..hi; the first
// other word (or one that only starts like a number) ends the line; at most
// 31. Returns how many were taken.
int ScanValueLine(std::string_view line, double lo, double hi, Values& values);
// A pushed plain reading: the first line that gives 31 values from 0 to 200.
bool ParsePushedReading(const std::string& text, Values& values);

// A pushed "SAMPLE:" record, complete when "SAMPLE:" is followed later by a
// blank line (CR LF CR LF), or by the next "SAMPLE:" when its blank line was
// lost. Lines before the record's own line are a garbled record: complete,
// no reading, consumed up to the record's line (or, with no record behind
// them, up to their blank line), so that they are told and not read into
// the next record.
struct SampleRecord {
    bool complete = false;   // a whole record (or a garbled one) is there
    bool reading = false;    // a line gave 31 values from 0 to 120
    std::string description; // after "SAMPLE:" and one character
    std::string date;        // third word, blank, second word of the next line
    size_t consumed = 0;     // bytes up to and including its end
    Values values{};
};
SampleRecord ParseSampleRecord(const std::string& text);

// CF57 "M" reply: the text before the status (before the first '<', less
// the character before it), its words at blanks, TABs, ';', CR and LF; those
// starting like a number (a digit, a sign or a point) are values.
// `words` counts every word.
struct WordValues {
    int words = 0;
    int values = 0;
    bool garbled = false; // a word began with a digit but was no number
    Values v{};
};
WordValues ParseMeasureWords(const std::string& reply);
// CF57 "1SR" reply: one value per line for the first 31 lines: an optional
// label of letters ("R"; longer ones followed by a blank), then one whole
// number, sign included, to the line's end. A line that holds anything else
// ends the values, so a garbled digit is never read as another number.
// Returns the count of values.
int ParseLineValues(const std::string& reply, Values& values);

} // namespace xrite
