// Taking in measurements at 1,000 to 8,000 rows: the rows of a MEASURE.DAT
// parsed, checked and saved as the data update takes them in (each looked
// for first, so that a row taken in twice is stored once), and the rows of
// another Measure.mdb merged into ours, each against its floor: bare SQLite
// inserting the same rows into the same table (one prepared statement, one
// transaction). Each repetition starts from an empty Measure.mdb, made
// untimed. Flat ratios over the sizes say a saved row costs the same
// whatever the table holds.
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DatabaseFiles.h"
#include "tessora/core/Measure.h"

#include "RatioMain.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The merge sources and the ratio names in main come from this list, while the BENCHMARK lines
// repeat the sizes by hand, so both must change together. No size may exceed the 8000 rows Shared
// makes.
constexpr int kSizes[] = {1000, 2000, 4000, 8000};

// Row i: a measurement of 400-700 nm by 10, its date, a CIELAB.
struct Row {
    // The same measurement is held twice: as the text Import parses, and below as the separate
    // values Floor binds.
    std::string line;
    double lab[3];
    std::string desc, date;
    std::vector<double> values;
};

// Holds what the three benchmarks share: the temporary folder, the empty database and the rows.
// The constructor must finish the rows before it makes the merge sources, because Floor reads them
// from here. The destructor removes the folder with everything in it.
struct Shared {
    std::string dir;
    std::string empty; // a new Measure.mdb, copied before each run
    std::vector<Row> rows;
    Shared()
    {
        // mkdtemp writes the final name over the X characters in place, so it needs the string's
        // own writable buffer.
        std::string t = (fs::temp_directory_path() / "tessora-bench-measures-XXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        dir = t + "/";
        empty = dir + "Empty.mdb";
        CreateDatabaseOfKind(DbKind::Measure, empty);
        char text[64];
        for (int i = 0; i < 8000; ++i) {
            Row r;
            r.desc = "Colour " + std::to_string(i);
            // Row 30 gets month 07, day 03 and time 06:01:30. Days stop at 28, so the date exists
            // in every month.
            std::snprintf(text, sizeof text, "2026-%02d-%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24,
                          (i / 24) % 60, i % 60);
            r.date = text;
            r.lab[0] = 20 + (i % 700) / 10.0;
            r.lab[1] = -30 + (i % 600) / 10.0;
            r.lab[2] = -40 + (i % 800) / 10.0;
            // Fields are separated by tabs, the 31 reflectances at the end by semicolons. The
            // leading number counts from 1, while the description counts from 0.
            r.line = std::to_string(i + 1) + "\t0\t" + r.date + "\t" + r.desc;
            for (double v : r.lab) {
                std::snprintf(text, sizeof text, "\t%.2f", v);
                r.line += text;
            }
            r.line += "\t400\t700\t10\t";
            for (int k = 0; k < 31; ++k) {
                // Values run from 5.00 to 94.99 in steps of a hundredth; row 1 at k = 2 gives
                // 5.33. Two decimals in the text therefore lose nothing against the number the
                // floor binds.
                const double v = 5 + ((i * 7 + k * 13) % 9000) / 100.0;
                r.values.push_back(v);
                std::snprintf(text, sizeof text, "%s%.2f", k ? ";" : "", v);
                r.line += text;
            }
            rows.push_back(std::move(r));
        }
        // The merge's sources, one a size.
        for (int n : kSizes) {
            const std::string source = dir + "Source" + std::to_string(n) + ".mdb";
            fs::copy_file(empty, source);
            // Floor also serves to fill the sources, so SourceN.mdb holds exactly the first N
            // rows, the same ones Import takes in for that size.
            if (!Floor(source, n))
                std::abort();
        }
    }
    ~Shared()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Fresh() const
    {
        const std::string path = dir + "Measure.mdb";
        std::error_code ec;
        // The old database must go first, since copy_file without options refuses to overwrite. On
        // the first call there is nothing to remove, and the error code absorbs that.
        fs::remove(path, ec);
        fs::copy_file(empty, path);
        return path;
    }
    // Bare SQLite: the first n rows in one transaction.
    bool Floor(const std::string& path, int n) const
    {
        sqlite3* db = nullptr;
        // Each later step runs only while ok holds. After a failure COMMIT is skipped, and closing
        // the connection rolls the transaction back.
        bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        // Desc is an SQL keyword, so the column name has to be quoted.
        std::string sql = "INSERT INTO Measures (Type, \"Date\", \"Desc\", LabL, Laba, Labb, nmFrom, nmTo, nmStep";
        std::string marks = "?, ?, ?, ?, ?, ?, ?, ?, ?";
        // Adds nm400 to nm700, 31 columns with one mark each; with the nine fixed ones the
        // statement has 40 parameters.
        for (int nm = 400; nm <= 700; nm += 10) {
            sql += ", nm" + std::to_string(nm);
            marks += ", ?";
        }
        sql += ") VALUES (" + marks + ")";
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
        for (int i = 0; ok && i < n; ++i) {
            const Row& r = rows[size_t(i)];
            sqlite3_bind_int64(st, 1, 0);
            // SQLITE_STATIC makes SQLite use the string without copying it. That holds here
            // because rows is not changed while the statement runs.
            sqlite3_bind_text(st, 2, r.date.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, r.desc.c_str(), -1, SQLITE_STATIC);
            for (int k = 0; k < 3; ++k)
                sqlite3_bind_double(st, 4 + k, r.lab[k]);
            sqlite3_bind_int64(st, 7, 400);
            sqlite3_bind_int64(st, 8, 700);
            sqlite3_bind_int64(st, 9, 10);
            // Parameters count from 1, so the reflectances take 10 (400 nm) to 40 (700 nm), right
            // after nmStep at 9.
            for (int k = 0; k < 31; ++k)
                sqlite3_bind_double(st, 10 + k, r.values[size_t(k)]);
            ok = sqlite3_step(st) == SQLITE_DONE;
            // A stepped statement must be reset before it can be bound and run again for the next
            // row.
            sqlite3_reset(st);
        }
        // The statement has to be finalized before the close, which would otherwise fail as busy.
        // Finalizing a null statement does nothing.
        sqlite3_finalize(st);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }
};

Shared& Data()
{
    // Built on the first call, which Run makes while timing is paused, so making the rows and
    // sources is not measured.
    static Shared shared;
    return shared;
}

// The data update's take-in of MEASURE.DAT, row by row.
bool Import(const std::string& path, int n)
{
    CDaoDatabaseEx db;
    db.m_strPath = path;
    if (!db.Open())
        return false;
    // One transaction spans the rows, as in Floor; a commit per row would make disk syncs dominate
    // the time.
    db.BeginTrans();
    CMeasure m;
    CMeasureSaver saver(db);
    for (int i = 0; i < n; ++i) {
        const std::string& line = Data().rows[size_t(i)].line;
        // The text is checked before it is parsed, and the parsed measurement is then clipped to
        // the table's columns. One refused row fails the whole run, as the rows are meant to be
        // well formed.
        if (!CMeasure::SpectreTextFault(line).empty() || !m.ParseText(line, TRUE) || !m.ClipToColumns())
            return false;
        m.Type = 0;
        saver.Save(m);
    }
    db.CommitTrans();
    // Counting the table shows that no row was dropped or taken for a duplicate. Merge makes the
    // same check, and in both it falls inside the measured time.
    const bool all = db.QueryValue("SELECT count(*) FROM Measures").m_l == n;
    db.Close();
    return all;
}

bool Merge(const std::string& path, int n)
{
    dao::CDaoDatabase db;
    db.Open(path);
    std::string why;
    const bool ok = MergeDatabaseFile(DbKind::Measure, Data().dir + "Source" + std::to_string(n) + ".mdb", db, why);
    const bool all = db.QueryValue("SELECT count(*) FROM Measures").m_l == n;
    db.Close();
    return ok && all;
}

template <int Kind> void Run(benchmark::State& state)
{
    // Kind picks the work: 0 imports the text, 1 merges a source file, and 2 is the bare SQLite
    // floor. The three share this loop, so they start from the same empty database.
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = Data().Fresh();
        state.ResumeTiming();
        const bool ok = Kind == 0 ? Import(path, n) : Kind == 1 ? Merge(path, n) : Data().Floor(path, n);
        if (!ok)
            state.SkipWithError("the rows were not all stored");
    }
    // Counting rows as items gives a rate per row that can be compared between sizes.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_MeasureImport(benchmark::State& state)
{
    Run<0>(state);
}
void BM_MeasureMerge(benchmark::State& state)
{
    Run<1>(state);
}
void BM_MeasureFloor(benchmark::State& state)
{
    Run<2>(state);
}

} // namespace

BENCHMARK(BM_MeasureImport)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureMerge)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureFloor)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // This list must be complete before pointers are taken from it below, since a growing vector
    // moves its strings and would leave earlier c_str() results dangling.
    std::vector<std::string> names;
    for (int n : kSizes)
        for (const char* what : {"BM_MeasureImport/", "BM_MeasureMerge/", "BM_MeasureFloor/"})
            names.push_back(what + std::to_string(n));
    std::vector<tessora_bench::RatioPair> pairs;
    // Names come in threes per size: import, merge, floor. The first two are each paired with the
    // third, so four sizes give eight ratios.
    for (size_t i = 0; i < names.size(); i += 3) {
        pairs.push_back({names[i].c_str(), names[i + 2].c_str()});
        pairs.push_back({names[i + 1].c_str(), names[i + 2].c_str()});
    }
    return tessora_bench::RunWithRatios(argc, argv, pairs, {.interleave = true});
}
