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
#include <type_traits>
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

// The two directions of a record's field list. A record class lists its
// fields once, in a function template `Fields(io, rec)` that names each
// field's offset (and a text's size); Decode runs it with a RecReader,
// Encode with a RecWriter, so a read and a write cannot disagree on where a
// field lies. Numbers take their C++ type's size on disk (int16 2 bytes,
// int32 and float 4, double 8).
class RecReader {
public:
    explicit RecReader(const Bytes& b) : b_(b) {}
    template <class T> void Num(size_t off, T& v)
    {
        if constexpr (std::is_same_v<T, std::int16_t>)
            v = GetI16(b_, off);
        else if constexpr (std::is_same_v<T, std::int32_t>)
            v = GetI32(b_, off);
        else if constexpr (std::is_same_v<T, float>)
            v = GetF32(b_, off);
        else {
            static_assert(std::is_same_v<T, double>);
            v = GetF64(b_, off);
        }
    }
    // N numbers one after the other from `off`.
    template <class T, size_t N> void Nums(size_t off, std::array<T, N>& a)
    {
        for (size_t i = 0; i < N; ++i)
            Num(off + sizeof(T) * i, a[i]);
    }
    void Text(size_t off, size_t size, std::string& v) { v = GetText(b_, off, size); }

private:
    const Bytes& b_;
};

class RecWriter {
public:
    explicit RecWriter(Bytes& b) : b_(b) {}
    template <class T> void Num(size_t off, const T& v)
    {
        if constexpr (std::is_same_v<T, std::int16_t>)
            PutI16(b_, off, v);
        else if constexpr (std::is_same_v<T, std::int32_t>)
            PutI32(b_, off, v);
        else if constexpr (std::is_same_v<T, float>)
            PutF32(b_, off, v);
        else {
            static_assert(std::is_same_v<T, double>);
            PutF64(b_, off, v);
        }
    }
    template <class T, size_t N> void Nums(size_t off, const std::array<T, N>& a)
    {
        for (size_t i = 0; i < N; ++i)
            Num(off + sizeof(T) * i, a[i]);
    }
    void Text(size_t off, size_t size, const std::string& v) { PutText(b_, off, size, v); }

private:
    Bytes& b_;
};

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
