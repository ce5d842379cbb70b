/*
 * Writes a formula as a text of "@" keyword lines and reads such a text back. WriteFormula checks
 * the codes first and assembles the bytes only when none is refused. ParseFormula walks the lines
 * against a fixed keyword order, splits each with Words and converts figures with Number, stopping
 * at the first line that does not fit. Both work on strings in memory and keep nothing between
 * calls.
 */
#include "tessora/machines/WinTintFiles.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/FieldText.h"

#include <cmath>
#include <cstdlib>

namespace wintint {

namespace {

bool Unfit(const std::string& code)
{
    return fieldtext::HoldsAny(code, "\"\r\n");
}

std::string Clean(std::string s)
{
    // Descriptive texts may be altered to fit between quotes. Codes go through Unfit and are
    // refused instead, since a changed code would no longer name the same thing.
    return fieldtext::Blanked(std::move(s), "\"\r\n");
}

} // namespace

FormulaFile WriteFormula(const FormulaInput& in)
{
    FormulaFile out;
    // The record is dereferenced unchecked, so the caller must set `rec`.
    const COLORREC& rec = *in.rec;
    const std::string color = RecText(rec.Code);
    // The colour code is followed by "|" inside the @CLR text, so a bar of its own would blur
    // where the code ends.
    if (Unfit(color) || color.find('|') != std::string::npos) {
        out.refused = color;
        return out;
    }
    std::string cnt = "@CNT";
    for (int i = 0; i < 5; ++i) {
        std::string code = TrimString(RecText(rec.Dye[i]));
        // Skipped before the Unfit test, so an unusable code without a quantity does not refuse
        // the formula.
        if (code.empty() || rec.Quantity[i] == 0)
            continue;
        if (Unfit(code)) {
            out.refused = code;
            return out;
        }
        // Two used slots give @CNT "TW" 100 "BK" 5. With flag bit 2 set, a stored 1250 is written
        // as 12.5.
        cnt += " \"" + code + "\" ";
        cnt += (rec.Flags & 2) ? FormatDoubleC("%g", rec.Quantity[i] / 100.0) : std::to_string(rec.Quantity[i]);
        ++out.colorants;
    }
    // A base quantity of 0 is replaced by 1000 for the @CAN and @FRM lines.
    const unsigned long base = rec.BaseQuantity ? rec.BaseQuantity : 1000;
    std::string s = "@RUN\r\n";
    if (in.withProduct)
        s += "@PRD \"" + Clean(in.productGroup) + "\" \"" + Clean(in.productDescr) + "\"\r\n";
    s += std::string("@WGH ") + (in.weight ? "1" : "0") + "\r\n";
    s += "@UNT " + FormatDoubleC("%g", in.unit) + " " + FormatDoubleC("%g", in.fraction) + "\r\n";
    s += "@CLR \"" + color + "|        " + Clean(in.baseText) + " " + Clean(RecText(rec.Base)) + "  -  " +
         FormatDoubleC("%g", rec.BaseQuantity / 1000.0) + " " + Clean(RecText(rec.BaseUnit)) + "        \"\r\n";
    s += "@CAN " + std::to_string(base) + ".0\r\n";
    s += "@FRM " + std::to_string(base) + ".0\r\n";
    s += cnt + "\r\n";
    s += "@END\r\n";
    out.bytes = std::move(s);
    return out;
}

namespace {

// The quoted texts and bare words of a line after its keyword.
bool Words(const std::string& rest, std::vector<std::pair<std::string, bool>>& words)
{
    // Each word carries a flag telling whether it was quoted: "TW" 12.5 gives TW with true and
    // 12.5 with false. Quoted text keeps its inner blanks and may be empty.
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
            continue;
        }
        if (rest[i] == '"') {
            size_t e = rest.find('"', i + 1);
            if (e == std::string::npos)
                return false;
            words.push_back({rest.substr(i + 1, e - i - 1), true});
            i = e + 1;
        } else {
            size_t e = rest.find(' ', i);
            if (e == std::string::npos)
                e = rest.size();
            words.push_back({rest.substr(i, e - i), false});
            i = e;
        }
    }
    return true;
}

