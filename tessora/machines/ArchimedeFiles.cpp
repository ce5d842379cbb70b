/*
 * Turns a formula into the text of the exchange file and back, and builds the short command files.
 * Writing collects the text in a local string and hands it over only once every code has passed,
 * so a refusal leaves the bytes empty. Reading cuts the text into lines, strips the closing
 * semicolons, then checks numbers and colorants, stopping at the first fault with a message.
 * Nothing here touches the disk or keeps state between calls.
 */
#include "tessora/machines/ArchimedeFiles.h"

#include "tessora/core/TextUtils.h"
#include "tessora/machines/FieldText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace archimede {

namespace {

bool Unfit(const std::string& s)
{
    return fieldtext::HoldsAny(s, ";\r\n");
}

std::string Clean(std::string s)
{
    return fieldtext::Blanked(std::move(s), ";\r\n");
}

} // namespace

FormulaFile WriteFormula(const FormulaInput& in)
{
    FormulaFile f;
    for (const std::string* code : {&in.color, &in.base})
        if (Unfit(*code)) {
            f.refused = *code;
            return f;
        }
    // Seven header lines, the last a constant 1 that ParseFormula insists on; the colorants start
    // at the eighth line.
    std::string s = Clean(in.category) + ";\r\n" + Clean(in.description) + ";\r\n" + in.color + ";\r\n" + in.base +
                    ";\r\n" + std::to_string(in.baseQuantity) + ";\r\n" + std::to_string(in.rgb) + ";\r\n1;\r\n";
    for (const auto& [code, cc] : in.items) {
        if (code.empty() || Unfit(code)) {
            f.refused = code;
            return f;
        }
        char buf[64];
        // Four decimals, so code "AB" with 12.5 cc becomes "AB;12.5000;".
        const int n = std::snprintf(buf, sizeof buf, ";%.04f;\r\n", cc);
        if (n < 0 || size_t(n) >= sizeof buf) { // cut short, the line would lose its end
            f.refused = code;
            return f;
        }
        s += code + buf;
    }
    f.bytes = std::move(s);
    return f;
}

std::vector<std::string> CommandLines(const std::string& bytes)
{
    return SplitLines(bytes);
}

bool ParseFormula(const std::string& bytes, FormulaInput& out, std::string& error)
{
    out = FormulaInput();
    std::vector<std::string> lines = CommandLines(bytes);
    // Seven header lines plus at most five colorants.
    if (lines.size() < 7 || lines.size() > 12) {
        error = "not 7 to 12 lines";
        return false;
    }
    std::vector<std::string> v;
    for (const std::string& l : lines) {
        if (l.empty() || l.back() != ';') {
            error = "a line without its ';'";
            return false;
        }
        v.push_back(l.substr(0, l.size() - 1));
    }
    auto whole = [](const std::string& t, long& n) {
        // Plain digits only, at most ten, so "-5", " 7" and an empty field all fail.
        if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 10)
            return false;
        n = std::atol(t.c_str());
        return true;
    };
    long rgb = 0, one = 0;
    if (!whole(v[4], out.baseQuantity) || !whole(v[5], rgb) || !whole(v[6], one) || one != 1) {
        error = "bad numbers in lines 5 to 7";
        return false;
    }
    out.category = v[0];
    out.description = v[1];
    out.color = v[2];
    out.base = v[3];
    out.rgb = static_cast<unsigned long>(rgb);
    for (size_t i = 7; i < v.size(); ++i) {
        // The closing semicolon is already gone: "AB;12.5000;" arrives as "AB;12.5000" and splits
        // at its first semicolon.
        size_t semi = v[i].find(';');
        if (semi == std::string::npos || semi == 0) {
            error = "bad colorant line";
            return false;
        }
        char* end = nullptr;
        std::string q = v[i].substr(semi + 1);
        double cc = std::strtod(q.c_str(), &end);
        // The number must use up the whole rest, so "1.5x" fails. strtod also accepts "inf" and
        // "nan", which isfinite turns away.
        if (q.empty() || *end != '\0' || !std::isfinite(cc) || cc < 0) {
            error = "bad colorant quantity";
            return false;
        }
        out.items.push_back({v[i].substr(0, semi), cc});
    }
    return true;
}

std::string PurgeCommand(const std::vector<int>& canisters)
{
    // An empty list means every canister; {3, 5} gives the lines PURGE, 3 and 5.
    if (canisters.empty())
        return Command("PURGEALL");
    std::string s = "PURGE\r\n";
    for (int n : canisters)
        s += std::to_string(n) + "\r\n";
    return s;
}

std::string Command(const std::string& word)
{
    return word + "\r\n";
}

} // namespace archimede
