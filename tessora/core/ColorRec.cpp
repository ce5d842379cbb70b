#include "ColorRec.h"

#include <bit>
#include <cstring>

namespace le {
DWORD GetU32(const BYTE* p)
{
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
void PutU32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}
std::uint64_t GetU64(const BYTE* p) { return std::uint64_t(GetU32(p)) | (std::uint64_t(GetU32(p + 4)) << 32); }
void PutU64(BYTE* p, std::uint64_t v)
{
    PutU32(p, DWORD(v));
    PutU32(p + 4, DWORD(v >> 32));
}
double GetF64(const BYTE* p) { return std::bit_cast<double>(GetU64(p)); }
void PutF64(BYTE* p, double v) { PutU64(p, std::bit_cast<std::uint64_t>(v)); }
} // namespace le

void SetRecText(char* field, std::size_t size, std::string_view text)
{
    if (size == 0)
        return;
    std::memset(field, 0, size);
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
}

std::string RecText(const char* field, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

namespace {
void PutText(BYTE* out, const char* field, std::size_t size)
{
    // Up to the terminator, NUL-padded, the last byte always NUL.
    std::size_t n = 0;
    while (n + 1 < size && field[n]) {
        out[n] = BYTE(field[n]);
        ++n;
    }
    for (; n < size; ++n)
        out[n] = 0;
}
void GetText(const BYTE* in, char* field, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        field[i] = char(in[i]);
    field[size - 1] = 0;
}
} // namespace

void ColorRecToBytes(const COLORREC& r, BYTE* out)
{
    using namespace colorrec;
    le::PutU32(out + kSize, r.Size);
    le::PutU32(out + kQuality, r.Quality);
    for (int i = 0; i < 3; ++i) {
        le::PutF64(out + kLab + 8 * i, r.Lab[i]);
        le::PutF64(out + kLCH + 8 * i, r.LCH[i]);
    }
    PutText(out + kCode, r.Code, sizeof r.Code);
    PutText(out + kName, r.Name, sizeof r.Name);
    PutText(out + kBase, r.Base, sizeof r.Base);
    for (int i = 0; i < 5; ++i) {
        PutText(out + kDye + 32 * i, r.Dye[i], sizeof r.Dye[i]);
        le::PutU32(out + kQuantity + 4 * i, r.Quantity[i]);
    }
    PutText(out + kBaseUnit, r.BaseUnit, sizeof r.BaseUnit);
    le::PutU32(out + kBaseQuantity, r.BaseQuantity);
    le::PutU32(out + kFlags, r.Flags);
    le::PutU32(out + kExtraData, r.ExtraData);
}

void ColorRecFromBytes(const BYTE* in, COLORREC& r)
{
    using namespace colorrec;
    r.Size = le::GetU32(in + kSize);
    r.Quality = le::GetU32(in + kQuality);
    for (int i = 0; i < 3; ++i) {
        r.Lab[i] = le::GetF64(in + kLab + 8 * i);
        r.LCH[i] = le::GetF64(in + kLCH + 8 * i);
    }
    GetText(in + kCode, r.Code, sizeof r.Code);
    GetText(in + kName, r.Name, sizeof r.Name);
    GetText(in + kBase, r.Base, sizeof r.Base);
    for (int i = 0; i < 5; ++i) {
        GetText(in + kDye + 32 * i, r.Dye[i], sizeof r.Dye[i]);
        r.Quantity[i] = le::GetU32(in + kQuantity + 4 * i);
    }
    GetText(in + kBaseUnit, r.BaseUnit, sizeof r.BaseUnit);
    r.BaseQuantity = le::GetU32(in + kBaseQuantity);
    r.Flags = le::GetU32(in + kFlags);
    r.ExtraData = le::GetU32(in + kExtraData);
}