bool Number(const std::string& w, double& v)
{
    // strtod would stop at once on an empty word, at its terminating zero, and the test below
    // would take that for a valid 0.
    if (w.empty())
        return false;
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    // The whole word must be used up, so 12x is refused, as are infinities and NaN.
    return *end == '\0' && std::isfinite(v);
}

} // namespace

bool ParseFormula(const std::string& bytes, ParsedFormula& out, std::string& error)
{
    // Clears items from an earlier call. After a failure `out` may be partly filled, so only a
    // true result makes it usable.
    out = ParsedFormula();
    std::vector<std::string> lines;
    if (!bytes.empty() && bytes.back() != '\n') {
        error = "last line not ended";
        return false;
    }
    lines = SplitLines(bytes);
    static const char* const order[] = {"@RUN", "@PRD", "@WGH", "@UNT", "@CLR", "@CAN", "@FRM", "@CNT", "@END"};
    size_t next = 0;
    for (const std::string& line : lines) {
        std::string key = line.substr(0, 4);
        // The search starts at the next expected keyword and never goes back, so a second @RUN
        // runs off the end of the table and is refused as unexpected.
        size_t k = next;
        while (k < 9 && key != order[k])
            ++k;
        if (k == 9) {
            error = "unexpected line: " + line.substr(0, 40);
            return false;
        }
        // Only @PRD may be left out: after @RUN, `next` is 1 and @WGH is found at 2.
        if (k != next && !(next == 1 && k == 2)) {
            error = "line missing before " + key;
            return false;
        }
        next = k + 1;
        std::string rest = line.size() > 4 ? line.substr(4) : std::string();
        // The key is just the first four characters; this turns away a longer keyword such as
        // @RUNX.
        if (!rest.empty() && rest[0] != ' ') {
            error = "bad keyword: " + line.substr(0, 40);
            return false;
        }
        std::vector<std::pair<std::string, bool>> w;
        if (!Words(rest, w)) {
            error = "quote not closed: " + key;
            return false;
        }
        bool ok = true;
        if (key == "@RUN" || key == "@END")
            ok = w.empty();
        else if (key == "@PRD") {
            ok = w.size() == 2 && w[0].second && w[1].second;
            if (ok) {
                out.hasProduct = true;
                out.productGroup = w[0].first;
                out.productDescr = w[1].first;
            }
        } else if (key == "@WGH") {
            ok = w.size() == 1 && (w[0].first == "0" || w[0].first == "1");
            out.weight = ok && w[0].first == "1";
        } else if (key == "@UNT") {
            ok = w.size() == 2 && Number(w[0].first, out.unit) && Number(w[1].first, out.fraction) && out.fraction != 0;
        } else if (key == "@CLR") {
            ok = w.size() == 1 && w[0].second;
            if (ok)
                out.color = w[0].first;
        } else if (key == "@CAN" || key == "@FRM") {
            ok = w.size() == 1 && Number(w[0].first, key == "@CAN" ? out.can : out.frm);
        } else if (key == "@CNT") {
            // An even count makes reading word i + 1 valid. A @CNT line without items passes.
            ok = w.size() % 2 == 0;
            for (size_t i = 0; ok && i < w.size(); i += 2) {
                double q = 0;
                ok = w[i].second && !w[i + 1].second && Number(w[i + 1].first, q) && q >= 0;
                if (ok)
                    out.items.push_back({w[i].first, q});
            }
        }
        if (!ok) {
            error = "bad values: " + line.substr(0, 40);
            return false;
        }
    }
    // Only @END brings `next` to 9; a file cut off after @CNT stops at 8.
    if (next != 9) {
        error = "file not complete";
        return false;
    }
    return true;
}

} // namespace wintint
