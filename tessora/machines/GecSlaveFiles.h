// GECSLAVE's FORMULA.GEC: two lines of right-aligned columns. The writer
// the driver uses and the reader the GECSLAVE stand-in uses.
#pragma once

#include <string>
#include <vector>

namespace gecslave {

struct Group {
    std::string code; // 6 columns
    long amount = 0;  // hundredths of a gram (cc x density), 8 columns
};

struct FormulaInput {
    std::string color;   // 10 columns
    std::string product; // 40 columns, blanks without a product
    std::vector<Group> groups;
    std::string base;      // 47 columns
    long baseQuantity = 0; // 8 columns
};

struct FormulaFile {
    std::string bytes;
    std::string refused; // what does not fit its column (then no bytes)
};

// Codes and numbers that do not fit their columns, or hold a line break,
// are refused; the product description is cut to 40 and its line breaks
// become blanks.
FormulaFile WriteFormula(const FormulaInput& in);
bool ParseFormula(const std::string& bytes, FormulaInput& out, std::string& error);

} // namespace gecslave
