// Colour files (".KSF") and Price.dat in KSDIR: the optical data of one
// colorant system, slot 0 the system's base record, slot n colorant n.
#pragma once

#include "matchcalc/BinRec.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr size_t ColorFileSlotSize = 12512;
constexpr size_t TSPigbaseSize = 6924;
constexpr size_t TSKesSize = 12512;
constexpr size_t TSGlobalPriceSize = 48;
constexpr int MaxWavelengths = 39;
constexpr int MaxColorantLevels = 6;

using Spectrum39 = std::array<double, MaxWavelengths>;

// Where a colour-file slot holds its colorant number (0 or less: an empty
// slot).
constexpr size_t TSKesNumberOffset = 0;

struct TSPigbase {
    std::int16_t SpectrumStart = 0, SpectrumEnd = 0, SpectrumStep = 0;
    double Saunder1 = 0, Saunder2 = 0;
    std::int16_t BaseOption = 0;
    double BasePrice = 0;
    std::string BaseName; // char[40]
    Spectrum39 BackgroundSpectrum1{}, BackgroundSpectrum2{};
    Spectrum39 FilmBaseK{}, FilmBaseS{};
    double BaseDensity = 0;

    mc::Bytes Raw = mc::Bytes(TSPigbaseSize, 0);

    void Decode(const mc::Bytes& b);
    mc::Bytes Encode() const;
    // Values per spectral row: 31 for a 10 nm step, 16 for any other.
    int NumWavelengths() const { return SpectrumStep == 10 ? 31 : 16; }
    // A range the calculator can use: 400 to 700 nm by 10 or 20.
    bool RangeValid() const;
};

struct TSKes {
    std::int16_t ColorantNumber = 0;
    std::string ColorantName; // char[40]
    std::int16_t NumLevels = 0;
    std::int16_t ColorantKind = 0;
    std::array<double, 7> LevelConc{};
    std::array<Spectrum39, 8> Reflectance{}, K{}, S{};
    double MinConc = 0, MaxConc = 0, Price = 0, PasteFactor = 0, Density = 0, StrengthFactor = 0;
    std::string CodeText;
    Spectrum39 FilmK{}, FilmS{};

    mc::Bytes Raw = mc::Bytes(TSKesSize, 0);

    void Decode(const mc::Bytes& b);
    mc::Bytes Encode() const;
};

// One line of Price.dat: a colorant's price by name.
struct TSGlobalPrice {
    std::string ColorantName; // char[40]
    double Price = 0;

    void Decode(const mc::Bytes& b);
    mc::Bytes Encode() const;
};

class PaintColorFile {
public:
    PaintColorFile() = default;
    ~PaintColorFile();
    PaintColorFile(const PaintColorFile&) = delete;
    PaintColorFile& operator=(const PaintColorFile&) = delete;

    bool OpenColorFile(const std::string& name);
    bool CloseColorFile();
    bool GetRecordBase(TSPigbase* base);
    bool GetColorant(TSKes* rec, std::int32_t n);
    std::int32_t NumberOfColorant();
    void GetListOfColorant(std::int32_t* list);
    double GetColorantPrice(const std::string& name);

    const std::string& Path() const { return path_; }

private:
    std::FILE* f_ = nullptr;
    std::string path_;
    std::string ksDir_;
};
