// The EDEL programs' files: NUANCE.TXT (the colorants EROGA.EXE dispenses)
// and EDEL.TMP (what a program answers). Bytes in, bytes out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace edel {

// At most four lines "%-4s%06d" CR LF. A code longer than four characters
// or holding a line break, or a quantity above 999999, does not fit its
// column: `refused` names it and there are no bytes.
struct Nuance {
    std::string bytes;
    std::string refused;
};
Nuance WriteNuance(const std::vector<std::pair<std::string, long>>& lines);
// The stand-in's reader: false for a line that is not code and six digits.
bool ParseNuance(const std::string& bytes, std::vector<std::pair<std::string, long>>& lines);

struct TmpReply {
    bool present = false;
    std::vector<std::string> lines; // trimmed
    // After SGAB.EXE: line 1 the can flag, line 2 the distance moved.
    bool canFlag = false;
    double distance = 0;
    bool hasDistance = false;
    // The error value of a line (blank: 0); not a number: -1.
    long ErrorAt(size_t line) const;
};
TmpReply ParseTmp(const std::string& bytes);

// EDEL.TMP as the SGAB stand-in writes it.
std::string FormatShelfReply(bool can, double distance, int error);

} // namespace edel
