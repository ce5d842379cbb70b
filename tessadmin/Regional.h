// The user's regional number form, as the kit writes and checks numbers in
// the product and colorant files: one decimal separator (a comma or a
// point), no digit grouping. It is taken once from the locale of the
// program's environment; tests set it.
#pragma once

#include <string>

namespace regional {

char DecimalSeparator();
void SetDecimalSeparator(char separator); // '.' or ','; 0 goes back to the environment's

// A number as the kit accepts one typed by the user: blanks around it, an
// optional sign, digits with at most one decimal separator (a comma or a
// point: both programs read either, whatever the region), at least one digit.
bool IsNumber(const std::string& text);
// The same, without a decimal separator.
bool IsWholeNumber(const std::string& text);

// General form: as many decimals as the value has (up to 10), no trailing
// zeros, no exponent, the regional separator (5, 0,75, 2.5).
std::string General(double value);
// Exactly two decimals, the regional separator (5234.00 or 5234,00).
std::string Fixed2(double value);

} // namespace regional
