// The calculator's recipe record: a first-match candidate (also the record
// of the scratch file CORRFILE.DTF), the fitted first-match formula, or a
// batch with its correction. 3,064 bytes, read and written field by field.
#pragma once

#include "matchcalc/BinRec.h"

#include <cstdint>
#include <string>

// The size of the encoded record, not the sizeof of the struct, whose padding differs.
constexpr size_t TSImitFormulaSize = 3064;
// The offsets in Layout are worked out for eight slots: the names start at 732 and take 8 * 40 =
// 320 bytes, up to ColorantKind at 1052. Another count would make fields overlap or leave gaps.
constexpr int ImitSlots = 8;

// The order of members here does not fix the file format; Layout does. A member added without an
// entry there is lost when the record is encoded. Arrays of ImitSlots entries run in parallel, one
// index per recipe slot.
struct TSImit_Formula {
    std::int16_t Spare = 0;
    std::int16_t NumColorants = 0;
    double StdSpectrum[39] = {};
    double TheoSpectrum[39] = {};
    std::int16_t WlFirst = 0, WlLast = 0, WlStep = 0, NumIlluminants = 0;
    char ColorFileName[40] = {};
    char StatusName[40] = {};
    std::int16_t ColorantCode[ImitSlots] = {};
    char ColorantName[ImitSlots][40] = {};
    std::int16_t ColorantKind[ImitSlots] = {};
    char StandardName[40] = {};
    std::int32_t StatusNumber = 0;
    double BatchWeight[ImitSlots] = {};
    double IllumDelta[8][6] = {};
    char IllumName[8][16] = {};
    double FinalWeight[ImitSlots] = {};
    double Weight[ImitSlots] = {};
    double AddWeight[ImitSlots] = {};
    double TotalWeight = 0;
    double ColorantPrice = 0;
    double Fraction[ImitSlots] = {};
    double Density[ImitSlots] = {};
    double Volume[ImitSlots] = {};
    std::int32_t Units192[ImitSlots] = {};
    double AddVolume[ImitSlots] = {};
    std::int32_t AddUnits192[ImitSlots] = {};
    double PasteFactor[ImitSlots] = {};
    double MetaDistance = 0;
    double PastePercent[ImitSlots] = {};
    std::int32_t CalcTime = 0;
    std::int16_t HasPigmentLoading = 0;
    std::int16_t ByVolume = 0;
    char BaseName[40] = {};
    double FillerPercent = 0;
    double TotalVolume = 0;
    std::int32_t Units96[ImitSlots] = {};
    std::int32_t Units384[ImitSlots] = {};
    std::int32_t AddUnits96[ImitSlots] = {};
    std::int32_t AddUnits384[ImitSlots] = {};
    // The one field that starts at -1 instead of 0, as 0 is a slot index.
    std::int16_t SpecialSlot = -1;
    std::int16_t ExtraWord = 0;
    double ExtraValue = 0;
    double PricePerWeight = 0;
    double PricePerVolume = 0;
    double BaseDensity = 0;
    double ColorantUnitPrice[ImitSlots] = {};
    std::int16_t CodeNumber[ImitSlots] = {};
    std::int16_t BaseIndex = 0, CanIndex = 0, GroupIndex = 0, ProductIndex = 0;
    double BasePrice = 0;
    double BasePartPrice = 0;
    double QualityIndex = 0;
    double MetamerismIndex = 0;
    double TotalPrice = 0;
    double AddPrice = 0;

    void Decode(const mc::Bytes& b);
    mc::Bytes Encode() const;
};

// Copies text into a fixed field, cut to leave the terminator.
template <size_t N> void SetText(char (&dst)[N], const std::string& src)
{
    // One place is kept for the terminator: a 16-character field takes 15 characters of a longer
    // text. The loop fills the rest with zeros, so nothing of an earlier, longer text remains.
    size_t n = src.size() < N - 1 ? src.size() : N - 1;
    for (size_t i = 0; i < N; ++i)
        dst[i] = i < n ? src[i] : '\0';
}
