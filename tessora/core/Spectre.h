// Reflectance spectres in one heap block (SPECTRE, chroma/ovChroma.h): make,
// free, resample onto another grid and compare. Free functions with no state;
// none of them shows a message.
//
// A record made here holds n + 1 values for n = (last - first) / step, one
// spare zero value after them, and a byte size of 8n + 32 in its header.
#pragma once

#include "chroma/ovChroma.h"

// Makes a zero-filled record over first..last by step (last rounded down onto
// the grid) into *out; 0 made, 1 refused (range shorter than one step, step
// of 0 or less, a block too large for the 32-bit size field). *out is not
// freed and is left as it was on a refusal.
int SpectreAlloc(SPECTRE** out, int first, int last, int step);

// Releases a record made by SpectreAlloc or SpectreResample and nulls the
// pointer; a null record is left alone. Always 0.
int SpectreFree(SPECTRE** p);

// A new record over first..last by step, interpolated linearly from src,
// which must cover the whole new range; 0 made, 1 refused (also for a source
// whose header does not describe its values).
int SpectreResample(SPECTRE** out, const SPECTRE* src, int first, int last, int step);

// Mean spectral distance of b to a over a's grid: per wavelength the
// Euclidean distance of the two X, Y, Z contributions. b is resampled onto a
// when the grids differ. The largest finite double when b does not cover a,
// a header is unusable or no wavelength counts. Not symmetric.
double SpectreDistance(const SPECTRE* a, const SPECTRE* b);

// The values of a record (from byte 16).
inline double* SpectreValues(SPECTRE* s)
{
    return reinterpret_cast<double*>(reinterpret_cast<char*>(s) + 16);
}
inline const double* SpectreValues(const SPECTRE* s)
{
    return reinterpret_cast<const double*>(reinterpret_cast<const char*>(s) + 16);
}

// Number of values the header promises, or -1 when it cannot be trusted
// (step of 0 or less, last before first, a size that does not hold them).
// A size of 0 means "not given", as the colour library accepts.
long long SpectreCount(const SPECTRE* s);
