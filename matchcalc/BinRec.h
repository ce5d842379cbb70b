// Little-endian field access on the byte image of one fixed-size record.
// Records of the calculator's files are read and written through these
// helpers, field by field at their offsets, never as a whole C++ struct.
#pragma once

#include "platform/binio.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// A run of doubles from `off`: a spectrum or a list of values.
template <size_t N> void GetF64s(const Bytes& b, size_t off, std::array<double, N>& a)
{
    for (size_t i = 0; i < N; ++i)
        a[i] = GetF64(b, off + 8 * i);
}
template <size_t N> void PutF64s(Bytes& b, size_t off, const std::array<double, N>& a)
{
    for (size_t i = 0; i < N; ++i)
        PutF64(b, off + 8 * i, a[i]);
}

// One record of a file of fixed-size records, read whole at `pos`.
inline bool ReadAt(std::FILE* f, long long pos, Bytes& b)
{
    if (!f || std::fseek(f, long(pos), SEEK_SET) != 0)
        return false;
    return std::fread(b.data(), 1, b.size(), f) == b.size();
}

inline std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace mc
