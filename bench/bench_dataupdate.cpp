// The data update of a large supplier set from empty: 100,000 colours in ten
// colour tables and 20,000 price rows (100 products x 40 bases x 5 sizes),
// against copying the same bytes, and against its floor: the same price rows
// inserted by bare SQLite (same table and index, one transaction, one
// prepared statement) plus the archives' bytes written as they are. Each
// repetition is one run; the disk is settled before each, untimed.
#include "tessora/core/TessoraApp.h"

#include "platform/profile.h"

#include "RatioMain.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <vector>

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
                table << "T" << t << "-" << i << "\tColour " << i << "\t" << (2000 + i % 7000) << "\t"
                      << (i % 4000 - 2000) << "\t" << (i % 3000 - 1500) << "\r\n";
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

std::unique_ptr<CTessoraApp> MakeApp(const Install& inst)
{
    auto app = std::make_unique<CTessoraApp>();
    app->SetWorkDir(inst.work);
    app->m_strDatabaseDir = inst.work + "DATABASE/";
    app->m_strBinDir = inst.work + "BIN/";
    app->m_strUpdateDir = inst.work + "UPDATE/";
    app->m_strBasesFile = inst.work + "BIN/BASES.DAT";
    app->m_strLanguage = "En/";
    return app;
}

// Both measured runs start from the same state: what earlier steps left
// unwritten is on the disk first, so no run pays the syncs of another.
void SettleDisk(const Install& inst)
{
    const int fd = ::open(inst.work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// One install for every benchmark, so that product and floor work on the
// same files; the floor's archives are taken from one real update.
struct Shared {
    Install inst;
    std::map<std::string, std::string> archives; // name under BIN/ -> bytes
    std::string ddl, insert;
    bool ok = false;

    Shared()
    {
        inst.Clear();
        inst.Stage();
        {
            auto app = MakeApp(inst);
            if (!app->UpdateDatabases(FALSE))
                return;
            app->CloseDatabases();
            plat::ProfileFlushCache();
        }
        for (const auto& e : fs::recursive_directory_iterator(inst.work + "BIN")) {
            if (!e.is_regular_file())
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            archives[fs::relative(e.path(), inst.work + "BIN").string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ddl = "CREATE TABLE \"Prices\" (\"Code\" TEXT(64), \"Product\" TEXT(64), \"Base\" TEXT(64), "
              "\"Size\" LONG DEFAULT 0, \"Group\" LONG DEFAULT 0, \"System\" TEXT(64)";
        insert = "INSERT INTO Prices (Code, Base, Size, \"Group\"";
        std::string marks;
        for (int i = 1; i <= 12; ++i) {
            ddl += ", \"Price" + std::to_string(i) + "\" DOUBLE DEFAULT 0";
            insert += ", Price" + std::to_string(i);
            marks += ", ?";
        }
        ddl += "); CREATE INDEX PricesLookup ON Prices (\"Group\", Base, Code, Size);";
        insert += ") VALUES (?, ?, ?, ?" + marks + ")";
        ok = true;
    }
};

Shared& Data()
{
    static Shared s;
    return s;
}

// The data update, from staged supplier files to closed databases.
bool RunUpdate(Shared& d)
{
    auto app = MakeApp(d.inst);
    const bool ok = app->UpdateDatabases(FALSE);
    app->CloseDatabases();
    return ok;
}

void PrepareUpdate(Shared& d)
{
    d.inst.Clear();
    d.inst.Stage();
    plat::ProfileFlushCache();
    SettleDisk(d.inst);
}

// The floor: what the update cannot do with less. Each run inserts the
// price rows with bare SQLite and writes the archives' bytes, synced as the
// update syncs them.
bool RunFloor(Shared& d)
{
    const std::string floorDir = d.inst.work + "floor/";
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((floorDir + "Prices.db").c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, d.ddl.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, d.insert.c_str(), -1, &st, nullptr) == SQLITE_OK;
    char code[16], base[16];
    for (int p = 0; ok && p < 100; ++p)
        for (int b = 0; ok && b < 40; ++b)
            for (int sz : {1000, 2500, 5000, 10000, 15000}) {
                std::snprintf(code, sizeof code, "P%d", p);
                std::snprintf(base, sizeof base, "B%d", b);
                sqlite3_bind_text(st, 1, code, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, base, -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, 3, sz);
                sqlite3_bind_int64(st, 4, 1);
                sqlite3_bind_double(st, 5, sz / 100 + 0.5);
                sqlite3_bind_double(st, 6, sz / 120 + 0.25);
                for (int i = 7; i <= 16; ++i)
                    sqlite3_bind_double(st, i, 0);
                ok = ok && sqlite3_step(st) == SQLITE_DONE;
                sqlite3_reset(st);
            }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    for (const auto& [name, bytes] : d.archives) {
        const std::string path = floorDir + fs::path(name).filename().string() + "." + std::to_string(bytes.size());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && ok;
        std::fflush(f);
        ::fsync(::fileno(f));
        std::fclose(f);
    }
    return ok;
}

void PrepareFloor(Shared& d)
{
    const std::string floorDir = d.inst.work + "floor/";
    fs::remove_all(floorDir);
    fs::create_directories(floorDir);
    SettleDisk(d.inst);
}

// A benchmark of one run per repetition; its first run in the program is a
// warm-up, done and discarded alike for the update and the floor.
template <bool (*Run)(Shared&), void (*Prepare)(Shared&)> void Measure(benchmark::State& state)
{
    Shared& d = Data();
    if (!d.ok) {
        state.SkipWithError("update failed");
        return;
    }
    static bool warm = false;
    if (!warm) {
        Prepare(d);
        warm = Run(d);
    }
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(d);
        state.ResumeTiming();
        if (!Run(d))
            state.SkipWithError("run failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * d.inst.bytes));
}

void BM_DataUpdateFromEmpty(benchmark::State& state)
{
    Measure<RunUpdate, PrepareUpdate>(state);
    state.counters["input_MB"] = double(Data().inst.bytes) / 1e6;
}

void BM_Floor(benchmark::State& state)
{
    Measure<RunFloor, PrepareFloor>(state);
    state.counters["archive_files"] = double(Data().archives.size());
}

void BM_CopySameBytes(benchmark::State& state)
{
    Install& inst = Data().inst;
    for (auto _ : state) {
        fs::remove_all(inst.work + "copy");
        fs::copy(inst.work + "src", inst.work + "copy");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * inst.bytes));
}

} // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DataUpdateFromEmpty)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    // The repetitions of update and floor run shuffled together: both see
    // the same spells of load on a shared machine.
    const std::vector<tessora_bench::RatioPair> pairs = {{"BM_DataUpdateFromEmpty", "BM_Floor"},
                                                         {"BM_DataUpdateFromEmpty", "BM_CopySameBytes"}};
    return tessora_bench::RunWithRatios(argc, argv, pairs, {.interleave = true});
}
