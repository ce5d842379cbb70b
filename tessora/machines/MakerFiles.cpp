/*
 * Turns values into command texts and file contents into values, working only on the strings
 * handed in, so a result depends on the arguments alone. A tank lookup goes from TankLines through
 * ParseTank to FindTankLevel on shortened copies of the lines. WithTankLevel walks the original
 * bytes itself, because it must give back unchanged what it does not replace. Both rely on the
 * same columns: the code in the first five characters, the level in the next five.
 */
#include "tessora/machines/MakerFiles.h"
#include "tessora/core/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace makerfiles {

namespace {

std::string Trim(const std::string& s)
{
    // The casts to unsigned char are needed because isspace is undefined for negative values,
    // which bytes above 127 can be. A text of blanks only ends with b equal to e and gives an
    // empty string.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A whole decimal integer (blanks around it allowed); false otherwise.
bool ParseInt(const std::string& text, long& value)
{
    std::string t = Trim(text);
    if (t.empty())
        return false;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    // Refuses a lone sign, and anything longer than 11 characters, the length of "-2147483648".
    // Where long has 32 bits, strtol holds a larger number at the limit.
    if (i == t.size() || t.size() > 11)
        return false;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k])))
            return false;
    value = std::strtol(t.c_str(), nullptr, 10);
    return true;
}

} // namespace

std::string ErrorDescription(const std::string& table, int code)
{
    for (std::string line : SplitLines(table)) {
        // The cut comes before the split at the tab, so a tab beyond character 255 is not seen and
        // the whole shortened line is then taken as the code.
        if (line.size() > 255)
            line.resize(255);
        size_t tab = line.find('\t');
        std::string field = line.substr(0, tab);
        long value = 0;
        if (Trim(field).empty() || !ParseInt(field, value))
            continue;
        // Codes are compared as numbers, so "007" matches 7. A matching line without a tab ends
        // the search with an empty description; later lines with the same code are not tried.
        if (value == code)
            return tab == std::string::npos ? std::string() : Trim(line.substr(tab + 1));
    }
    return {};
}

std::string ErrorMessage(const std::string& errorWord, int code, const std::string& operation,
                         const std::string& description)
{
    std::string m = errorWord + " " + std::to_string(code) + " (" + operation + ")";
    if (!description.empty())
        m += "\n" + description;
    return m;
}

namespace corob {

std::string DispenseCommand(const std::vector<std::pair<int, int>>& groups, double unit, double fraction)
{
    std::string cmd = "/D";
    for (auto& [can, q] : groups)
        cmd += "(" + std::to_string(can) + ":" + std::to_string(q) + ")";
    char factor[64];
    // A zero fraction leaves the unit undivided, which avoids a division by zero. Unit 1 and
    // fraction 8 give "0.125", written straight behind the last group.
    std::snprintf(factor, sizeof factor, "%g", fraction != 0 ? unit / fraction : unit);
    return cmd + factor;
}

void Capabilities(int status, int options[4])
{
    // The test for -1 is needed because that value has all bits set and would read as every
    // capability present. A status of 5 gives 1, 0, 1, 0.
    for (int i = 0; i < 4; ++i)
        options[i] = status == -1 ? 0 : (status >> i) & 1;
}

} // namespace corob

