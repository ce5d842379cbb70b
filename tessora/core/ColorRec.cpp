/*
 * Moves text in and out of the fixed char fields of a COLORREC, and converts the whole record to
 * and from its 384-byte form. The two converters mirror each other field by field through the
 * offsets in colorrec, so a change to one must be made in the other as well, or stored records
 * will read back wrongly.
 */
#include "tessora/core/ColorRec.h"

#include <cstring>

void SetRecText(char* field, std::size_t size, std::string_view text)
{
    if (size == 0)
        return;
    // Zeroing first supplies both the terminator and the padding, so the text must not be a view
    // of this same field.
    std::memset(field, 0, size);
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
}

std::string RecText(const char* field, std::size_t size)
{
    std::size_t n = 0;
    // The size test comes first, so a field filled without a terminator is read to its end and no
    // further.
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

namespace {
// Up to the terminator, NUL-padded, the last byte always NUL.
void PutTextField(plat::bin::Out out, std::size_t off, const char* field, std::size_t size)
{
    plat::bin::PutText(out, off, size, std::string_view(field, strnlen(field, size)));
}
// The whole field as stored, its last byte made the terminator.
void GetTextField(const BYTE* in, char* field, std::size_t size)
{
    // A 32-byte field stored without a NUL loses its last character here and keeps 31.
    std::memcpy(field, in, size);
    field[size - 1] = 0;
}
} // namespace

void ColorRecToBytes(const COLORREC& r, BYTE* out)
{
    using namespace colorrec;
    using namespace plat::bin;
    const Out o(out, COLORREC_SIZE);
    PutU32(o, kSize, r.Size);
    PutU32(o, kQuality, r.Quality);
    for (int i = 0; i < 3; ++i) {
        PutF64(o, kLab + 8 * i, r.Lab[i]);
        PutF64(o, kLCH + 8 * i, r.LCH[i]);
    }
    PutTextField(o, kCode, r.Code, sizeof r.Code);
    PutTextField(o, kName, r.Name, sizeof r.Name);
    PutTextField(o, kBase, r.Base, sizeof r.Base);
    // Each colorant slot is 32 bytes and each quantity 4: slot 2 has its code at 184 + 64 = 248
    // and its quantity at 344 + 8 = 352.
    for (int i = 0; i < 5; ++i) {
        PutTextField(o, kDye + 32 * i, r.Dye[i], sizeof r.Dye[i]);
        PutU32(o, kQuantity + 4 * i, r.Quantity[i]);
    }
    PutTextField(o, kBaseUnit, r.BaseUnit, sizeof r.BaseUnit);
    PutU32(o, kBaseQuantity, r.BaseQuantity);
    PutU32(o, kFlags, r.Flags);
    PutU32(o, kExtraData, r.ExtraData);
}

void ColorRecFromBytes(const BYTE* in, COLORREC& r)
{
    using namespace colorrec;
    using namespace plat::bin;
    const In b(in, COLORREC_SIZE);
    r.Size = GetU32(b, kSize);
    r.Quality = GetU32(b, kQuality);
    for (int i = 0; i < 3; ++i) {
        r.Lab[i] = GetF64(b, kLab + 8 * i);
        r.LCH[i] = GetF64(b, kLCH + 8 * i);
    }
    GetTextField(in + kCode, r.Code, sizeof r.Code);
    GetTextField(in + kName, r.Name, sizeof r.Name);
    GetTextField(in + kBase, r.Base, sizeof r.Base);
    for (int i = 0; i < 5; ++i) {
        GetTextField(in + kDye + 32 * i, r.Dye[i], sizeof r.Dye[i]);
        r.Quantity[i] = GetU32(b, kQuantity + 4 * i);
    }
    GetTextField(in + kBaseUnit, r.BaseUnit, sizeof r.BaseUnit);
    r.BaseQuantity = GetU32(b, kBaseQuantity);
    r.Flags = GetU32(b, kFlags);
    r.ExtraData = GetU32(b, kExtraData);
}
