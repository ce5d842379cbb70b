// Taking in an update package of 65,000 files (16,000 beside it, to see the
// cost grow with the count): reading the names of its archive, unpacking it
// under the watch for archives that unpack more than they declare, and
// copying its unpacked folder into a program folder, where each name is
// looked up among those already there without regard to case, with "Copy
// only newer files" off and on.
#include "tessora/core/UpdateArchive.h"
#include "tessora/core/ZipNames.h"

#include "platform/process.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Package {
    std::string dir;
    explicit Package(int files)
    {
        std::string t = (fs::temp_directory_path() / "tessora-bench-XXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        dir = t + "/";
        fs::create_directories(dir + "pkg/BACKS");
        for (int i = 0; i < files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "P%06d.HTM", i);
            std::ofstream(dir + "pkg/BACKS/" + name) << "<html>" << i << "</html>\n";
        }
    }
    ~Package()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    bool Zip() const
    {
        plat::Process zip;
        if (!zip.Start("/usr/bin/zip", {"-q", "-r", "-0", dir + "TESSORA.ZIP", "."}, dir + "pkg"))
            return false;
        zip.Wait(-1);
        return zip.ExitCode() == 0;
    }
};

// Second argument: 0 copies everything, 1 only newer files into an empty
// folder (the dialog's default), 2 only newer files over the same package
// taken in before (each file compared with the one there).
void BM_CopyPackageFolder(benchmark::State& state)
{
    const int files = int(state.range(0));
    const int mode = int(state.range(1));
    Package pkg(files);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(pkg.dir + "out");
        fs::create_directories(pkg.dir + "out/BACKS");
        if (mode == 2)
            CopyTree(pkg.dir + "pkg/BACKS", pkg.dir + "out/BACKS", "*.*", true, false);
        state.ResumeTiming();
        const int copied = CopyTree(pkg.dir + "pkg/BACKS", pkg.dir + "out/BACKS", "*.*", true, mode != 0);
        if (copied != (mode == 2 ? 0 : files))
            state.SkipWithError("not every file was copied, or one was copied again");
    }
    state.counters["files"] = files;
}

void BM_ReadPackageNames(benchmark::State& state)
{
    const int files = int(state.range(0));
    Package pkg(files);
    if (!pkg.Zip()) {
        state.SkipWithError("zip failed");
        return;
    }
    for (auto _ : state) {
        std::vector<ZipEntryName> names;
        std::string why;
        if (!ReadZipEntryNames(pkg.dir + "TESSORA.ZIP", names, why))
            state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["files"] = files;
}

void BM_UnzipPackage(benchmark::State& state)
{
    const int files = int(state.range(0));
    Package pkg(files);
    if (!pkg.Zip()) {
        state.SkipWithError("zip failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(pkg.dir + "out");
        fs::create_directories(pkg.dir + "out");
        state.ResumeTiming();
        std::string why;
        if (!UnzipArchive(pkg.dir + "TESSORA.ZIP", pkg.dir + "out/", &why, std::uint64_t(1) << 30))
            state.SkipWithError(why.c_str());
    }
    state.counters["files"] = files;
}

} // namespace

BENCHMARK(BM_CopyPackageFolder)
    ->ArgsProduct({{16000, 65000}, {0, 1, 2}})
    ->ArgNames({"files", "onlyNewer"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadPackageNames)->Arg(65000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipPackage)->Arg(16000)->Arg(65000)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
