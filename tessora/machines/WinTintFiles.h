// WinTint's command file FORMULA.DAT: the writer the driver uses and the
// reader the WINTINT stand-in uses. Bytes in, bytes out; no files here.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct COLORREC;

namespace wintint {

struct FormulaInput {
    const COLORREC* rec = nullptr;
    bool withProduct = false;
    std::string productGroup; // the trademark's description, else the category
    std::string productDescr;
    bool weight = false; // the machine's Weight setting
    double unit = 1.0, fraction = 1.0;
    std::string baseText; // text 33
};

struct FormulaFile {
    std::string bytes;
    int colorants = 0;   // colorant items on the @CNT line
    std::string refused; // a code the file cannot carry (then no bytes)
};

// Lines end in CR LF, as WinTint reads them. Descriptive texts lose quotes
// and line breaks; a code that holds one is refused.
FormulaFile WriteFormula(const FormulaInput& in);

struct ParsedFormula {
    bool hasProduct = false;
    std::string productGroup, productDescr;
    int weight = 0;
    double unit = 0, fraction = 0;
    std::string color; // the whole @CLR text
    double can = 0, frm = 0;
    std::vector<std::pair<std::string, double>> items;
};

// Reads a whole FORMULA.DAT (@RUN first, @END last, each line once, in
// order); false with a reason for anything else.
bool ParseFormula(const std::string& bytes, ParsedFormula& out, std::string& error);

} // namespace wintint
