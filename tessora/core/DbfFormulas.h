// A product's formulas delivered as a dBASE III table, turned into the
// keyword-lines text that the formula import reads.
#pragma once

#include <cstdio>
#include <string>

// Column 0 colour code, 1 reference quantity in thousandths, 2 base, 3 to 18
// the quantities at the positions of `colorantPos` (16 codes by ";"), 19 a
// flag number. A formula whose quantities cannot be paired with codes (a
// positive quantity at a blank position, or more than five) is left out and
// logged. 1 when the text was written, 0 on failure.
int ConvertDbfFormulas(const std::string& dbfPath, const std::string& textPath, const std::string& colorantPos,
                       std::FILE* log = nullptr);
