// SpectreDistance as the formula list ranks a card: one measured spectre
// against 100,000 stored ones, on the same 10 nm grid and on a 20 nm grid
// (resampled per colour). Beside them a plain pass over the same values (sum
// of squared differences) measured in the same run, so the figure reads as a
// ratio.
#include "tessora/core/Spectre.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kColors = 100000;

struct Card {
    std::vector<SPECTRE*> spectres;
    explicit Card(int step)
    {
        std::mt19937 rng{static_cast<unsigned>(step)};
        std::uniform_real_distribution<double> d(5.0, 90.0);
        spectres.resize(kColors);
        for (SPECTRE*& s : spectres) {
            SpectreAlloc(&s, 400, 700, step);
            for (long long i = 0; i < SpectreCount(s); ++i)
                SpectreValues(s)[i] = d(rng);
        }
    }
    ~Card()
    {
        for (SPECTRE*& s : spectres)
            SpectreFree(&s);
    }
};

SPECTRE* Measured()
{
    static SPECTRE* s = [] {
        SPECTRE* p = nullptr;
        SpectreAlloc(&p, 400, 700, 10);
        for (int i = 0; i < 31; ++i)
            SpectreValues(p)[i] = 30 + 20 * std::sin(i / 5.0);
        return p;
    }();
    return s;
}

void Rank(benchmark::State& state, int step)
{
    const Card card(step);
    const SPECTRE* a = Measured();
    for (auto _ : state) {
        double best = 1e300;
        for (const SPECTRE* b : card.spectres)
            best = std::min(best, SpectreDistance(a, b));
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kColors);
}

void PlainPass(benchmark::State& state, int step)
{
    const Card card(step);
    const double* a = SpectreValues(Measured());
    for (auto _ : state) {
        double best = 1e300;
        for (const SPECTRE* b : card.spectres) {
            const double* v = SpectreValues(b);
            const long long n = SpectreCount(b);
            double sum = 0;
            for (long long i = 0; i < n; ++i) {
                const double d = a[i * step / 10] - v[i];
                sum += d * d;
            }
            best = std::min(best, sum);
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kColors);
}

} // namespace

BENCHMARK_CAPTURE(Rank, same_grid_10nm, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainPass, same_grid_10nm, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rank, grid_20nm, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainPass, grid_20nm, 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
