// The 384-byte colour record that the whole program passes around: one colour
// of an archive with its formula, and the unit of the custom-formula
// database. In memory it is a plain struct; on disk it is written field by
// field (ColorRecToBytes / ColorRecFromBytes), little-endian.
#pragma once

#include "platform/binio.h"
#include "platform/wintypes.h"

#include <cstddef>
#include <string>
#include <string_view>

constexpr DWORD COLORREC_SIZE = 384;

// Flags word: bit 0 marks extra data after the record in an archive; bit 1
// says the quantities are hundredths of the machine's unit; bits 12 to 31
// are the colour properties 1 to 20 (property n is bit n + 11).
constexpr DWORD COLORREC_FLAG_EXTRA = 0x0001;
constexpr DWORD COLORREC_FLAG_HUNDREDTHS = 0x0002;
constexpr DWORD COLORREC_PROPERTY_MASK = 0xFFFFF000;
constexpr int COLORREC_PROPERTIES = 20;
constexpr DWORD ColorPropertyBit(int n)
{
    return DWORD(1) << (n + 11);
}

// Quality of the colour values.
constexpr DWORD COLORREC_QUALITY_NONE = 0;
constexpr DWORD COLORREC_QUALITY_NORMAL = 1;
constexpr DWORD COLORREC_QUALITY_MANUAL = 2;

struct COLORREC {
    DWORD Size = COLORREC_SIZE;
    DWORD Quality = 0;
    double Lab[3] = {0, 0, 0}; // L*, a*, b*
    double LCH[3] = {0, 0, 0}; // L*, C*, h in degrees
    char Code[32] = {};
    char Name[64] = {};
    char Base[32] = {};
    char Dye[5][32] = {};
    DWORD Quantity[5] = {0, 0, 0, 0, 0};
    char BaseUnit[8] = {};
    DWORD BaseQuantity = 0; // thousandths of the base unit
    DWORD Flags = 0;
    DWORD ExtraData = 0; // bytes of extra data that follow in an archive
};

// Byte offsets of the fields in the 384-byte form.
namespace colorrec {
constexpr std::size_t kSize = 0, kQuality = 4, kLab = 8, kLCH = 32, kCode = 56, kName = 88, kBase = 152, kDye = 184,
                      kQuantity = 344, kBaseUnit = 364, kBaseQuantity = 372, kFlags = 376, kExtraData = 380;
} // namespace colorrec

// Writes the record's 384 bytes, field by field.
void ColorRecToBytes(const COLORREC& rec, BYTE* out);
// Reads 384 bytes into the record; text fields always end in a NUL.
void ColorRecFromBytes(const BYTE* in, COLORREC& rec);

// Copies a text into a fixed field, cut to leave room for the terminator,
// the rest zero-filled.
void SetRecText(char* field, std::size_t size, std::string_view text);
template <std::size_t N> void SetRecText(char (&field)[N], std::string_view text)
{
    SetRecText(field, N, text);
}
// The text of a fixed field up to its terminator (or the field's end).
std::string RecText(const char* field, std::size_t size);
template <std::size_t N> std::string RecText(const char (&field)[N]) { return RecText(field, N); }

// Little-endian fields for a caller holding a bare pointer to the field.
namespace le {
inline DWORD GetU32(const BYTE* p)
{
    return plat::bin::GetU32({p, 4}, 0);
}
inline void PutU32(BYTE* p, DWORD v)
{
    plat::bin::PutU32({p, 4}, 0, v);
}
inline std::uint64_t GetU64(const BYTE* p)
{
    return plat::bin::GetU64({p, 8}, 0);
}
inline void PutU64(BYTE* p, std::uint64_t v)
{
    plat::bin::PutU64({p, 8}, 0, v);
}
inline double GetF64(const BYTE* p)
{
    return plat::bin::GetF64({p, 8}, 0);
}
inline void PutF64(BYTE* p, double v)
{
    plat::bin::PutF64({p, 8}, 0, v);
}
} // namespace le
