// What a paste into the manual reflectance entry (dialog 186) makes of a
// clipboard text: plain functions, no window.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace manualspectre {

constexpr int kFields = 31;       // 400 .. 700 nm by 10
constexpr int kFirstField = 1081; // the 400 nm field; 1081 + (nm - 400) / 10

// The numbers of a pasted text: the text is cut at ";", ":", blanks, tabs,
// line ends and "-"; of its pieces, the first 31 holding a digit, a sign, a
// point or a comma are read as numbers (comma or point as decimal sign;
// what does not read as a finite number gives 0). A text of any size is
// read only as far as those 31 pieces.
std::vector<double> ParseNumbers(std::string_view text);

// What a paste puts in the 31 fields: 16 numbers give the 20 nm curve (the
// odd fields emptied), 31 the 10 nm one, where the given step (0: none)
// allows it; any other count empties every field. `step` is the step the
// dialog is then on (0: unchanged).
struct PasteResult {
    int step = 0;
    std::array<std::string, kFields> fields;
};
PasteResult PasteFields(std::string_view text, int givenStep);

// A field's value: 0 for an empty field or text that is not a number.
double FieldValue(const std::string& text);

} // namespace manualspectre
