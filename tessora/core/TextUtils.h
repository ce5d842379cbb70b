// Text and number helpers that every data-file reader relies on: the blank
// test, number parsing, trimming, keys, dates, line breaks, field splitting
// and line reading. Texts are Windows-1252 byte strings.
#pragma once

#include "platform/textlines.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// ---- Character classes --------------------------------------------------

// A digit, an ASCII letter or any byte 0x80 and above.
inline bool IsAlnumChar(char c)
{
    unsigned char b = static_cast<unsigned char>(c);
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
}
// A digit or an ASCII letter.
inline bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// The byte lower-cased in ASCII only, as the archives' keys are ordered.
inline int LowerByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
// Tab, line feed, vertical tab, form feed, carriage return or blank.
inline bool IsSpaceChar(char c)
{
    return (c >= 9 && c <= 13) || c == ' ';
}

// ---- Blank tests and numbers --------------------------------------------

// True for null and for a text with no IsAlnumChar byte ("", "  ", "-", ".").
bool IsBlank(const char* s);
bool IsBlank(const std::string& s);
// True for null and for a text with no byte from 32 to 127.
bool IsBlankOrControl(const char* s);
bool IsBlankOrControl(const std::string& s);

// 0 when blank, else sign and leading decimal digits.
int StrToInt(const char* s);
int StrToInt(const std::string& s);
// 0 when blank, else leading hexadecimal digits (optional 0x).
unsigned StrToHex(const char* s);
unsigned StrToHex(const std::string& s);
// 0.0 when blank; the first comma is read as the decimal point.
double StrToDouble(const char* s);
double StrToDouble(const std::string& s);
// 0.0 when IsBlankOrControl; every comma becomes a point.
double ParseDecimal(const char* s);
double ParseDecimal(const std::string& s);
// Whole texts (blanks around allowed) that StrToInt or ParseDecimal read
// completely: a sign and digits; for a decimal also one point or comma and
// an exponent. Outside files are checked with them before they are stored.
bool IsWholeNumber(const std::string& s);
bool IsDecimalNumber(const std::string& s);

// The leading numeric part of a text with a point as decimal separator,
// whatever the process locale (0.0 when there is none).
double ParseDoubleC(const char* s);
// printf of one double with a point whatever the process locale.
std::string FormatDoubleC(const char* format, double value);
// Text made safe to stand in HTML text or a quoted attribute.
std::string HtmlEscape(const std::string& text);

// In place: null when blank, else trailing white space cut and a pointer to
// the first byte that is not white space.
char* TrimString(char* s);
// Trimmed copy; empty when blank.
std::string TrimString(const std::string& s);

// Without one leading and one trailing double quote, each where present.
std::string UnquoteString(const char* s);

// Letters and digits of the text, upper-cased, at most size-1 of them.
int MakeAlnumKey(const char* s, char* out, size_t size);
std::string MakeAlnumKey(const std::string& s);

// "12/34/56": LeadingDigits 12, ParseDigits 34, ParseDigits2 56.
std::string LeadingDigits(const char* s);
std::string ParseDigits(const char* s);
std::string ParseDigits2(const char* s);

// "%02d/%02d/%04d"; day and month clamped, two-digit years 00-89 are
// 20xx and 90-99 19xx, other years outside 1990-2100 the current year.
// Empty when any part is blank.
std::string MakeDateText(const char* day, const char* month, const char* year);

// The value in the user's locale; decimals < 0: as many as "%g" shows.
// Grouping only when asked.
std::string FormatNumber(double value, int decimals, bool grouping);

// ---- Line breaks ("|" stands for a line break in one-line storage) -----

std::string EncodeLineBreaks(const std::string& s); // LF -> "|", CR dropped
std::string DecodeLineBreaks(const std::string& s); // "|" -> CR LF
// In place, only while the rest of the text is not blank.
void PipesToLineFeeds(char* s);
void LineFeedsToPipes(char* s);
void PipesToLineFeeds(std::string& s);
void LineFeedsToPipes(std::string& s);

// ---- Fields and lines ----------------------------------------------------

// Splits `line` in place at `sep` into at most `max` fields, each trimmed,
// a blank field being null. With stripQuotes one double quote at each end of
// the whole line goes. Returns the number of fields (0 for an empty line).
// With a null `fields` counts the separators and changes nothing.
int SplitFields(char* line, char** fields, int max, char sep, bool stripQuotes);
// The same over a copy: `fields` gets exactly `max` entries, a null field
// being an empty string (fields that are set are never blank).
int SplitFields(const std::string& line, std::vector<std::string>& fields, int max, char sep, bool stripQuotes);

// The lines of a text, a CR before the LF dropped (platform/textlines.h).
using plat::SplitLines;

// One line into a fixed buffer, the line feed kept (CR LF read as LF); a
// leading line feed is dropped. Null at end of file.
char* ReadLine(char* buffer, int size, FILE* f);
// One whole line of any length, without its CR LF or LF. False at end of file.
bool ReadLine(FILE* f, std::string& line);
