// The arithmetic under the canister button, apart from any widget: the
// canister keys of MACHINES.INI and the integer rules of the drawing.
#pragma once

#include <string>

// One canister key of MACHINES.INI: "code;capacity;reserve;level". Numbers
// take a point or a comma; missing, blank, unreadable or not finite: 0.
struct CanisterEntry {
    std::string code; // trimmed; empty: the entry names no colorant
    double capacity = 0, reserve = 0, level = 0;
};
CanisterEntry ParseCanisterEntry(const std::string& value);
// The value written back, numbers with a point ("%g").
std::string FormatCanisterEntry(const std::string& code, double capacity, double reserve, double level);
// A double cut toward zero to an int; not a number: 0; beyond the range:
// the range's end.
int TruncToInt(double v);

// GDI's MulDiv: a * b / c rounded half away from zero, -1 when c is 0 or
// the result does not fit.
int WinMulDiv(int a, int b, int c);
