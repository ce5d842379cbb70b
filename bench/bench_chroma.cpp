// Spectral conversion and screen colours of the colour library, each beside
// a plain baseline measured in the same run, so the figure reads as a ratio.
#include "chroma/ovChroma.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

struct FreeBlock {
    void operator()(SPECTRE* s) const { std::free(s); }
};
using SpectrePtr = std::unique_ptr<SPECTRE, FreeBlock>;

SpectrePtr MakeSpectre(int first, int last, int step, unsigned seed)
{
    const int n = (last - first) / step;
    const size_t bytes = size_t(8 * n + 32);
    auto* s = static_cast<SPECTRE*>(std::calloc(1, bytes));
    s->size = int32_t(bytes);
    s->first = first;
    s->last = last;
    s->step = step;
    auto* v = reinterpret_cast<double*>(reinterpret_cast<char*>(s) + 16);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(5.0, 90.0);
    for (int i = 0; i <= n; ++i)
        v[i] = d(rng);
    return SpectrePtr(s);
}

std::vector<SpectrePtr> Spectres(int first, int last, int step)
{
    std::vector<SpectrePtr> out;
    for (unsigned i = 0; i < 256; ++i)
        out.push_back(MakeSpectre(first, last, step, i));
    return out;
}

// Spectre to CIELAB as the archive and measurement code does it.
void SpectreToLab(benchmark::State& state, int first, int last, int step)
{
    const auto spectres = Spectres(first, last, step);
    size_t i = 0;
    for (auto _ : state) {
        LabValue xyz, lab;
        ovSpectreToXYZ(&xyz, spectres[i++ & 255].get());
        ovXYZToLab(&lab, &xyz);
        benchmark::DoNotOptimize(lab);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Baseline: a bare dot product of the same samples with three weight rows
// and one cube root per channel, the least any conversion must do.
void DotProductBaseline(benchmark::State& state, int first, int last, int step)
{
    const auto spectres = Spectres(first, last, step);
    const int n = (last - first) / step + 1;
    std::vector<double> w(size_t(3 * n), 0.5);
    size_t i = 0;
    for (auto _ : state) {
        const auto* v = reinterpret_cast<const double*>(reinterpret_cast<const char*>(spectres[i++ & 255].get()) + 16);
        double x = 0, y = 0, z = 0;
        for (int k = 0; k < n; ++k) {
            x += v[k] * w[3 * k];
            y += v[k] * w[3 * k + 1];
            z += v[k] * w[3 * k + 2];
        }
        double r = std::cbrt(x) + std::cbrt(y) + std::cbrt(z);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK_CAPTURE(SpectreToLab, weights_400_700_10nm, 400, 700, 10);
BENCHMARK_CAPTURE(DotProductBaseline, weights_400_700_10nm, 400, 700, 10);
BENCHMARK_CAPTURE(SpectreToLab, integration_380_780_5nm, 380, 780, 5);
BENCHMARK_CAPTURE(DotProductBaseline, integration_380_780_5nm, 380, 780, 5);

std::vector<LabValue> LabList(size_t n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> L(5, 95), ab(-60, 60);
    std::vector<LabValue> labs(n);
    for (auto& v : labs)
        v = {L(rng), ab(rng), ab(rng)};
    return labs;
}

MonitorProfile Profile()
{
    MonitorProfile p{};
    ovSetMonitor(&p, 6, 2);
    return p;
}

// A large list at once: the matrices built once.
void LabListToRgb(benchmark::State& state)
{
    const auto labs = LabList(size_t(state.range(0)));
    std::vector<uint32_t> out(labs.size());
    const MonitorProfile p = Profile();
    const GammaValues g{2.2, 2.2, 2.2};
    for (auto _ : state) {
        ovLabListToRGB(int(labs.size()), labs.data(), out.data(), &p, &g);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Baseline: the same list one colour at a time.
void LabToRgbOneByOne(benchmark::State& state)
{
    const auto labs = LabList(size_t(state.range(0)));
    std::vector<uint32_t> out(labs.size());
    const MonitorProfile p = Profile();
    const GammaValues g{2.2, 2.2, 2.2};
    for (auto _ : state) {
        for (size_t i = 0; i < labs.size(); ++i)
            out[i] = ovLabToRGB(&labs[i], &p, &g, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Baseline: copying the list, the floor of any pass over it.
void CopyBaseline(benchmark::State& state)
{
    const auto labs = LabList(size_t(state.range(0)));
    std::vector<LabValue> copy(labs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < labs.size(); ++i)
            copy[i] = labs[i];
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(LabListToRgb)->Arg(100000);
BENCHMARK(LabToRgbOneByOne)->Arg(100000);
BENCHMARK(CopyBaseline)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
