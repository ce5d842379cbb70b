/*
 * Converts colorant lists to and from ten-character records, and reply values to and from lines of
 * text. It works on strings alone and opens no file. A list is written in full or refused with the
 * offending entry named. A reply is read leniently: a missing line leaves its field at the
 * default.
 */
#include "tessora/machines/EdelFiles.h"

#include "tessora/core/TextUtils.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace edel {

Nuance WriteNuance(const std::vector<std::pair<std::string, long>>& lines)
{
    Nuance n;
    for (const auto& [code, q] : lines) {
        if (code.size() > 4 || code.find_first_of("\r\n", 0) != std::string::npos ||
            code.find('\0') != std::string::npos) {
            n.refused = code;
            n.bytes.clear();
            return n;
        }
        // A minus sign or a seventh digit would break the six-digit column that ParseNuance
        // expects.
        if (q < 0 || q > 999999) {
            n.refused = code + " " + std::to_string(q);
            n.bytes.clear();
            return n;
        }
        char buf[32];
        // Code AB with quantity 1250 gives AB, two blanks and 001250, then the line break: twelve
        // bytes.
        std::snprintf(buf, sizeof buf, "%-4s%06ld\r\n", code.c_str(), q);
        n.bytes += buf;
    }
    return n;
}

bool ParseNuance(const std::string& bytes, std::vector<std::pair<std::string, long>>& lines)
{
    lines.clear();
    for (const std::string& line : SplitLines(bytes)) {
        if (line.size() != 10)
            return false;
        for (size_t i = 4; i < 10; ++i)
            if (!std::isdigit(static_cast<unsigned char>(line[i])))
                return false;
        std::string code = TrimString(line.substr(0, 4));
        lines.push_back({code, std::atol(line.substr(4).c_str())});
        // Tested after the append, so a refused fifth record still leaves five entries in the
        // list.
        if (lines.size() > 4)
            return false;
    }
    return true;
}

long TmpReply::ErrorAt(size_t line) const
{
    if (line == 0 || line > lines.size() || lines[line - 1].empty())
        return 0;
    const std::string& t = lines[line - 1];
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    // Characters left after the number make it -1, so 12x is not taken for 12.
    return *end == '\0' ? v : -1;
}

TmpReply ParseTmp(const std::string& bytes)
{
    TmpReply r;
    r.present = true;
    size_t start = 0;
    while (start < bytes.size() && r.lines.size() < 16) {
        size_t e = bytes.find('\n', start);
        std::string line = bytes.substr(start, e == std::string::npos ? std::string::npos : e - start);
        start = e == std::string::npos ? bytes.size() : e + 1;
        r.lines.push_back(TrimString(line));
    }
    if (!r.lines.empty() && !r.lines[0].empty())
        r.canFlag = std::atol(r.lines[0].c_str()) != 0;
    if (r.lines.size() > 1 && !r.lines[1].empty()) {
        double d = StrToDouble(r.lines[1]);
        // An infinite or NaN distance counts as none given.
        if (std::isfinite(d)) {
            r.distance = d;
            r.hasDistance = true;
        }
    }
    return r;
}

std::string FormatShelfReply(bool can, double distance, int error)
{
    // The error stands on the fourth line, after a blank third, where ErrorAt(4) finds it.
    return std::string(can ? "1" : "0") + "\r\n" + FormatDoubleC("%g", distance) + "\r\n\r\n" + std::to_string(error) +
           "\r\n";
}

} // namespace edel
