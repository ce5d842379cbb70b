// Little-endian field access on the byte image of one fixed-size record.
// Records of the calculator's files are read and written through these
// helpers, field by field at their offsets, never as a whole C++ struct.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mc {

using Bytes = std::vector<std::uint8_t>;

inline std::uint64_t GetLE(const Bytes& b, size_t off, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b.at(off + size_t(i));
    return v;
}

inline void PutLE(Bytes& b, size_t off, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) {
        b.at(off + size_t(i)) = std::uint8_t(v & 0xFF);
        v >>= 8;
    }
}

inline std::int16_t GetI16(const Bytes& b, size_t off)
{
    return std::int16_t(std::uint16_t(GetLE(b, off, 2)));
}
inline std::int32_t GetI32(const Bytes& b, size_t off)
{
    return std::int32_t(std::uint32_t(GetLE(b, off, 4)));
}
inline double GetF64(const Bytes& b, size_t off)
{
    std::uint64_t u = GetLE(b, off, 8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline float GetF32(const Bytes& b, size_t off)
{
    std::uint32_t u = std::uint32_t(GetLE(b, off, 4));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline void PutI16(Bytes& b, size_t off, std::int16_t v)
{
    PutLE(b, off, std::uint16_t(v), 2);
}
inline void PutI32(Bytes& b, size_t off, std::int32_t v)
{
    PutLE(b, off, std::uint32_t(v), 4);
}
inline void PutF64(Bytes& b, size_t off, double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    PutLE(b, off, u, 8);
}
inline void PutF32(Bytes& b, size_t off, float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    PutLE(b, off, u, 4);
}

// A text field: the bytes up to the first NUL, never beyond the field.
inline std::string GetText(const Bytes& b, size_t off, size_t size)
{
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        char c = char(b.at(off + i));
        if (c == '\0')
            break;
        s.push_back(c);
    }
    return s;
}

// Writes at most size - 1 bytes and zero-fills the rest of the field.
inline void PutText(Bytes& b, size_t off, size_t size, const std::string& s)
{
    size_t n = std::min(s.size(), size - 1);
    for (size_t i = 0; i < size; ++i)
        b.at(off + i) = i < n ? std::uint8_t(s[i]) : 0;
}

inline std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace mc
