/*
 * Allocates, measures, resamples and compares spectra kept as a header followed by doubles in a
 * single heap block. GridSteps and Make turn a requested range into a zeroed block, and
 * SpectreCount decides from the header how many values of a record may be read. Resampling relies
 * on both, and the distance resamples b when its grid differs from a's before averaging over the
 * wavelengths. The caller owns what allocation or resampling stores in *out and releases it with
 * SpectreFree.
 */
#include "tessora/core/Spectre.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Values (n + 1) of a grid, or -1 when it is refused. Computed in 64 bits so
// a range like INT_MIN..INT_MAX neither overflows nor slips through.
long long GridSteps(int first, int last, int step)
{
    if (step <= 0)
        return -1;
    const long long span = static_cast<long long>(last) - first;
    if (span < step)
        return -1;
    const long long n = span / step;
    if (8 * n + 32 > INT32_MAX)
        return -1;
    // The result is the number of steps, one less than the number of values: 400..700 by 10 gives
    // 30 for 31 values.
    return n;
}

SPECTRE* Make(int first, long long n, int step)
{
    // 16 bytes of header, 8(n + 1) of values and 8 for the spare one; 30 steps take 272 bytes.
    const size_t bytes = size_t(8 * n + 32);
    void* block = ::operator new(bytes, std::nothrow);
    if (!block)
        return nullptr;
    std::memset(block, 0, bytes);
    auto* s = static_cast<SPECTRE*>(block);
    s->size = int32_t(bytes);
    s->first = first;
    // The header gets the last wavelength really on the grid: 400..705 by 10 stores 700.
    s->last = int32_t(first + n * step);
    s->step = step;
    return s;
}

constexpr size_t kStackWavelengths = 64;

} // namespace

long long SpectreCount(const SPECTRE* s)
{
    if (!s || s->step <= 0 || s->last < s->first)
        return -1;
    const long long n = (static_cast<long long>(s->last) - s->first) / s->step + 1;
    // The spare value is not demanded, so 31 values pass with 264 bytes.
    if (s->size != 0 && static_cast<long long>(s->size) < 16 + 8 * n)
        return -1;
    return n;
}

int SpectreAlloc(SPECTRE** out, int first, int last, int step)
{
    if (!out)
        return 1;
    const long long n = GridSteps(first, last, step);
    if (n < 0)
        return 1;
    SPECTRE* s = Make(first, n, step);
    if (!s)
        return 1;
    *out = s;
    return 0;
}

int SpectreFree(SPECTRE** p)
{
    if (p && *p) {
        ::operator delete(static_cast<void*>(*p));
        *p = nullptr;
    }
    return 0;
}

int SpectreResample(SPECTRE** out, const SPECTRE* src, int first, int last, int step)
{
    if (!out || !src)
        return 1;
    const long long count = SpectreCount(src);
    // Coverage is settled here, which keeps the source index below from going negative.
    if (count < 1 || src->first > first || src->last < last)
        return 1;
    const long long n = GridSteps(first, last, step);
    if (n < 0)
        return 1;
    SPECTRE* s = Make(first, n, step);
    if (!s)
        return 1;
    const double* v = SpectreValues(src);
    double* r = SpectreValues(s);
    for (long long k = 0; k <= n; ++k) {
        const long long w = first + k * step;
        // The division picks the source sample at or below w. With a source from 400 by 20, w =
        // 410 gives i = 0 and w0 = 400, so the result lies halfway between v[0] and v[1].
        const long long i = (w - src->first) / src->step;
        const long long w0 = src->first + i * src->step;
        // On a source sample (its last one too) the value is taken as it is,
        // so nothing beyond the source's values is ever read.
        if (w == w0 || i + 1 >= count)
            r[k] = v[i];
        else
            r[k] = v[i] + double(w - w0) * (v[i + 1] - v[i]) / src->step;
    }
    *out = s;
    return 0;
}

double SpectreDistance(const SPECTRE* a, const SPECTRE* b)
{
    const long long n = SpectreCount(a);
    if (n < 1 || SpectreCount(b) < 1)
        return DBL_MAX;
    SPECTRE* resampled = nullptr;
    const SPECTRE* other = b;
    if (a->first != b->first || a->last != b->last || a->step != b->step) {
        // The new grid has as many values as a, so both sides can be walked with the same n.
        if (SpectreResample(&resampled, b, a->first, a->last, a->step) != 0)
            return DBL_MAX;
        other = resampled;
    }
    // Six contribution arrays on the stack for every grid the instruments and
    // archives use; a longer record gets arrays of its own size.
    double stack[6][kStackWavelengths];
    std::vector<double> heap;
    double* arr[6];
    if (size_t(n) <= kStackWavelengths) {
        std::memset(stack, 0, sizeof(double) * 6 * kStackWavelengths);
        for (int i = 0; i < 6; ++i)
            arr[i] = stack[i];
    } else {
        // One block cut into six consecutive runs of n values.
        heap.assign(size_t(6 * n), 0.0);
        for (int i = 0; i < 6; ++i)
            arr[i] = heap.data() + i * n;
    }
    const bool ok = ovSpectreTo3Stim(arr[0], arr[1], arr[2], a) && ovSpectreTo3Stim(arr[3], arr[4], arr[5], other);
    // Released before the result is tested, so both exits free it; when b was used directly the
    // pointer is null and nothing happens.
    SpectreFree(&resampled);
    if (!ok)
        return DBL_MAX;
    double sum = 0;
    long long counted = 0;
    for (long long i = 0; i < n; ++i) {
        const double dx = arr[0][i] - arr[3][i], dy = arr[1][i] - arr[4][i], dz = arr[2][i] - arr[5][i];
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        ++counted;
    }
    return counted ? sum / double(counted) : DBL_MAX;
}
