// The job files shared with the main program in the calculator's working
// folder (the current directory for the whole run): the key reader, the
// positional and list readers, the error file and the text writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace mc {

// Whole number as the C conversions read it: blanks skipped, optional sign,
// digits up to the first other character; no digits gives 0.
long ParseLong(const std::string& s);
// Decimal number read the same way, always with a point (the locale never
// matters); no digits gives 0.
double ParseDouble(const std::string& s);
// Decimal number from a settings value: a comma is taken for the point.
double ParseSettingDouble(const std::string& s);

// A file of the working folder (or any path), found without regard to case.
std::string WorkPath(const std::string& name);
bool WorkFileExists(const std::string& name);
// Deletes the file under every spelling of its name.
void DeleteWorkFile(const std::string& name);

// Value of the first "key=value" line whose key matches without regard to
// case; nothing when the file cannot be opened or no line has the key. Only
// CR and LF are taken off a line, so a last line without a line end keeps
// all its characters.
std::optional<std::string> ReadParameter(const std::string& file, const std::string& key);
// The same into a caller's buffer of at least 131 characters (values are cut
// to 130); returns the buffer or nullptr.
char* ReadParameter(const char* file, const char* key, char* buffer);

// Line `line` (1-based) of a positional key file: the text after its first
// "=". Nothing when the file or the line is missing, or the line has no "=".
std::optional<std::string> ReadPositional(const std::string& file, int line);

// Line `line` (1-based) of a text file without its line end.
std::optional<std::string> ReadLine(const std::string& file, int line);

// One list line ("KEY=v1,v2,...,-1,"). The list ends at a value of -1 or at
// the end of the line; empty fields between separators are skipped.
enum class ListRead { Missing, Empty, Ok };
ListRead ReadListFile(const std::string& file, std::vector<std::string>& values);

// Text written with CR LF for each "\n" (or bare LF when asked), all at once
// on Close; failure to create or to write is reported, never ignored.
class TextOut {
public:
    TextOut() = default;
    ~TextOut();
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    bool Create(const std::string& path, bool crlf = true);
    bool IsOpen() const { return f_ != nullptr; }
    void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool Close();   // false when anything failed on the way
    void Abandon(); // closes and deletes the file

private:
    std::FILE* f_ = nullptr;
    std::string path_;
    bool crlf_ = true;
    bool failed_ = false;
};

// Progress files of a first match. TOTPERM.DAT is created anew with the
// number of combinations to try. ACTPERM.DAT is rewritten from its first
// byte without truncation (LF line ends): the combinations done and the best
// theoretical reflectance so far, `count` values "%.2f;". Bytes of a longer
// earlier content may follow; readers use the first two lines.
bool WriteTotPerm(long total);
bool WriteActPerm(long done, const double* spectrum, int count);

// Error texts by code, 0 to 18; an empty text outside.
const char* ErrorText(int code);
// Creates error.dat with the code and its text; false when it cannot be
// written (the caller reports that on standard error).
bool WriteErrorCode(std::int16_t code);

} // namespace mc
