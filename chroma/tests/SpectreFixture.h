// Spectres built as the measuring code allocates them: a zeroed block of
// 8 n + 32 bytes holding n + 1 values.
#pragma once

#include "chroma/ovChroma.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

// The blocks come from calloc, so they must go back through free; unique_ptr's default delete
// would not match.
struct FreeSpectre {
    void operator()(SPECTRE* s) const { std::free(s); }
};
using SpectrePtr = std::unique_ptr<SPECTRE, FreeSpectre>;

// The samples start 16 bytes in, after the header fields.
inline double* SpectreValues(SPECTRE* s)
{
    return reinterpret_cast<double*>(reinterpret_cast<char*>(s) + 16);
}

inline SpectrePtr MakeSpectre(int first, int last, int step, const std::function<double(int)>& value)
{
    // n counts steps, not samples: 400 to 700 by 10 gives 30, so 31 values in 272 bytes. A last
    // off the grid is cut back, 705 to 700.
    const int n = (last - first) / step;
    const size_t bytes = size_t(8 * n + 32);
    auto* s = static_cast<SPECTRE*>(std::calloc(1, bytes));
    s->size = int32_t(bytes);
    s->first = first;
    s->last = first + step * n;
    s->step = step;
    for (int i = 0; i <= n; ++i)
        SpectreValues(s)[i] = value(first + i * step);
    return SpectrePtr(s);
}

inline SpectrePtr White(int first, int last, int step)
{
    return MakeSpectre(first, last, step, [](int) { return 100.0; });
}
