/*
 * Checks the SPECTRE record, a header of size, first, last and step followed by the values and one
 * spare, and the calls that make, free, resample and compare such records. The resample and
 * distance tests build spectra through Make, which fills a grid from a function of the wavelength,
 * and hold them in Owned, which frees them at scope end. Distances are held against
 * DirectDistance, a second computation written out step by step. A refusal shows as a return of 1
 * or, from the distance, as DBL_MAX.
 */
#include "tessora/core/Spectre.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Owned {
    SPECTRE* p = nullptr;
    ~Owned() { SpectreFree(&p); }
};

// Runs to the stored last, which can lie below the one asked for. A failed allocation is reported
// with EXPECT because ASSERT cannot be used in a function that returns a value.
Owned Make(int first, int last, int step, double (*f)(int nm))
{
    Owned o;
    EXPECT_EQ(SpectreAlloc(&o.p, first, last, step), 0);
    if (o.p)
        for (int nm = first, i = 0; nm <= o.p->last; nm += step, ++i)
            SpectreValues(o.p)[i] = f(nm);
    return o;
}

// Bent on purpose: at 410 nm it gives about 20.61, while the midpoint of its values at 400 and 420
// is about 21.21, so an interpolated value can be told from a computed one.
double Curve(int nm)
{
    return 20.0 + 50.0 * std::sin((nm - 400) / 90.0) * std::sin((nm - 400) / 90.0);
}

TEST(SpectreAlloc, GridsAndRefusals)
{
    // The size is 16 bytes of header plus 8 for each value and the spare: 31 values give 16 + 8 *
    // 32 = 272. A last off the grid is pulled down, 705 to 700.
    struct Case {
        int first, last, step;
        int values, storedLast, size;
    } made[] = {{400, 700, 10, 31, 700, 272},
                {400, 705, 10, 31, 700, 272},
                {400, 410, 10, 2, 410, 40},
                {400, 700, 20, 16, 700, 152}};
    for (const Case& c : made) {
        SCOPED_TRACE(c.last);
        Owned o;
        ASSERT_EQ(SpectreAlloc(&o.p, c.first, c.last, c.step), 0);
        EXPECT_EQ(o.p->first, c.first);
        EXPECT_EQ(o.p->last, c.storedLast);
        EXPECT_EQ(o.p->step, c.step);
        EXPECT_EQ(o.p->size, c.size);
        EXPECT_EQ(SpectreCount(o.p), c.values);
        for (int i = 0; i <= c.values; ++i) // the spare value too
            EXPECT_EQ(SpectreValues(o.p)[i], 0.0);
    }
    // A grid needs two values, so 400 to 405 by 10 is refused. The last row would need 536870912
    // values and 4294967320 bytes, which cut to 32 bits would pass for 24.
    const int refused[][3] = {{400, 400, 10},  {400, 405, 10},        {700, 400, 10}, {400, 700, 0},
                              {400, 700, -10}, {INT_MIN, INT_MAX, 1}, {0, INT_MAX, 4}};
    for (const auto& r : refused) {
        SPECTRE sentinel{};
        // Starting from a non-null pointer shows that a refusal leaves the caller's pointer alone
        // rather than clearing it.
        SPECTRE* p = &sentinel;
        EXPECT_EQ(SpectreAlloc(&p, r[0], r[1], r[2]), 1) << r[0] << " " << r[1] << " " << r[2];
        EXPECT_EQ(p, &sentinel);
    }
}

TEST(SpectreFree, NullAndAfterFree)
{
    SPECTRE* p = nullptr;
    EXPECT_EQ(SpectreFree(&p), 0);
    EXPECT_EQ(SpectreFree(nullptr), 0);
    ASSERT_EQ(SpectreAlloc(&p, 400, 700, 10), 0);
    EXPECT_EQ(SpectreFree(&p), 0);
    EXPECT_EQ(p, nullptr);
}

TEST(SpectreResample, InterpolatesAndKeepsSamples)
{
    Owned src = Make(400, 700, 20, Curve);
    Owned r;
    ASSERT_EQ(SpectreResample(&r.p, src.p, 400, 700, 10), 0);
    ASSERT_EQ(SpectreCount(r.p), 31);
    EXPECT_EQ(r.p->size, 272);
    const double* v = SpectreValues(r.p);
    EXPECT_DOUBLE_EQ(v[1], (Curve(400) + Curve(420)) / 2);
    // The last sample has no right neighbour, so it has to be taken as it is.
    EXPECT_EQ(v[30], Curve(700));
    EXPECT_EQ(v[2], Curve(420));
    EXPECT_EQ(v[31], 0.0);

    Owned same;
    ASSERT_EQ(SpectreResample(&same.p, src.p, 400, 700, 20), 0);
    // Compared byte for byte: on an unchanged grid the samples must come through without any
    // rounding.
    EXPECT_EQ(std::memcmp(SpectreValues(same.p), SpectreValues(src.p), 16 * sizeof(double)), 0);
}

