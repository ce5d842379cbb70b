// Texts of the text table with printf placeholders, filled from values the
// caller supplies, checked: a placeholder takes a value only of its own kind
// (%s a text; %d, %i, %u, %x, %X, %c an integer; %f, %g, %e a number), in
// number and order. A text whose placeholders do not match what is supplied
// (a translation that went wrong) is shown as it stands with the values
// appended after a blank, so nothing is read that was not given. Values
// (an instrument's reply, say) are never taken as a format.
#pragma once

#include <string>
#include <variant>
#include <vector>

using FormatValue = std::variant<std::string, long long, double>;

std::string FormatChecked(const std::string& text, const std::vector<FormatValue>& values);
