// One hexadecimal digit, for the few text formats that carry them.
#pragma once

namespace plat {

// The value of a hexadecimal digit, or -1 when `c` is not one.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace plat
