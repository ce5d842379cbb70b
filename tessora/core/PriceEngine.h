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
// An amount of money as the price line shows it, without the currency.
std::string FormatMoney(double amount, bool cents);

} // namespace prices
