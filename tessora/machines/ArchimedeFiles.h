// The exchange files of TintWise and Archimede: the formula file (one
// "value;" per line), the command files, and the stand-in's readers. Lines
// end in CR LF. Bytes in, bytes out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace archimede {

struct FormulaInput {
    std::string category, description; // empty without a product
    std::string color, base;
    long baseQuantity = 0;
    unsigned long rgb = 0;
    std::vector<std::pair<std::string, double>> items; // code, cc
};

struct FormulaFile {
    std::string bytes;
    std::string refused; // a code the file cannot carry
};

// Codes (colour, base, colorants) holding ";" or a line break are refused;
// the product's category and description lose them.
FormulaFile WriteFormula(const FormulaInput& in);
bool ParseFormula(const std::string& bytes, FormulaInput& out, std::string& error);

// "PURGEALL", or "PURGE" with one canister number a line.
std::string PurgeCommand(const std::vector<int>& canisters);
std::string Command(const std::string& word); // "MANUAL", "SETTINGS", ...
// The stand-in's reader of a command file: its lines.
std::vector<std::string> CommandLines(const std::string& bytes);

} // namespace archimede