TEST(SpectreResample, Refusals)
{
    Owned src = Make(400, 700, 10, Curve);
    SPECTRE* out = nullptr;
    // The source covers 400 to 700, and a grid reaching past either end is refused, not
    // extrapolated.
    EXPECT_EQ(SpectreResample(&out, src.p, 380, 700, 10), 1);
    EXPECT_EQ(SpectreResample(&out, src.p, 400, 720, 10), 1);
    EXPECT_EQ(SpectreResample(&out, src.p, 400, 405, 10), 1);
    EXPECT_EQ(SpectreResample(&out, src.p, 400, 700, 0), 1);
    EXPECT_EQ(SpectreResample(&out, nullptr, 400, 700, 10), 1);
    EXPECT_EQ(SpectreResample(nullptr, src.p, 400, 700, 10), 1);
    // A header that claims more values than its block holds.
    src.p->size = 100;
    EXPECT_EQ(SpectreResample(&out, src.p, 400, 700, 10), 1);
    src.p->size = 272;
    EXPECT_EQ(out, nullptr);
}

// The distance computed straight from the definition, on a's grid.
double DirectDistance(const SPECTRE* a, const SPECTRE* b)
{
    const long long n = SpectreCount(a);
    std::vector<double> v(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) {
        const int w = int(a->first + i * a->step);
        // Index of b's sample at or below w. With b from 400 by 20, w = 430 gives j = 1 and w0 =
        // 420, so half the step to the next sample is added. The grid of b must cover that of a,
        // or j falls outside its values.
        const long long j = (w - b->first) / b->step;
        const int w0 = int(b->first + j * b->step);
        const double* bv = SpectreValues(b);
        v[size_t(i)] = w == w0 ? bv[j] : bv[j] + (w - w0) * (bv[j + 1] - bv[j]) / b->step;
    }
    const size_t m = static_cast<size_t>(n);
    std::vector<double> x1(m), y1(m), z1(m), x2(m), y2(m), z2(m);
    EXPECT_TRUE(ovSpectreTo3Stim(x1.data(), y1.data(), z1.data(), a));
    // Zero-filled, with room for the spare value, so that the block agrees with the header written
    // into it.
    std::vector<char> block(size_t(16 + 8 * (n + 1)));
    auto* bb = reinterpret_cast<SPECTRE*>(block.data());
    bb->size = int32_t(block.size());
    bb->first = a->first;
    bb->last = a->last;
    bb->step = a->step;
    std::memcpy(SpectreValues(bb), v.data(), size_t(n) * 8);
    EXPECT_TRUE(ovSpectreTo3Stim(x2.data(), y2.data(), z2.data(), bb));
    double sum = 0;
    for (long long i = 0; i < n; ++i)
        sum += std::hypot(x1[i] - x2[i], y1[i] - y2[i], z1[i] - z2[i]);
    return sum / double(n);
}

TEST(SpectreDistance, AgainstDirectComputation)
{
    Owned a = Make(400, 700, 10, Curve);
    Owned same = Make(400, 700, 10, Curve);
    EXPECT_EQ(SpectreDistance(a.p, same.p), 0.0);

    Owned b = Make(400, 700, 10, [](int nm) { return Curve(nm) * 0.8 + 3; });
    EXPECT_NEAR(SpectreDistance(a.p, b.p), DirectDistance(a.p, b.p), 1e-12);
    EXPECT_GT(SpectreDistance(a.p, b.p), 0.0);

    Owned coarse = Make(400, 700, 20, [](int nm) { return 80.0 - nm / 20.0; });
    // The coarse spectrum is interpolated onto a's grid for the comparison; this sample and the
    // step show that the caller's record is not altered.
    const double before = SpectreValues(coarse.p)[3];
    EXPECT_NEAR(SpectreDistance(a.p, coarse.p), DirectDistance(a.p, coarse.p), 1e-12);
    EXPECT_EQ(SpectreValues(coarse.p)[3], before);
    EXPECT_EQ(coarse.p->step, 20);

    Owned narrow = Make(420, 680, 10, Curve);
    EXPECT_EQ(SpectreDistance(a.p, narrow.p), DBL_MAX);
    // Not symmetric: the narrow grid is covered by the wide one.
    EXPECT_LT(SpectreDistance(narrow.p, a.p), DBL_MAX);
    EXPECT_EQ(SpectreDistance(a.p, nullptr), DBL_MAX);
    EXPECT_EQ(SpectreDistance(nullptr, a.p), DBL_MAX);
}

TEST(SpectreDistance, LongRecordsUseArraysOfTheirOwnSize)
{
    // 380..780 by 5 nm is 81 wavelengths, more than the stack arrays hold.
    Owned a = Make(380, 780, 5, Curve);
    Owned b = Make(380, 780, 5, [](int nm) { return Curve(nm) + 5; });
    ASSERT_EQ(SpectreCount(a.p), 81);
    EXPECT_NEAR(SpectreDistance(a.p, b.p), DirectDistance(a.p, b.p), 1e-12);
    // Here the second spectrum is the long one, 401 values against 81, and a's wavelengths fall on
    // every fifth of them.
    Owned c = Make(380, 780, 1, Curve);
    EXPECT_NEAR(SpectreDistance(a.p, c.p), DirectDistance(a.p, c.p), 1e-12);
}

} // namespace
