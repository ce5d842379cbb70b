// Colour archive look-up and scan on an archive of 100,000 colours, each with
// a 31-point spectre. Baselines in the same run: reading one record at a
// known offset (the least a look-up can cost) and reading the whole file in
// large blocks (the least a scan can cost).
#include "tessora/core/ColorArchive.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kColors = 100000;

struct Fixture {
    std::string dir, bin;
    std::vector<std::string> codes;
    std::vector<DWORD> offsets;

    explicit Fixture(int colors = kColors)
    {
        std::string t = (fs::temp_directory_path() / "tessora-bench-XXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        dir = t + "/";
        bin = dir + "BIG.BIN";
        std::vector<double> v(31, 50.0);
        const std::vector<BYTE> spectre = MakeSpectreBlock(400, 10, v);
        std::vector<BYTE> head(ARCHIVE_HEADER_SIZE, 0);
        le::PutU32(head.data(), ARCHIVE_HEADER_SIZE);
        le::PutU32(head.data() + 4, DWORD(colors));
        std::FILE* f = std::fopen(bin.c_str(), "wb");
        std::fwrite(head.data(), 1, head.size(), f);
        DWORD offset = ARCHIVE_HEADER_SIZE;
        std::mt19937 rng(7);
        for (int i = 0; i < colors; ++i) {
            COLORREC r;
            // Codes in no particular order, as card numbers mixed over series.
            char code[32];
            std::snprintf(code, sizeof code, "C%u-%d", unsigned(rng() % 900000 + 100000), i);
            SetRecText(r.Code, code);
            char name[32];
            std::snprintf(name, sizeof name, "Colour %d", i);
            SetRecText(r.Name, name);
            r.Flags = COLORREC_FLAG_EXTRA;
            r.ExtraData = DWORD(spectre.size());
            BYTE buf[COLORREC_SIZE];
            ColorRecToBytes(r, buf);
            std::fwrite(buf, 1, sizeof buf, f);
            std::fwrite(spectre.data(), 1, spectre.size(), f);
            codes.emplace_back(code);
            offsets.push_back(offset);
            offset += COLORREC_SIZE + DWORD(spectre.size());
        }
        std::fclose(f);
        if (!ArchiveRebuildIndex(bin))
            std::abort();
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

// Looks up the fixture's codes in a random order, the same in every run.
void FindRandomCodes(benchmark::State& state, const Fixture& d, ARCHIVE* ar, std::vector<BYTE>* extra = nullptr)
{
    std::mt19937 rng(1);
    COLORREC r;
    for (auto _ : state) {
        const std::string& code = d.codes[rng() % d.codes.size()];
        benchmark::DoNotOptimize(ArchiveFind(ar, code.c_str(), &r, extra));
    }
}

void BM_ArchiveFindIndexed(benchmark::State& state)
{
    Fixture& d = Data();
    ARCHIVE* ar = ArchiveOpen(d.bin);
    if (!ar || !ar->hasIndex) {
        state.SkipWithError("no index");
        return;
    }
    FindRandomCodes(state, d, ar);
    ArchiveClose(ar);
}
BENCHMARK(BM_ArchiveFindIndexed);

// The same look-up over 1,000 and 10,000 colours: the cost grows with the
// logarithm of the size, not with the size.
void BM_ArchiveFindIndexedBySize(benchmark::State& state)
{
    static Fixture small(1000), medium(10000);
    Fixture& d = state.range(0) == 1000 ? small : medium;
    ARCHIVE* ar = ArchiveOpen(d.bin);
    FindRandomCodes(state, d, ar);
    ArchiveClose(ar);
}
BENCHMARK(BM_ArchiveFindIndexedBySize)->Arg(1000)->Arg(10000);

void BM_ArchiveFindWithExtra(benchmark::State& state)
{
    Fixture& d = Data();
    ARCHIVE* ar = ArchiveOpen(d.bin);
    std::vector<BYTE> extra;
    FindRandomCodes(state, d, ar, &extra);
    ArchiveClose(ar);
}
BENCHMARK(BM_ArchiveFindWithExtra);

// Baseline: one record read at an offset known beforehand.
void BM_BaselineReadAtOffset(benchmark::State& state)
{
    Fixture& d = Data();
    std::FILE* f = std::fopen(d.bin.c_str(), "rb");
    std::mt19937 rng(1);
    BYTE buf[COLORREC_SIZE];
    for (auto _ : state) {
        const DWORD off = d.offsets[rng() % d.offsets.size()];
        std::fseek(f, long(off), SEEK_SET);
        benchmark::DoNotOptimize(std::fread(buf, 1, sizeof buf, f));
    }
    std::fclose(f);
}
BENCHMARK(BM_BaselineReadAtOffset);

// Without the index a look-up reads records until the code: for scale only.
void BM_ArchiveFindScan(benchmark::State& state)
{
    Fixture& d = Data();
    ARCHIVE* ar = ArchiveOpen(d.bin);
    ar->hasIndex = false;
    FindRandomCodes(state, d, ar);
    ArchiveClose(ar);
}
BENCHMARK(BM_ArchiveFindScan)->Unit(benchmark::kMillisecond);

void BM_ArchiveFullScan(benchmark::State& state)
{
    Fixture& d = Data();
    ARCHIVE* ar = ArchiveOpen(d.bin);
    COLORREC r;
    for (auto _ : state) {
        ArchiveRewind(ar);
        int n = 0;
        while (ArchiveReadNext(ar, &r))
            ++n;
        if (n != kColors)
            state.SkipWithError("short scan");
    }
    ArchiveClose(ar);
    state.SetItemsProcessed(state.iterations() * kColors);
}
BENCHMARK(BM_ArchiveFullScan)->Unit(benchmark::kMillisecond);

void BM_ArchiveFullScanWithSpectra(benchmark::State& state)
{
    Fixture& d = Data();
    ARCHIVE* ar = ArchiveOpen(d.bin);
    COLORREC r;
    std::vector<BYTE> extra;
    for (auto _ : state) {
        ArchiveRewind(ar);
        while (ArchiveReadNext(ar, &r)) {
            extra.resize(r.ExtraData);
            ArchiveReadExtra(ar, extra.data(), r.ExtraData);
        }
    }
    ArchiveClose(ar);
    state.SetItemsProcessed(state.iterations() * kColors);
}
BENCHMARK(BM_ArchiveFullScanWithSpectra)->Unit(benchmark::kMillisecond);

// Baseline: the whole file read in 1 MB blocks.
void BM_BaselineReadFile(benchmark::State& state)
{
    Fixture& d = Data();
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(d.bin.c_str(), "rb");
        std::size_t total = 0, n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kColors);
}
BENCHMARK(BM_BaselineReadFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
