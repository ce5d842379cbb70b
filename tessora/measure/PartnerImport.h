// A partner formulation program's EXPORT.TXT: product blocks with their
// colorants, can sizes and colour lines. The reader is pure (fuzz/); the
// import itself is ImportPartnerExport below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CTessoraApp;

namespace partner {

struct ColorLine {
    std::vector<std::string> fields; // 64, blank ones empty
};

struct Block {
    std::string key;  // field 1 of the product line
    std::string code; // its first word
    std::string calcGroup, calcProduct;
    std::string unit, fraction; // fields 3 and 4
    std::string unitText;       // "L" for VOLUME, else "KG"
    std::vector<std::string> colorants;
    bool hasSizes = false;          // a "PEZZATURE=" line came
    std::vector<std::string> sizes; // in litres, "%g"
    std::vector<ColorLine> colors;
    bool cut = false; // the file ended where a COLORANTI= or PEZZATURE= line could come
};

// Every block of the file, in order. A block cut short is marked and ends
// the list, as the import stops there.
std::vector<Block> ParseExport(std::string_view text);

// A size or base quantity of the file in thousandths of a litre: below 150
// the value is in litres.
double ExportQuantity(const std::string& text);

// "%g" of a size in litres.
std::string LitresText(double thousandths);

// TAB, CR and LF become blanks: a value written into a tab list stays one
// column of one row.
std::string OneColumn(std::string s);

// Takes the folder's EXPORT.TXT into the application's data: products and
// colour formulas. False only when the file cannot be opened.
bool ImportPartnerExport(CTessoraApp& app, const std::string& folder);

} // namespace partner
