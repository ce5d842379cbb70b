// The files of ColorTecmecDriver: the formula file the driver writes ("P,",
// "I,", "T,", "L,", "R,", "C,", "U,", "D,", "N,", "V," lines), the command
// files, and the supplied-formula file the program answers with. Bytes in,
// bytes out.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tecmec {

struct FormulaInput {
    std::string application = "Tessora";
    std::string product; // description, empty without a product
    std::string color, base, unitText;
    long baseQuantity = 0;
    double unit = 1, fraction = 1;
    bool hundredths = false;                         // bit 1 of the record's flags
    std::vector<std::pair<std::string, long>> slots; // code, quantity (blank codes left out)
    int dispenseMode = 0;
    bool byWeight = false;
};

struct FormulaFile {
    std::string bytes;
    std::string refused; // a code the file cannot carry, or "0" for a base quantity of 0
};

// Codes holding a quote, a comma or a line break are refused, as is a base
// quantity of 0; the product description loses quotes and line breaks.
FormulaFile WriteFormula(const FormulaInput& in);
std::string Command(const char* word); // "X,SML", "X,XXX": one line, no end

// The stand-in's reader of a formula or command file: its lines.
std::vector<std::string> Lines(const std::string& bytes);

struct Supplied {
    std::vector<std::string> codes;
    std::vector<unsigned long> amounts; // thousandths
    bool terminated = false;            // a "&TERM" line was there
    bool ok = false;                    // its last result was "OK"
    std::string result;                 // that result
};

// Adds what a supplied file reports; `canonical` gives a code as the
// colorant list holds it, empty for one not in the list.
void ReadSupplied(const std::string& bytes, const std::function<std::string(const std::string&)>& canonical,
                  Supplied& into);

} // namespace tecmec
