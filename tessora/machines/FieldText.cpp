/*
 * Finds separators in a field or turns them into spaces, keeping its length; NUL is tested
 * separately, so it counts even when not listed.
 */
#include "tessora/machines/FieldText.h"

namespace fieldtext {

bool HoldsAny(const std::string& s, const std::string& separators)
{
    return s.find_first_of(separators) != std::string::npos || s.find('\0') != std::string::npos;
}

std::string Blanked(std::string s, const std::string& separators)
{
    for (char& c : s)
        if (c == '\0' || separators.find(c) != std::string::npos)
            c = ' ';
    return s;
}

} // namespace fieldtext
