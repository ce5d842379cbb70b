// What a formula costs: the price look-ups in Prices.mdb and the one-line
// price text under a formula. The look-ups themselves are members of
// CTessoraApp (GetPrice, SetPrice) and CFormulaRec (GetBasePrice,
// GetDyesPrice, FormatPrices); this header holds their helpers.
#pragma once

#include <string>
#include <vector>

namespace prices {

// The current price list: TESSORA.INI [Options] CurPricelist, 0 when it is
// outside 0 to 11.
int CurrentList(const std::string& iniFile);
// Fills a text of the text table with its arguments in order: every
// conversion ("%s", "%d", "%.2f" ...) takes the next argument as text,
// "%%" is a percent sign; a missing argument is empty. Never reads past
// the arguments it was given.
std::string FormatArgs(const std::string& format, const std::vector<std::string>& args);
// An amount of money as the price line shows it, without the currency.
std::string FormatMoney(double amount, bool cents);

} // namespace prices
