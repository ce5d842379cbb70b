// Colour mathematics of the matching calculator: the spectral range of a
// calculation, the illuminant weighting tables, tristimulus values, CIELAB,
// per-concentration interpolation, 10/20 nm resampling and the colorant
// combinations of the first-match search.
//
// Plain functions over arrays of doubles with small result codes (0 success,
// -1 failure). The range, the illuminant names and the combination counters
// are process-wide: one calculation at a time per process, which the entries
// that use them assert (EngineGuard.h).
#pragma once

#include <cstdint>
#include <string>

// Room of every spectrum of the engine: 39 wavelengths at most.
constexpr int kMathMaxWl = 39;
// Illuminant tables handed out by one load, and names kept in DesLuc.
constexpr int kMathMaxIllum = 8;
// The engine converts degrees with this value, not the full-precision pi.
constexpr double kMathPi = 3.141593;

// Spectral range of the current calculation (nm). Only a range that gives
// 1 to 39 wavelengths is ever stored; before InitMathLib it is 400-700/20.
extern int16_t MathInizio;
extern int16_t MathFine;
extern int16_t MathPasso;

// Names of the tables handed out by the last successful load, one per slot.
extern char DesLuc[kMathMaxIllum][16];

// Number of wavelengths of the current range: (end - start) / step + 1.
int MathNumWl();

// Stores the range. Returns -1 and keeps the previous range when the step is
// not positive, the end lies before the start, or the range would give more
// than 39 wavelengths.
int16_t InitMathLib(int16_t start, int16_t end, int16_t step);

// One illuminant under one observer: X, Y, Z weighting factors per
// wavelength and their sums over the current range (the white point).
struct IlluminantTable {
    double WX[kMathMaxWl] = {};
    double WY[kMathMaxWl] = {};
    double WZ[kMathMaxWl] = {};
    double SumX = 0.0;
    double SumY = 0.0;
    double SumZ = 0.0;
};

// Copies the name of DesLuc slot `index` into `out` (16 chars, terminated);
// an index outside 0..7 gives an empty name.
void GetIllumDesc(int16_t index, char out[16]);

// Loads the weighting tables from "illum.dat" (20 nm step) or "illum10.dat"
// (any other step) in `folder` (empty: the current folder), the file name
// matched without regard to case. `observer` is 0 or 1. `selection` holds
// one entry per illuminant of the file, at most eight are looked at: entry i
// non-zero hands out a new copy of table selection[i] (1-based) as the next
// out table. The first two entries must name two different illuminants.
// On success returns 0, sets `count` to the tables handed out and fills
// `tables` (new'd blocks, owned by the caller; free with
// FreeIlluminantTables). On any failure returns -1 with `count` 0 and the
// out pointers left as they were.
int16_t Carica_Tristimolo_Illuminanti(int16_t& count, IlluminantTable* tables[kMathMaxIllum], int16_t observer,
                                      const int16_t selection[kMathMaxIllum], const std::string& folder = {});

// Releases `count` tables (at most eight) and nulls the pointers.
void FreeIlluminantTables(int16_t count, IlluminantTable* tables[kMathMaxIllum]);

// X, Y, Z of a reflectance spectrum (percent). err is -1, and the outputs
// untouched, when a value of 0 or below (or not a number) is met.
void cie64(const double* refl, const IlluminantTable& table, double& X, double& Y, double& Z, int16_t& err);

// CIELAB of X, Y, Z against the table's white point. Always 0.
int16_t cie76(const IlluminantTable& table, double X, double Y, double Z, double& L, double& a, double& b, double& C,
              double& h);

// Hue angle in degrees, 0 <= h < 360, 0 for a neutral colour.
void Cal_h_da_ab(double a, double b, double& h);

// Indexes into the ten results of valcol.
enum ColorimetricIndex { CV_L = 0, CV_A, CV_B, CV_C, CV_H, CV_X, CV_Y, CV_Z, CV_x, CV_y };

// L*, a*, b*, C*, h, X, Y, Z, x, y of a reflectance spectrum into out[10].
// Returns -1 (out untouched) when the spectrum has a value of 0 or below.
int16_t valcol(const double* refl, const IlluminantTable& table, double out[10]);

// A table value at concentration c and wavelength index w, interpolated
// linearly between the rows of ascending level concentrations; clamped to
// the first and the last row. The level count is taken within 1..8.
double finter(const double table[][kMathMaxWl], const double* levelConc, double c, int16_t w, int16_t numLevels);

// Converts a 400-700 nm spectrum between the 10 and 20 nm grids (equal
// steps copy). Any other pair of steps leaves `out` untouched.
void StratchSpettro(int16_t outStep, double* out, int16_t inStep, const double* in);

// Number of k-combinations of n; -1 when n < 1, k < 1 or n < k.
int32_t combin(int16_t n, int16_t k);

// Next k-combination of 0..n-1 in lexicographic order into idx[k]. state -1
// starts a sequence (state becomes 0); the call that finds the sequence
// exhausted sets state 1 and what it wrote is not a combination. k is at
// most 15; a k outside 1..15 ends at once (state 1, idx untouched).
void permut(int16_t n, int16_t k, int16_t* idx, int16_t& state);
