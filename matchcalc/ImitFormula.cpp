/*
 * Converts the recipe record between its struct and its 3,064 bytes. Layout pairs each stored
 * field with its byte offset and serves both directions; the Codec's `put` flag decides whether a
 * field is written to the bytes or filled from them. Decode and Encode wrap it with a buffer of
 * the full record size, so offsets stay within the buffer whatever the input length.
 */
#include "matchcalc/ImitFormula.h"

#include <cstring>

using namespace mc;

namespace {

// Field access in one direction or the other, so that the layout is written
// once.
struct Codec {
    Bytes& b;
    bool put;
    void i16(size_t off, std::int16_t& v)
    {
        if (put)
            PutI16(b, off, v);
        else
            v = GetI16(b, off);
    }
    void i32(size_t off, std::int32_t& v)
    {
        if (put)
            PutI32(b, off, v);
        else
            v = GetI32(b, off);
    }
    void f64(size_t off, double& v)
    {
        if (put)
            PutF64(b, off, v);
        else
            v = GetF64(b, off);
    }
    template <size_t N> void text(size_t off, char (&v)[N])
    {
        // strnlen stops at N, so a field without a terminator is not read past its end. In the
        // other direction SetText keeps at most N - 1 characters.
        if (put)
            PutText(b, off, N, std::string(v, strnlen(v, N)));
        else
            SetText(v, GetText(b, off, N));
    }
    template <size_t N> void i16s(size_t off, std::int16_t (&v)[N])
    {
        for (size_t i = 0; i < N; ++i)
            i16(off + 2 * i, v[i]);
    }
    template <size_t N> void i32s(size_t off, std::int32_t (&v)[N])
    {
        for (size_t i = 0; i < N; ++i)
            i32(off + 4 * i, v[i]);
    }
    template <size_t N> void f64s(size_t off, double (&v)[N])
    {
        for (size_t i = 0; i < N; ++i)
            f64(off + 8 * i, v[i]);
    }
};

// The record is packed: doubles start at offsets such as 4 and 316, which are no multiples of 8,
// so the struct cannot simply be copied as a block. An offset is the previous one plus the field's
// size: StdSpectrum starts at 4 and takes 39 * 8 = 312 bytes, so TheoSpectrum starts at 316. Bytes
// 2352 to 2359, 2416 to 2431 and those from 2740 on belong to no field; reading ignores them and
// writing leaves them 0.
void Layout(Codec& c, TSImit_Formula& r)
{
    c.i16(0, r.Spare);
    c.i16(2, r.NumColorants);
    c.f64s(4, r.StdSpectrum);
    c.f64s(316, r.TheoSpectrum);
    c.i16(628, r.WlFirst);
    c.i16(630, r.WlLast);
    c.i16(632, r.WlStep);
    c.i16(634, r.NumIlluminants);
    c.text(636, r.ColorFileName);
    c.text(676, r.StatusName);
    c.i16s(716, r.ColorantCode);
    for (size_t i = 0; i < ImitSlots; ++i)
        c.text(732 + 40 * i, r.ColorantName[i]);
    c.i16s(1052, r.ColorantKind);
    c.text(1068, r.StandardName);
    c.i32(1108, r.StatusNumber);
    c.f64s(1112, r.BatchWeight);
    for (size_t i = 0; i < 8; ++i)
        c.f64s(1176 + 48 * i, r.IllumDelta[i]);
    for (size_t i = 0; i < 8; ++i)
        c.text(1560 + 16 * i, r.IllumName[i]);
    c.f64s(1688, r.FinalWeight);
    c.f64s(1752, r.Weight);
    c.f64s(1816, r.AddWeight);
    c.f64(1880, r.TotalWeight);
    c.f64(1888, r.ColorantPrice);
    c.f64s(1896, r.Fraction);
    c.f64s(1960, r.Density);
    c.f64s(2024, r.Volume);
    c.i32s(2088, r.Units192);
    c.f64s(2120, r.AddVolume);
    c.i32s(2184, r.AddUnits192);
    c.f64s(2216, r.PasteFactor);
    c.f64(2280, r.MetaDistance);
    c.f64s(2288, r.PastePercent);
    c.i32(2360, r.CalcTime);
    c.i16(2364, r.HasPigmentLoading);
    c.i16(2366, r.ByVolume);
    c.text(2368, r.BaseName);
    c.f64(2408, r.FillerPercent);
    c.f64(2432, r.TotalVolume);
    c.i32s(2440, r.Units96);
    c.i32s(2472, r.Units384);
    c.i32s(2504, r.AddUnits96);
    c.i32s(2536, r.AddUnits384);
    c.i16(2568, r.SpecialSlot);
    c.i16(2570, r.ExtraWord);
    c.f64(2572, r.ExtraValue);
    c.f64(2580, r.PricePerWeight);
    c.f64(2588, r.PricePerVolume);
    c.f64(2596, r.BaseDensity);
    c.f64s(2604, r.ColorantUnitPrice);
    c.i16s(2668, r.CodeNumber);
    c.i16(2684, r.BaseIndex);
    c.i16(2686, r.CanIndex);
    c.i16(2688, r.GroupIndex);
    c.i16(2690, r.ProductIndex);
    c.f64(2692, r.BasePrice);
    c.f64(2700, r.BasePartPrice);
    c.f64(2708, r.QualityIndex);
    c.f64(2716, r.MetamerismIndex);
    c.f64(2724, r.TotalPrice);
    c.f64(2732, r.AddPrice);
}

} // namespace

void TSImit_Formula::Decode(const Bytes& b)
{
    Bytes copy = b;
    // A short record is padded with zeros and a long one cut, so the fields beyond a short input
    // read as 0 or empty.
    copy.resize(TSImitFormulaSize, 0);
    Codec c{copy, false};
    Layout(c, *this);
}

Bytes TSImit_Formula::Encode() const
{
    Bytes b(TSImitFormulaSize, 0);
    Codec c{b, true};
    // The cast only serves the shared Layout: with `put` set, the Codec assigns nothing to the
    // fields.
    Layout(c, const_cast<TSImit_Formula&>(*this));
    return b;
}
