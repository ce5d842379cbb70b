// Names compared without regard to case in Windows-1252, accented letters
// included: the settings files, registry keys and file names were written on
// that code page.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The lower-case byte of a Windows-1252 letter; any other byte unchanged.
unsigned char FoldByte(unsigned char c);

// The text with every letter folded, as a key for maps and sets.
std::string FoldCase(std::string_view s);

bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace plat
