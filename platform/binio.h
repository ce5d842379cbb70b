// Little-endian fields at their offsets in the byte image of a binary record
// (archives, calculator files, bitmaps). Every access is checked against the
// image: a field past its end throws std::out_of_range, before anything is
// written. Records are read and written field by field through these, never
// as a whole C++ struct.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat::bin {

using In = std::span<const std::uint8_t>;
using Out = std::span<std::uint8_t>;

inline void CheckField(std::size_t imageSize, std::size_t off, std::size_t n)
{
    if (off > imageSize || n > imageSize - off)
        throw std::out_of_range("binary field past the end of its record");
}

// n bytes, 1 to 8.
inline std::uint64_t GetLE(In b, std::size_t off, int n)
{
    CheckField(b.size(), off, std::size_t(n));
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // One load once inlined with a constant n.
        std::memcpy(&v, b.data() + off, std::size_t(n));
        return v;
    }
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[off + std::size_t(i)];
    return v;
}

inline void PutLE(Out b, std::size_t off, std::uint64_t v, int n)
{
    CheckField(b.size(), off, std::size_t(n));
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(b.data() + off, &v, std::size_t(n));
        return;
    }
    for (int i = 0; i < n; ++i) {
        b[off + std::size_t(i)] = std::uint8_t(v & 0xFF);
        v >>= 8;
    }
}

inline std::uint16_t GetU16(In b, std::size_t off)
{
    return std::uint16_t(GetLE(b, off, 2));
}
inline std::int16_t GetI16(In b, std::size_t off)
{
    return std::int16_t(GetU16(b, off));
}
inline std::uint32_t GetU32(In b, std::size_t off)
{
    return std::uint32_t(GetLE(b, off, 4));
}
inline std::int32_t GetI32(In b, std::size_t off)
{
    return std::int32_t(GetU32(b, off));
}
inline std::uint64_t GetU64(In b, std::size_t off)
{
    return GetLE(b, off, 8);
}
inline float GetF32(In b, std::size_t off)
{
    return std::bit_cast<float>(GetU32(b, off));
}
inline double GetF64(In b, std::size_t off)
{
    return std::bit_cast<double>(GetU64(b, off));
}

inline void PutU16(Out b, std::size_t off, std::uint16_t v)
{
    PutLE(b, off, v, 2);
}
inline void PutI16(Out b, std::size_t off, std::int16_t v)
{
    PutLE(b, off, std::uint16_t(v), 2);
}
inline void PutU32(Out b, std::size_t off, std::uint32_t v)
{
    PutLE(b, off, v, 4);
}
inline void PutI32(Out b, std::size_t off, std::int32_t v)
{
    PutLE(b, off, std::uint32_t(v), 4);
}
inline void PutU64(Out b, std::size_t off, std::uint64_t v)
{
    PutLE(b, off, v, 8);
}
inline void PutF32(Out b, std::size_t off, float v)
{
    PutU32(b, off, std::bit_cast<std::uint32_t>(v));
}
inline void PutF64(Out b, std::size_t off, double v)
{
    PutU64(b, off, std::bit_cast<std::uint64_t>(v));
}

// A text field: the bytes up to the first NUL, never beyond the field.
inline std::string GetText(In b, std::size_t off, std::size_t size)
{
    CheckField(b.size(), off, size);
    std::string s;
    for (std::size_t i = 0; i < size && b[off + i] != 0; ++i)
        s.push_back(char(b[off + i]));
    return s;
}

// Writes at most size - 1 bytes and zero-fills the rest of the field, so the
// last byte is always NUL.
inline void PutText(Out b, std::size_t off, std::size_t size, std::string_view s)
{
    CheckField(b.size(), off, size);
    const std::size_t n = size == 0 ? 0 : std::min(s.size(), size - 1);
    if (n)
        std::memcpy(b.data() + off, s.data(), n);
    std::memset(b.data() + off + n, 0, size - n);
}

} // namespace plat::bin
