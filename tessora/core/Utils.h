// General helpers of the main program: settings reads and writes with
// defaults, the blank test and number parsing that every data-file reader
// relies on, field splitting, files, processes, registry, screen, bitmaps and
// printing. Texts are Windows-1252 byte strings.
#pragma once

#include "platform/registry.h"
#include "platform/wintypes.h"

#include <cstdio>
#include <string>
#include <vector>

class QImage;
class QPainter;
class QPrinter;

// ---- Character classes --------------------------------------------------

// A digit, an ASCII letter or any byte 0x80 and above.
inline bool IsAlnumChar(char c)
{
    unsigned char b = static_cast<unsigned char>(c);
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
}
// Tab, line feed, vertical tab, form feed, carriage return or blank.
inline bool IsSpaceChar(char c)
{
    return (c >= 9 && c <= 13) || c == ' ';
}

// ---- Settings files ------------------------------------------------------
// The file is a full path (found without regard to case). A null default
// reads as empty. The string forms read values of any length; `maxLen`
// keeps the old cut for callers that store into a fixed field.

std::string GetProfileString(const char* section, const char* key, const char* def, const std::string& file,
                             size_t maxLen = std::string::npos);
int GetProfileInt(const char* section, const char* key, int def, const std::string& file);
// A comma is read as the decimal point; an empty value gives the default.
double GetProfileDouble(const char* section, const char* key, double def, const std::string& file);
unsigned GetProfileHex(const char* section, const char* key, unsigned def, const std::string& file);

// A null value deletes the key. False when the file could not be written.
bool WriteProfileString(const char* section, const char* key, const char* value, const std::string& file);
bool WriteProfileInt(const char* section, const char* key, int value, const std::string& file);
// At least four upper-case hexadecimal digits ("%04X").
bool WriteProfileHex(const char* section, const char* key, unsigned value, const std::string& file);
// With a point whatever the locale ("%g").
bool WriteProfileDouble(const char* section, const char* key, double value, const std::string& file);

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

// The leading numeric part of a text with a point as decimal separator,
// whatever the process locale (0.0 when there is none).
double ParseDoubleC(const char* s);
// printf of one double with a point whatever the process locale.
std::string FormatDoubleC(const char* format, double value);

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

// One line into a fixed buffer, the line feed kept (CR LF read as LF); a
// leading line feed is dropped. Null at end of file.
char* ReadLine(char* buffer, int size, FILE* f);
// One whole line of any length, without its CR LF or LF. False at end of file.
bool ReadLine(FILE* f, std::string& line);

// ---- Files, folders, processes, registry ---------------------------------

bool FileExists(const std::string& path);
// The text after the last "\", "/" or ":".
std::string GetFileNamePart(const std::string& path);
// 1 when A was written later than B, -1 earlier, 0 at the same time.
int CompareFileTimes(const std::string& a, const std::string& b);
// 3 when B cannot be read; 2 / -2 when A's version is higher / lower; else
// CompareFileTimes. Versions come from a marker in the file (see
// TESSORA_FILE_VERSION_MARKER); files without one compare by time.
int CompareFileVersions(const std::string& newFile, const std::string& installedFile);
// The file's version as two 32-bit halves (major<<16|minor, build<<16|rev);
// returns the high half, 0 (and both halves 0) when the file carries none.
DWORD GetFileVersion(const std::string& path, DWORD* high, DWORD* low);
#define TESSORA_FILE_VERSION_MARKER "TESSORA-FILE-VERSION:"

// A path "<folder><prefix>_<suffix>.TXT" (or "...(n).TXT") that does not
// exist yet; empty when 999 candidates exist.
std::string MakeUniqueFileName(const char* prefix, const char* suffix, const std::string& folder);
// Deletes everything inside the folder; the folder stays. A blank folder
// deletes nothing. False when something could not be deleted.
bool DeleteFiles(const std::string& folder);
// Folder chooser; empty when cancelled.
std::string BrowseFolder(void* owner, const char* title, const std::string& initialFolder);

// RunProgram wait flags.
constexpr unsigned RUN_WAITIDLE = 0x1; // wait until the program is ready (no-op here)
constexpr unsigned RUN_WAITEND = 0x2;  // wait for its end, pumping events
constexpr unsigned RUN_ESCAPE = 0x4;   // Escape ends the wait
constexpr unsigned RUN_IDLE = 0x8;     // idle processing while waiting
// Starts a command line (split into arguments, never through a shell) in the
// folder of `dirPath` (blank: the current folder). 0 when the program could
// not be started, else non-zero (the process id). `createFlags` is accepted
// for the callers' sake and has no meaning here.
long RunProgram(const std::string& commandLine, const std::string& dirPath, unsigned waitFlags,
                unsigned createFlags = 0);
bool IsProcessRunning(const std::string& nameOrPath);
// A string value of the registry; empty when missing.
std::string ReadRegString(plat::reg::Root root, const std::string& subkey, const std::string& name);
inline bool IsWindowsNT()
{
    return true;
}

// ---- Screen, bitmaps, printing -------------------------------------------

// At least 800 x 600 and 15 bits per pixel.
bool ScreenIsSufficient(int width, int height, int depth);
// The primary screen of the running application; false when there is none.
bool CheckScreen(int* width, int* height);
// A .BMP file (BM signature, 40-byte information header, whole colour table
// and pixels present); a null image on any failure.
QImage LoadBitmapFile(const std::string& path);
// Draws the whole image stretched into the rectangle; the scan lines drawn,
// 0 on failure.
int DrawBitmapFile(QPainter& painter, int x, int y, int width, int height, const std::string& path);
// The print dialog (no page range, no selection) on `printer`, which is set
// to the default printer first when it names none. True when accepted with a
// usable printer; the copy count stays in the printer.
bool PrinterSetup(QPrinter& printer, void* owner = nullptr);

// The system's text for an error number.
std::string GetErrorText(int code);
std::string GetLastErrorText();
