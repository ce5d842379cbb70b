/*
 * Turns a formula into two CRLF-ended lines of right-aligned columns, and reads such bytes back
 * into a formula. WriteFormula checks its values before padding them, because one value too wide
 * would shift the columns after it. ParseFormula works purely by position: it proves the line
 * lengths first, then cuts fields at fixed offsets. The two functions share no state, only the
 * layout, so a change of width in one needs the same change in the other.
 */
#include "tessora/machines/GecSlaveFiles.h"

#include "tessora/core/TextUtils.h"

#include <cctype>
#include <cstdlib>

namespace gecslave {

namespace {

bool Fits(const std::string& s, size_t width)
{
    return s.size() <= width && s.find_first_of("\r\n", 0) == std::string::npos && s.find('\0') == std::string::npos;
}

std::string Right(const std::string& s, size_t width)
{
    // Pads but never cuts: a longer text comes back whole, so its width must be settled before the
    // call.
    return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

} // namespace

FormulaFile WriteFormula(const FormulaInput& in)
{
    FormulaFile f;
    auto refuse = [&](const std::string& what) {
        f.refused = what;
        f.bytes.clear();
        return f;
    };
    if (!Fits(in.color, 10))
        return refuse(in.color);
    if (!Fits(in.base, 47))
        return refuse(in.base);
    const std::string quantity = std::to_string(in.baseQuantity);
    if (in.baseQuantity < 0 || quantity.size() > 8)
        return refuse(quantity);
    std::string product = in.product.substr(0, 40);
    for (char& c : product)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    std::string line1 = "P" + Right(in.color, 10) + Right(product, 40);
    for (const Group& g : in.groups) {
        const std::string amount = std::to_string(g.amount);
        if (!Fits(g.code, 6) || g.code.empty())
            return refuse(g.code);
        if (g.amount < 0 || amount.size() > 8)
            return refuse(g.code + " " + amount);
        line1 += Right(g.code, 6) + Right(amount, 8) + "N";
    }
    f.bytes = line1 + "\r\n" + Right(in.base, 47) + Right(quantity, 8) + "\r\n";
    return f;
}

bool ParseFormula(const std::string& bytes, FormulaInput& out, std::string& error)
{
    out = FormulaInput();
    size_t e1 = bytes.find("\r\n");
    if (e1 == std::string::npos || bytes.size() != e1 + 2 + 55 + 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
        error = "not two lines of the right length";
        return false;
    }
    const std::string line1 = bytes.substr(0, e1), line2 = bytes.substr(e1 + 2, 55);
    // The fixed part is 1 + 10 + 40 = 51 columns and a group adds 6 + 8 + 1 = 15, so two groups
    // make 81. This check keeps the substr calls and the p + 14 index below inside the line.
    if (line1.size() < 51 || line1[0] != 'P' || (line1.size() - 51) % 15 != 0) {
        error = "line 1 is not P, colour, product and groups";
        return false;
    }
    auto number = [](const std::string& s, long& v) {
        std::string t = TrimString(s);
        if (t.empty())
            return false;
        // Digits alone pass, so a sign or a blank between digits fails the field.
        for (char c : t)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        v = std::atol(t.c_str());
        return true;
    };
    // From here on out is filled as the reading goes; after a false return it can hold the groups
    // before the bad one.
    out.color = TrimString(line1.substr(1, 10));
    out.product = TrimString(line1.substr(11, 40));
    for (size_t p = 51; p < line1.size(); p += 15) {
        Group g;
        g.code = TrimString(line1.substr(p, 6));
        if (g.code.empty() || !number(line1.substr(p + 6, 8), g.amount) || line1[p + 14] != 'N') {
            error = "bad group at column " + std::to_string(p + 1);
            return false;
        }
        out.groups.push_back(g);
    }
    out.base = TrimString(line2.substr(0, 47));
    if (!number(line2.substr(47, 8), out.baseQuantity)) {
        error = "bad base quantity";
        return false;
    }
    return true;
}

} // namespace gecslave
