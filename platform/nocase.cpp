/*
 * Folds single bytes to lower case by fixed Windows-1252 ranges, independent of the locale, and
 * builds string folding and comparison on that. A fold never changes the length, so unequal sizes
 * settle a comparison at once.
 */
#include "platform/nocase.h"

namespace plat {

unsigned char FoldByte(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c == 0x8A || c == 0x8C || c == 0x8E)
        return c + 0x10;
    if (c == 0x9F)
        return 0xFF;
    return c;
}

std::string FoldCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(FoldByte((unsigned char)c));
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldByte((unsigned char)a[i]) != FoldByte((unsigned char)b[i]))
            return false;
    return true;
}

} // namespace plat
