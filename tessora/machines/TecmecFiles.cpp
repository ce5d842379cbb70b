/*
 * Writes a formula as comma-separated lines and reads back the amounts reported as supplied. The
 * two directions differ in strictness: WriteFormula refuses codes that would break the line
 * format, while ReadSupplied skips lines it does not know and turns impossible amounts into 0.
 */
#include "tessora/machines/TecmecFiles.h"

#include "tessora/core/TextUtils.h"
#include "tessora/machines/FieldText.h"

#include <cmath>
#include <cstdio>

namespace tecmec {

namespace {

// Applied to codes, which are refused rather than altered. Free text goes through Clean instead,
// where a comma may stay.
bool Unfit(const std::string& s)
{
    return fieldtext::HoldsAny(s, "\",\r\n");
}

std::string Clean(std::string s)
{
    return fieldtext::Blanked(std::move(s), "\"\r\n");
}

std::string FoldAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string F(const char* format, double v)
{
    return FormatDoubleC(format, v);
}

// Blanks outside the quotes are dropped and those inside kept. A lone quote character is left as
// it is.
std::string Unquote(std::string s)
{
    s = TrimString(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

} // namespace

// A refusal returns with `bytes` still empty and the offending text in `refused`. `fraction` is
// used as a divisor and must not be zero.
FormulaFile WriteFormula(const FormulaInput& in)
{
    FormulaFile f;
    for (const std::string* code : {&in.color, &in.base})
        if (Unfit(*code)) {
            f.refused = *code;
            return f;
        }
    for (const auto& slot : in.slots)
        if (slot.first.empty() || Unfit(slot.first)) {
            f.refused = slot.first;
            return f;
        }
    // The quantity divides every slot amount below, so zero or less is refused first.
    if (in.baseQuantity <= 0) {
        f.refused = "0";
        return f;
    }
    const double div = in.hundredths ? 100.0 : 1.0;
    double total = 0;
    for (const auto& slot : in.slots)
        total += slot.second * in.unit / in.fraction;
    std::string s = "P," + Clean(in.application) + "\r\n";
    s += "I,\"" + Clean(in.product) + "\"\r\n";
    s += "I,\"" + in.color + "\"\r\n";
    s += "I,\"" + in.base + "\"\r\n";
    // The total is not scaled to the base quantity, unlike the C lines. The count is one more than
    // the slots: three slots give 4.
    s += "T," + F("%.03f", total / div) + ", " + std::to_string(in.slots.size() + 1) + "\r\n";
    s += "L," + F("%g", in.baseQuantity / 1000.0) + ", 0\r\n";
    s += "R,\"" + in.base + "\", 0,0\r\n";
    // Amounts are given per 1000 of base quantity: 10 in a base of 2000, with unit, fraction and
    // divisor all 1, becomes 5.000.
    for (const auto& [code, q] : in.slots)
        s +=
            "C,\"" + code + "\", " + F("%.03f", q * 1000.0 / in.baseQuantity * in.unit / in.fraction / div) + ",-1\r\n";
    s += "U,\"" + Clean(in.unitText) + "\",0\r\n";
    s += "D," + std::to_string(in.dispenseMode) + ",-1\r\n";
    s += "N,1,-1\r\n";
    s += in.byWeight ? "V,0\r\n" : "V,1\r\n";
    f.bytes = std::move(s);
    return f;
}

std::string Command(const char* word)
{
    return std::string("X,") + word;
}

std::vector<std::string> Lines(const std::string& bytes)
{
    return SplitLines(bytes);
}

// Codes and amounts are appended in pairs to what `into` already holds. A component whose
// canonical code is empty is left out.
void ReadSupplied(const std::string& bytes, const std::function<std::string(const std::string&)>& canonical,
                  Supplied& into)
{
    int mode = 0;
    bool terms = false;
    std::string last;
    for (std::string line : Lines(bytes)) {
        if (line.size() > 1023)
            line.resize(1023);
        std::vector<std::string> f;
        size_t s = 0;
        // At most eight fields are kept; later ones are ignored.
        while (f.size() < 8) {
            size_t e = line.find(',', s);
            f.push_back(line.substr(s, e == std::string::npos ? std::string::npos : e - s));
            if (e == std::string::npos)
                break;
            s = e + 1;
        }
        const std::string key = FoldAscii(TrimString(f[0]));
        if (key == "&MODE" && f.size() > 1) {
            // Holds for the component lines that follow, until another mode line changes it.
            mode = FoldAscii(Unquote(f[1])) == "P" ? 1 : 0;
        } else if (key == "&COMP" && f.size() > 3) {
            const std::string code = canonical(Unquote(f[1]));
            double a = StrToDouble(TrimString(f[2])) * 1000.0, b = StrToDouble(TrimString(f[3])) * 1000.0;
            // Values outside this range cannot all be converted to unsigned long; 4e9 still fits
            // into 32 bits.
            if (!std::isfinite(a) || a < 0 || a > 4e9)
                a = 0;
            if (!std::isfinite(b) || b < 0 || b > 4e9)
                b = 0;
            if (!code.empty()) {
                into.codes.push_back(code);
                // In mode P the second amount is used even when it is 0. Otherwise it is used only
                // when non-zero: 1.5 and 0 give 1500, 1.5 and 2 give 2000.
                into.amounts.push_back(static_cast<unsigned long>(mode == 1 || b != 0 ? b : a));
            }
        } else if (key == "&TERM") {
            terms = true;
            last = f.size() > 1 ? Unquote(f[1]) : std::string();
        }
    }
    // The last &TERM line decides. Without one, the three result fields keep the values the caller
    // passed in.
    if (terms) {
        into.terminated = true;
        into.result = last;
        into.ok = FoldAscii(last) == "OK";
    }
}

} // namespace tecmec
