// Reflectance spectra to tristimulus values under D65.
#include "chroma/ChromaInternal.h"
#include "chroma/CieTables.h"

#include <algorithm>
#include <cstddef>

namespace {

using chroma::kCieFirst;
using chroma::kCieLast;
using chroma::kCieStep;

const double* Values(const SPECTRE* s)
{
    return reinterpret_cast<const double*>(reinterpret_cast<const char*>(s) + 16);
}

// Number of samples the header promises, or -1 when the header cannot be
// trusted: a step of 0 or less, the last wavelength before the first, or a
// size field that contradicts them (reading on would run past the block).
// A size of 0 is "not given": a spectre filled by hand need not set it.
long long SampleCount(const SPECTRE* s)
{
    if (!s || s->step <= 0 || s->last < s->first)
        return -1;
    const long long n = (static_cast<long long>(s->last) - s->first) / s->step + 1;
    if (s->size != 0 && static_cast<long long>(s->size) < 16 + 8 * n)
        return -1;
    return n;
}

// The integration range: max(first, 380) to min(last, 780) in the spectre's step.
struct Range {
    long long from, to;
};
Range IntegrationRange(const SPECTRE* s)
{
    return {std::max<long long>(s->first, kCieFirst), std::min<long long>(s->last, kCieLast)};
}

int Row(long long nm)
{
    return static_cast<int>((nm - kCieFirst) / kCieStep);
}

// Sum of D65 x y-bar over the range: the normalisation that gives a perfect
// white Y = 100.
double Normalisation(const SPECTRE* s, const double (*obs)[3])
{
    const Range r = IntegrationRange(s);
    double k = 0;
    for (long long nm = r.from; nm <= r.to; nm += s->step)
        k += chroma::kD65[Row(nm)] * obs[Row(nm)][1];
    return k;
}

int Integrate(LabValue* xyz, const SPECTRE* s, const double (*obs)[3])
{
    xyz->L = xyz->a = xyz->b = 0;
    const Range r = IntegrationRange(s);
    if (r.from > r.to)
        return 0;
    const double* v = Values(s);
    double k = 0, sx = 0, sy = 0, sz = 0;
    for (long long nm = r.from; nm <= r.to; nm += s->step) {
        const int row = Row(nm);
        const double d = chroma::kD65[row];
        const double f = v[(nm - s->first) / s->step] * 0.01 * d;
        k += d * obs[row][1];
        sx += f * obs[row][0];
        sy += f * obs[row][1];
        sz += f * obs[row][2];
    }
    // At the ends of the range the colour-matching functions round to 0: no
    // white to normalise to.
    if (!(k > 0))
        return 0;
    xyz->L = 100.0 / k * sx;
    xyz->a = 100.0 / k * sy;
    xyz->b = 100.0 / k * sz;
    return 1;
}

// The short weight tables of the common 400 to 700 nm spectra.
bool Weighted(LabValue* xyz, int first, int last, int step, const double* v)
{
    if (first != 400 || last != 700 || (step != 10 && step != 20))
        return false;
    const double(*w)[3] = step == 10 ? chroma::kWeights10nm : chroma::kWeights20nm;
    const int n = (700 - 400) / step + 1;
    double x = 0, y = 0, z = 0;
    for (int i = 0; i < n; ++i) {
        x += v[i] * w[i][0] * 0.01;
        y += v[i] * w[i][1] * 0.01;
        z += v[i] * w[i][2] * 0.01;
    }
    xyz->L = x;
    xyz->a = y;
    xyz->b = z;
    return true;
}

} // namespace

extern "C" {

int ovSpectreToXYZ(LabValue* xyz, const SPECTRE* spectre)
{
    if (!xyz)
        return 0;
    if (SampleCount(spectre) < 0) {
        xyz->L = xyz->a = xyz->b = 0;
        return 0;
    }
    if (Weighted(xyz, spectre->first, spectre->last, spectre->step, Values(spectre)))
        return 1;
    return Integrate(xyz, spectre, chroma::kObserver10);
}

int ovSpectreToXYZ2deg(LabValue* xyz, const SPECTRE* spectre)
{
    if (!xyz)
        return 0;
    if (SampleCount(spectre) < 0) {
        xyz->L = xyz->a = xyz->b = 0;
        return 0;
    }
    return Integrate(xyz, spectre, chroma::kObserver2);
}

int ovSpectreTo3Stim(double* x, double* y, double* z, const SPECTRE* spectre)
{
    if (!x || !y || !z || SampleCount(spectre) < 0)
        return 0;
    const Range r = IntegrationRange(spectre);
    if (r.from > r.to)
        return 1;
    const double k = Normalisation(spectre, chroma::kObserver10);
    if (!(k > 0))
        return 0;
    const double* v = Values(spectre);
    for (long long nm = r.from; nm <= r.to; nm += spectre->step) {
        const int row = Row(nm);
        const long long i = (nm - spectre->first) / spectre->step;
        const double f = 100.0 / k * v[i] * chroma::kD65[row] * 0.01;
        x[i] = f * chroma::kObserver10[row][0];
        y[i] = f * chroma::kObserver10[row][1];
        z[i] = f * chroma::kObserver10[row][2];
    }
    return 1;
}

int ovSpectrumToLab(LabValue* lab, const SpectrumRef* spectrum)
{
    if (!spectrum || !spectrum->values)
        return 0;
    LabValue xyz;
    if (!Weighted(&xyz, spectrum->first, spectrum->last, spectrum->step, spectrum->values))
        return 0;
    if (lab)
        ovXYZToLab(lab, &xyz);
    return 1;
}

} // extern "C"
