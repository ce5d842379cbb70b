/*
 * Checks one line of a price list and gives the first reason why it cannot be stored, or an empty
 * text. The tests run from form to meaning: NUL, field count, size and group, prices, and last the
 * caller's look-ups, which therefore get only lines whose numbers have passed.
 */
#include "tessora/core/PriceFile.h"

#include "tessora/core/TextUtils.h"

std::string PriceLineFault(const std::string& line, const PriceLineKnown& known, bool& priced,
                           const PriceLineCans& cans)
{
    // A NUL ends the line for every reader of text: what follows it would
    // be lost, not stored.
    const size_t nul = line.find('\0');
    if (nul != std::string::npos)
        return "a NUL byte at column " + std::to_string(nul + 1);
    std::vector<std::string> fld;
    // The limit of 17 is one above the 16 fields allowed, so that a line that is too long differs
    // from a full one.
    const int n = SplitFields(line, fld, 17, '\t', false);
    if (n < 4 || n > 16)
        return std::to_string(n) + " fields where 4 to 16 separated by tabs are read";
    if (!IsWholeNumber(fld[2]))
        return "the can size \"" + fld[2].substr(0, 20) + "\" is not a whole number";
    if (!IsWholeNumber(fld[3]))
        return "the colour group \"" + fld[3].substr(0, 20) + "\" is not a whole number";
    if (StrToInt(fld[2]) < 0)
        return "the can size " + fld[2].substr(0, 20) + " is below 0";
    for (int i = 4; i < n; ++i) {
        const std::string& price = fld[size_t(i)];
        if (IsBlankOrControl(price))
            continue;
        if (!IsDecimalNumber(price))
            return "the price \"" + price.substr(0, 20) + "\" is not a number";
        const double value = ParseDecimal(price);
        if (value < 0)
            return "the price " + price.substr(0, 20) + " is below 0";
        if (value > kHighestPrice)
            return "the price " + price.substr(0, 20) + " is above 1,000,000";
        // Set but never cleared here, so the caller initialises it. A price of 0 counts, and the
        // flag can be set although a later field is refused.
        priced = true;
    }
    if (!known(fld, StrToInt(fld[3])))
        return IsBlankOrControl(fld[0]) ? "no colorant " + fld[1].substr(0, 64) + " in colour group " + fld[3]
                                        : "no product " + fld[0].substr(0, 64) + " in colour group " + fld[3];
    return cans ? cans(fld, StrToInt(fld[3]), StrToInt(fld[2])) : std::string();
}
