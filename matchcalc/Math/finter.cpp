// Interpolation of a colorant's per-concentration tables.
#include "matchcalc/Math/colmath.h"

#include <algorithm>

double finter(const double table[][kMathMaxWl], const double* levelConc, double c, int16_t w, int16_t numLevels)
{
    if (w < 0 || w >= kMathMaxWl)
        return 0.0;
    // A pack holds eight rows; a count from damaged data must not lead past them.
    const int n = std::clamp<int>(numLevels, 1, 8);
    if (n == 1 || c <= levelConc[0])
        return table[0][w];
    if (c >= levelConc[n - 1])
        return table[n - 1][w];
    int k = 1;
    while (k < n - 1 && c > levelConc[k])
        ++k;
    const double lo = levelConc[k - 1], hi = levelConc[k];
    return (hi - c) / (hi - lo) * table[k - 1][w] + (c - lo) / (hi - lo) * table[k][w];
}
