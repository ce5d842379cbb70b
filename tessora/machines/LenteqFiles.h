// The command files of Lenteq's High Level Driver: "@RUN", the command
// lines, "@END", each line ended by CR LF. Bytes in, bytes out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lenteq {

std::string CommandFile(const std::vector<std::string>& lines);
// The stand-in's reader: the lines between "@RUN" and "@END".
bool ParseCommand(const std::string& bytes, std::vector<std::string>& lines, std::string& error);

struct DispenseInput {
    double unitN = 31.2, unitD = 192.0;
    std::string product; // description, quoted
    std::string base;    // quoted
    long baseQuantity = 0;
    std::string unitText;
    std::vector<std::pair<std::string, long>> items; // code, formula units
};

struct Lines {
    std::vector<std::string> lines;
    std::string refused; // a code the file cannot carry
};

// A colorant code holding a blank, a quote or a line break, or a base
// holding a quote or a line break, is refused; descriptions lose theirs.
Lines DispenseLines(const DispenseInput& in);

} // namespace lenteq
