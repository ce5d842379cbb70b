// The records through which the calculator's forms hand a job to the
// formulation engine: the colorant pack ColPack_K2 (one colorant or the base
// as the Kubelka-Munk engine sees it) and the job's recipe-calculation pack
// TSCalRic. In-memory records only; neither is written to a file.
#pragma once

#include "matchcalc/Math/colmath.h"

#include <cstdint>

// Colour-file colorant record, defined with the colour file reader.
struct TSKes;

// Concentration levels of a pack, and colorants of one recipe.
constexpr int kK2MaxLevels = 8;
constexpr int kK2MaxColorants = 8;

struct ColPack_K2 {
    double K[kK2MaxLevels][kMathMaxWl] = {}; // absorption per level and wavelength
    double S[kK2MaxLevels][kMathMaxWl] = {}; // scattering, same shape
    double LevelConc[kK2MaxLevels] = {};     // concentration of each row, ascending
    int16_t NumLevels = 0;                   // rows in use, 1..8
    double MinConc = 0.0;                    // copies of the colour-file limits
    double MaxConc = 0.0;
    double FixedConc = -1.0;    // fixed share as extra component; -1.0 none
    double IsProductBase = 0.0; // 1.0: the product's coloured base (correction)
    double PasteFactor = 0.0;
    int16_t IsWhiteBase = 0;       // correction's base pack only
    double FilmK[kMathMaxWl] = {}; // film model of the hiding calculation
    double FilmS[kMathMaxWl] = {};
    double FilmBaseK[kMathMaxWl] = {};
    double FilmBaseS[kMathMaxWl] = {};
};

// The job's recipe-calculation pack. TSCalRic{} is the all-zero record.
struct TSCalRic {
    double StandardSpectrum[kMathMaxWl] = {};
    double TrialSpectrum[kMathMaxWl] = {};
    int16_t NumComponents = 0; // components of one recipe, base included
    int16_t NumColorants = 0;  // records loaded into Colorants
    double TotalQuantity = 0.0;
    double TotalVolume = 0.0;
    int16_t ByVolume = 0;
    double Quantity[kK2MaxColorants] = {};
    char ColorFileName[40] = {};
    TSKes* Colorants = nullptr; // heap array owned by the job driver
    int16_t SpecialColorantFlag = 0;
    int16_t SpecialColorant = 0;
    double ExtraValue = 0.0;
    int16_t ExtraWord = 0;
    int16_t ExtraFactorFlag = 0;
    double ExtraFactor = 0.0;
    int16_t HasPigmentLoading = 0;
    double FillerPercent = 0.0;
    int16_t HidingGiven = 0;
    double ContrastRatio = 0.0; // percent
    double FilmThickness = 0.0;
    double MaxAddition = 0.0;
    double ResidualDE = 0.0;
    int16_t UseSelection = 0;
    int16_t UseColouredBases = 0;
    int16_t BaseIndex = 0;
    int16_t CanIndex = 0;
    int16_t GroupIndex = 0;
    int16_t ProductIndex = 0;
};
