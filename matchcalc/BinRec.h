// Little-endian field access on the byte image of one fixed-size record.
// Records of the calculator's files are read and written through these
// helpers, field by field at their offsets, never as a whole C++ struct.
#pragma once

#include "platform/binio.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mc {

using Bytes = std::vector<std::uint8_t>;

using plat::bin::GetF32;
using plat::bin::GetF64;
using plat::bin::GetI16;
using plat::bin::GetI32;
using plat::bin::GetText;
using plat::bin::PutF32;
using plat::bin::PutF64;
using plat::bin::PutI16;
using plat::bin::PutI32;
using plat::bin::PutText;

inline std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace mc