namespace speedy3 {

std::string DispenseCommand(int mode, const std::vector<std::pair<std::string, long>>& lines)
{
    // Mode 1 with the line "AB", 120 gives "D1;AB;120;". The closing semicolon stays even after
    // the last line.
    std::string cmd = "D" + std::to_string(mode) + ";";
    for (auto& [code, q] : lines)
        cmd += code + ";" + std::to_string(q) + ";";
    return cmd;
}

std::vector<std::string> PurgeCommands(int count, const int* numbers, const int* quantities)
{
    std::vector<std::string> out;
    // For count 0 only the first quantity is used, and 0 stands in when there is no array.
    if (count == 0)
        out.push_back("P0;" + std::to_string(quantities ? quantities[0] : 0));
    // With a positive count both arrays must hold at least count entries. If either is null, no
    // command is made.
    for (int i = 0; i < count && numbers && quantities; ++i)
        out.push_back("P" + std::to_string(numbers[i]) + ";" + std::to_string(quantities[i]));
    return out;
}

std::vector<std::string> TankLines(const std::string& bytes)
{
    std::vector<std::string> out = SplitLines(bytes);
    for (auto& l : out)
        if (l.size() > 31)
            l.resize(31);
    return out;
}

bool ParseTank(const std::string& line, Tank& tank)
{
    // 18 characters is exactly what RebuildLine writes before its line end: 5 for the code, 5 for
    // the level and 8 for the fixed tail.
    if (line.size() < 18)
        return false;
    tank.code = Trim(line.substr(0, 5));
    for (char& c : tank.code)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    long level = 0;
    // A field that is not a whole number falls back on its leading digits: "12.5 " gives 12, and a
    // blank field gives 0.
    tank.level = ParseInt(line.substr(5, 5), level) ? int(level) : std::atoi(Trim(line.substr(5, 5)).c_str());
    return true;
}

bool FindTankLevel(const std::string& bytes, const std::string& code, int& level)
{
    const std::string want = Trim(code);
    for (const std::string& line : TankLines(bytes)) {
        Tank t;
        // A line with a blank code is passed over, so an empty search code finds nothing.
        if (ParseTank(line, t) && !t.code.empty() && EqualNoCase(t.code, want)) {
            level = t.level;
            return true;
        }
    }
    return false;
}

std::string WithTankLevel(const std::string& bytes, const std::string& code, long level, bool* found)
{
    if (found)
        *found = false;
    const std::string want = Trim(code);
    std::string out;
    size_t s = 0;
    while (s < bytes.size()) {
        size_t e = bytes.find('\n', s);
        size_t end = e == std::string::npos ? bytes.size() : e;
        std::string line = bytes.substr(s, end - s);
        std::string eol = e == std::string::npos ? "" : "\n";
        // The CR moves from the line to its ending, so it does not count as a column and comes
        // back exactly as it was read.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            eol = "\r" + eol;
        }
        // The code field is compared trimmed: a five-letter code has no
        // blank after it when its level fills the next five characters.
        if (line.size() >= 10 && !want.empty() && EqualNoCase(Trim(line.substr(0, 5)), want)) {
            // A level that does not fit the field is held at its edge, so
            // the columns stay.
            char num[32];
            std::snprintf(num, sizeof num, "%5ld", std::clamp(level, -9999L, 99999L));
            // Only characters 6 to 10 change. For code "AB" and level 1200 the line then starts
            // with "AB    1200", and everything from character 11 on is carried over.
            line = line.substr(0, 5) + num + line.substr(10);
            if (found)
                *found = true;
        }
        out += line + eol;
        // Steps over the LF. A last line without one ends the loop, and none is added to it.
        s = end + (e == std::string::npos ? 0 : 1);
    }
    return out;
}

std::string RebuildLine(const std::string& code, long level)
{
    char buf[64];
    // The code is cut or padded to five characters and the level held within five, so the line is
    // always 20 bytes with its CR LF and fits the buffer.
    std::snprintf(buf, sizeof buf, "%-5s%5ld0.0515.0\r\n", code.substr(0, 5).c_str(),
                  std::clamp(level, -9999L, 99999L));
    return buf;
}

bool FitsTankCode(const std::string& code)
{
    std::string t = Trim(code);
    // A line break inside the code would split its line in two when the file is written.
    return !t.empty() && t.size() <= 5 && t.find_first_of("\r\n") == std::string::npos;
}

bool StatusFlag(const std::string& bytes, size_t index)
{
    std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty() || lines[0].size() <= index)
        return false;
    // Any character but "0" counts as set, a blank included.
    return lines[0][index] != '0';
}

} // namespace speedy3

} // namespace makerfiles
