// The data update of a large supplier set from empty: 100,000 colours in ten
// colour tables and 20,000 price rows (100 products x 40 bases x 5 sizes),
// against copying the same bytes.
#include "tessora/core/TessoraApp.h"

#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Install {
    std::string work;
    std::uintmax_t bytes = 0;
    Install()
    {
        std::string t = (fs::temp_directory_path() / "tessora-bench-XXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        work = t + "/";
        for (const char* d : {"DATABASE/En", "BIN", "UPDATE/COLORS", "UPDATE/IMPORT", "UPDATE/FORMULAS", "src"})
            fs::create_directories(work + d);
        std::ofstream prod(work + "src/PROD.DAT", std::ios::binary);
        prod << "COD\tCOD_VC\tDESCR\tFLAGS\tCONFEZIONI\t\t\t\t\tfiller\t\t\t\t\tFORMULAZIONE\t\t\t\t\tGRUPPO\t"
                "UM_DESCR\tUM\tFRAZIONE\tFILE\tPOSIZ_COLORANTI\tCOL_PERC\tCATEGORIA\tMARCHIO\r\n";
        for (int p = 0; p < 100; ++p)
            prod << "P" << p << "\tV" << p << "\tProduct " << p
                 << "\t\t1\t2.5\t5\t10\t15\t\t\t\t\t\t\t\t\t\t\t1\tL\t1\t100\t\t\t0\tInterior\tTSR\r\n";
        std::ofstream col(work + "src/COLBASE.DAT", std::ios::binary);
        col << "COD\tDESCR\tL\tA\tB\tFLAGS\tDENS\tGRUPPO\tTESTO\r\n";
        for (int c = 0; c < 16; ++c)
            col << "C" << c << "\tColorant " << c << "\t5000\t100\t100\t\t1500\t1\t\r\n";
        std::ofstream prices(work + "src/PRICES.DAT", std::ios::binary);
        prices << "Retail\tTrade\r\n";
        for (int p = 0; p < 100; ++p)
            for (int b = 0; b < 40; ++b)
                for (int s : {1000, 2500, 5000, 10000, 15000})
                    prices << "P" << p << "\tB" << b << "\t" << s << "\t1\t" << (s / 100) << ".50\t" << (s / 120)
                           << ".25\r\n";
        for (int t = 0; t < 10; ++t) {
            std::ofstream table(work + "src/T" + std::to_string(t) + ".TXT", std::ios::binary);
            table << "VERSION=1\r\nDATA=CIELAB1976\r\nSTART\r\n";
            for (int i = 0; i < 10000; ++i)
                table << "T" << t << "-" << i << "\tColour " << i << "\t" << (2000 + i % 7000) << "\t" << (i % 4000 - 2000)
                      << "\t" << (i % 3000 - 1500) << "\r\n";
            table << "END\r\n";
        }
        for (const auto& e : fs::directory_iterator(work + "src"))
            bytes += fs::file_size(e.path());
    }
    ~Install() { fs::remove_all(work); }
    void Stage()
    {
        fs::copy_file(work + "src/PROD.DAT", work + "DATABASE/PROD.DAT", fs::copy_options::overwrite_existing);
        fs::copy_file(work + "src/COLBASE.DAT", work + "DATABASE/En/COLBASE.DAT", fs::copy_options::overwrite_existing);
        fs::copy_file(work + "src/PRICES.DAT", work + "DATABASE/PRICES.DAT", fs::copy_options::overwrite_existing);
        for (int t = 0; t < 10; ++t)
            fs::copy_file(work + "src/T" + std::to_string(t) + ".TXT",
                          work + "UPDATE/COLORS/T" + std::to_string(t) + ".TXT", fs::copy_options::overwrite_existing);
    }
    void Clear()
    {
        fs::remove_all(work + "BIN");
        fs::create_directories(work + "BIN");
        fs::remove(work + "DATABASE/Prices.mdb");
        fs::remove_all(work + "DATABASE/CUSTOM");
    }
};

void BM_DataUpdateFromEmpty(benchmark::State& state)
{
    Install inst;
    for (auto _ : state) {
        state.PauseTiming();
        inst.Clear();
        inst.Stage();
        auto app = std::make_unique<CTessoraApp>();
        app->SetWorkDir(inst.work);
        app->m_strDatabaseDir = inst.work + "DATABASE/";
        app->m_strBinDir = inst.work + "BIN/";
        app->m_strUpdateDir = inst.work + "UPDATE/";
        app->m_strBasesFile = inst.work + "BIN/BASES.DAT";
        app->m_strLanguage = "En/";
        state.ResumeTiming();
        if (!app->UpdateDatabases(FALSE))
            state.SkipWithError("update failed");
        state.PauseTiming();
        app->CloseDatabases();
        app.reset();
        plat::ProfileFlushCache();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * inst.bytes));
    state.counters["input_MB"] = double(inst.bytes) / 1e6;
}

void BM_CopySameBytes(benchmark::State& state)
{
    Install inst;
    for (auto _ : state) {
        fs::remove_all(inst.work + "copy");
        fs::copy(inst.work + "src", inst.work + "copy");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * inst.bytes));
}

} // namespace

BENCHMARK(BM_DataUpdateFromEmpty)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
