// Text going into the outside programs' exchange files: a field may not hold
// its file's separators, so codes holding one are refused and free text has
// them blanked. A NUL counts as a separator everywhere.
#pragma once

#include <string>

namespace fieldtext {

// Whether `s` holds one of `separators` or a NUL.
bool HoldsAny(const std::string& s, const std::string& separators);

// `s` with each of `separators` and each NUL made a space.
std::string Blanked(std::string s, const std::string& separators);

} // namespace fieldtext
