// Ranking an archive of 100,000 and of 1,000,000 colours, each with a
// 31-point spectre, against one measured sample: by colour difference and by
// spectral distance, as the formula list does (RankArchiveColors). Baseline
// in the same run: reading the same bytes in large blocks, the least any
// scan of the archive can cost.
#include "tessora/core/ColorRanking.h"
#include "tessora/core/Spectre.h"

#include "RatioMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes one archive of the given size to a temporary folder and keeps the sample it is ranked
// against. It owns both: the destructor frees the sample and deletes the folder.
struct Fixture {
    std::string dir, bin;
    SPECTRE* sample = nullptr;
    double lab[3] = {60, 10, 20};

    explicit Fixture(int colors)
    {
        std::string t = (fs::temp_directory_path() / "tessora-rank-XXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        dir = t + "/";
        bin = dir + "BIG.BIN";
        std::vector<BYTE> head(ARCHIVE_HEADER_SIZE, 0);
        // The header is zero except for its own size at offset 0 and the number of colours at
        // offset 4.
        le::PutU32(head.data(), ARCHIVE_HEADER_SIZE);
        le::PutU32(head.data() + 4, DWORD(colors));
        std::FILE* f = std::fopen(bin.c_str(), "wb");
        std::fwrite(head.data(), 1, head.size(), f);
        // The fixed seed gives the same archive on every run, so times and listed counts can be
        // compared.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<double> v(31);
        for (int i = 0; i < colors; ++i) {
            // Smooth reflectance curves of every kind, and their CIELAB
            // spread over the colour space, so a share falls within limits.
            const double base = 10 + 80 * u(rng), tilt = 40 * (u(rng) - 0.5), bump = 30 * (u(rng) - 0.5);
            const double centre = 31 * u(rng);
            // Tilt pivots on the middle point: base 50, tilt 10 and no bump run from 40 at k = 0
            // through 50 to 60 at k = 30. The clamp keeps extreme sums between 1 and 99.
            for (int k = 0; k < 31; ++k)
                v[size_t(k)] = std::clamp(
                    base + tilt * (k - 15) / 15.0 + bump * std::exp(-(k - centre) * (k - centre) / 20.0), 1.0, 99.0);
            const std::vector<BYTE> spectre = MakeSpectreBlock(400, 10, v);
            COLORREC r;
            char code[32];
            // Six digits are enough for the largest archive, whose last colour is C999999.
            std::snprintf(code, sizeof code, "C%06d", i);
            SetRecText(r.Code, code);
            r.Quality = 1;
            // Drawn apart from the curve above: L from 0 to 100, a and b from -60 to 60.
            r.Lab[0] = 100 * u(rng), r.Lab[1] = 120 * (u(rng) - 0.5), r.Lab[2] = 120 * (u(rng) - 0.5);
            r.Flags = COLORREC_FLAG_EXTRA;
            // The record announces the length of the spectre block written right behind it, so
            // this must equal the bytes that follow.
            r.ExtraData = DWORD(spectre.size());
            BYTE buf[COLORREC_SIZE];
            ColorRecToBytes(r, buf);
            std::fwrite(buf, 1, sizeof buf, f);
            std::fwrite(spectre.data(), 1, spectre.size(), f);
        }
        std::fclose(f);
        // A flat 45 percent curve on the same grid as the stored ones, 31 points from 400 nm by
        // 10.
        sample = SpectreFromBlock(MakeSpectreBlock(400, 10, std::vector<double>(31, 45.0)));
    }
    ~Fixture()
    {
        SpectreFree(&sample);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// One archive per size, made when first asked for.
Fixture& Data(int colors)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    // Indexing adds an empty pointer for a new size, which the test below then fills. The rankings
    // and the plain scan of one size thus share one file, kept until the program ends.
    auto& f = made[colors];
    if (!f)
        f = std::make_unique<Fixture>(colors);
    return *f;
}

void Rank(benchmark::State& state, int colorSort)
{
    const int colors = int(state.range(0));
    Fixture& d = Data(colors);
    RankOptions o;
    o.colorSort = colorSort;
    // The limits decide how many colours get listed. If the difference were a plain distance, a
    // sphere of radius 30 around the sample's Lab would hold about 8 percent of the 100 by 120 by
    // 120 box.
    o.limitE = 30.0;
    o.limitS = 10.0;
    std::vector<COLORLISTENTRY> out;
    for (auto _ : state) {
        if (!RankArchiveColors(d.bin, d.sample, d.lab, o, out))
            state.SkipWithError("archive");
        benchmark::DoNotOptimize(out.data());
    }
    // After the loop out still holds the last ranking, so the counter shows how many colours
    // passed the limits.
    state.counters["listed"] = double(out.size());
    state.SetItemsProcessed(state.iterations() * colors);
}

void BM_RankByColorDifference(benchmark::State& state)
{
    // The two rankings differ only in this sort argument, 0 here and 1 for the spectral distance.
    Rank(state, 0);
}
BENCHMARK(BM_RankByColorDifference)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);

void BM_RankBySpectralDistance(benchmark::State& state)
{
    Rank(state, 1);
}
BENCHMARK(BM_RankBySpectralDistance)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);

// Baseline: the same file read in blocks of 1 MiB.
void BM_PlainScan(benchmark::State& state)
{
    const int colors = int(state.range(0));
    Fixture& d = Data(colors);
    // Allocated once outside the loop, so the baseline measures reading and not memory allocation.
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        // Opening and closing stay inside the measured time, as RankArchiveColors too is given
        // only the path.
        std::FILE* f = std::fopen(d.bin.c_str(), "rb");
        size_t total = 0, n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    // Counted in colours although it reads plain bytes, so its rate stands beside those of the
    // rankings.
    state.SetItemsProcessed(state.iterations() * colors);
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->Arg(100000)->Arg(1000000);

} // namespace

int main(int argc, char** argv)
{
    // Each name must match a registered benchmark with its argument, and a ranking is paired with
    // the scan of the same size.
    return tessora_bench::RunWithRatios(argc, argv,
                                        {{"BM_RankByColorDifference/100000", "BM_PlainScan/100000"},
                                         {"BM_RankBySpectralDistance/100000", "BM_PlainScan/100000"},
                                         {"BM_RankByColorDifference/1000000", "BM_PlainScan/1000000"},
                                         {"BM_RankBySpectralDistance/1000000", "BM_PlainScan/1000000"}},
                                        {.interleave = true});
}
