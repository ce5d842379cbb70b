// links: matchcalc_jobs
// Whole calculator jobs, in process, on a copy of the demo calculator
// folder: a first match over the demo product's 16 colorants, one over 29
// (the demo colour file with 13 more colorants, weaker copies of the
// tinting ones), and a batch correction. One job per iteration; run from
// the source tree or with TESSORA_SOURCE_DIR set.
#include "matchcalc/tools/DemoJobs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

using namespace demojobs;

namespace {

// Taken once, before any job moves the current folder.
const fs::path& Source()
{
    static const fs::path source = [] {
        const char* src = std::getenv("TESSORA_SOURCE_DIR");
        // A relative TESSORA_SOURCE_DIR has to become absolute here: once a job has moved the
        // current folder, the same relative path would point somewhere else.
        return fs::absolute(src ? fs::path(src) : fs::current_path());
    }();
    return source;
}
// Initialising this constant at start-up calls Source() before the benchmarks run, so the fallback
// is the folder the program was launched from.
const bool sourceTaken = !Source().empty();

std::vector<double> Standard()
{
    // The 16 and 29 colorant jobs both match this same card entry, so their times differ through
    // the product and not through the target.
    return ReadCard(Source() / "data/demo/BIN/COLORS/TRENDS.BIN").at(30).Refl;
}

fs::path Folder(const char* name)
{
    // The process id keeps two runs at the same time apart. The path depends only on the name and
    // the id, so the clean-up can call Folder() again and get the folder the setup used.
    return fs::temp_directory_path() / (std::string("bench_matchcalc_") + name + "_" + std::to_string(::getpid()));
}

// The demo folder with product 0 given 29 colorants.
void WidenProduct()
{
    PaintStatus::SetRunFolders("DATI", "COLORFILE");
    PaintProdotti db;
    sProdotto p;
    if (!db.OpenGruppi() || !db.GetGruppi(&p, 0, 0))
        return;
    PaintColorFile cf;
    if (!cf.OpenColorFile(p.ColorFile))
        return;
    const std::string path = cf.Path();
    std::vector<TSKes> copies;
    // Copies are gathered before p changes, so the loop walks the original list only. Reaching 29
    // from 16 takes 13 colorants whose kind is not 1.
    for (int k = 0; k < p.NumColorants && copies.size() < 13; ++k) {
        TSKes t;
        if (cf.GetColorant(&t, p.Colorant[size_t(k)]) && t.ColorantKind != 1)
            copies.push_back(t);
    }
    // New numbers follow the stored ones: with N colorants in the file, the copies get N+1, N+2
    // and so on. The count has to be read before the file is closed.
    std::int32_t next = cf.NumberOfColorant() + 1;
    cf.CloseColorFile();
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (TSKes& t : copies) {
        t.ColorantNumber = std::int16_t(next);
        t.ColorantName = "W" + t.ColorantName;
        for (auto& row : t.K)
            for (double& v : row)
                v *= 0.8;
        mc::Bytes b = t.Encode();
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        // The record written above and the product's list must carry the same number, so next
        // moves on only after both have used it.
        p.Colorant[size_t(p.NumColorants)] = std::int16_t(next++);
        p.ColorantRestriction[size_t(p.NumColorants)] = 0;
        p.NumColorants++;
    }
    // Closing flushes the appended colorants to disk before the product that refers to them is
    // stored.
    out.close();
    db.PutGruppi(&p, 0, 0);
    db.CloseGruppi();
}

void FirstMatchJob(benchmark::State& state, bool wide)
{
    const fs::path old = fs::current_path();
    UseDemoFolder(Source() / "data/demo/MCALC", Folder(wide ? "29" : "16"));
    if (wide)
        WidenProduct();
    WriteFirstMatchJob(Standard(), 0, 0, 1);
    // Declared outside the loop because forms ends with each iteration; the counter reports the
    // last run's figure.
    size_t candidates = 0;
    for (auto _ : state) {
        DirectForms forms;
        if (RunJob(forms) != 0)
            state.SkipWithError("no formula");
        candidates = forms.Candidates;
    }
    // The file name is relative, so this must come before the current folder is restored. The
    // first 13 characters are skipped to reach the number.
    state.counters["combinations"] = double(mc::ParseLong(ReadText("TOTPERM.DAT").substr(13)));
    state.counters["candidates"] = double(candidates);
    fs::current_path(old);
    fs::remove_all(Folder(wide ? "29" : "16"));
}

void BM_FirstMatch16(benchmark::State& state)
{
    FirstMatchJob(state, false);
}

void BM_FirstMatch29(benchmark::State& state)
{
    FirstMatchJob(state, true);
}

void BM_BatchCorrection(benchmark::State& state)
{
    const fs::path old = fs::current_path();
    UseDemoFolder(Source() / "data/demo/MCALC", Folder("corr"));
    const std::vector<double> standard = Standard();
    WriteFirstMatchJob(standard, 0, 0, 1);
    DirectForms first;
    RunJob(first);
    FormulaFile f = ReadFormula();
    Kit kit;
    if (!f.Ok || !kit.Load(0, 0)) {
        state.SkipWithError("no first match");
        return;
    }
    std::vector<double> units, idx;
    std::map<std::string, double> volumes;
    for (size_t j = 0; j < f.Lines.size(); ++j) {
        // The first line loses 30 percent and is rounded down to whole units, so 101 becomes 70;
        // this gives the correction a real gap to close. Other lines are only rounded down.
        const double u = std::floor(f.Lines[j].second[0] * (j == 0 ? 0.7 : 1.0));
        units.push_back(u);
        idx.push_back(kit.ActColIndex(f.Lines[j].first));
        // Adding, not assigning, lets a colorant that appears on several lines keep its whole
        // volume. With OunceSize 30 and UnitSteps 48, 96 units add 60.
        volumes[f.Lines[j].first] += u * kit.OunceSize / kit.UnitSteps;
    }
    const int base = f.Base;
    const std::vector<double> batch =
        kit.Mix(kit.Product.WhiteBaseColorant[size_t(base)], kit.Product.WhiteBaseCan[size_t(base)][1].Nominal, volumes);
    WriteText("GETINFO.DAT", "GETINFO=3\r\n");
    WriteText("BATCH.DAT", ListLine("BATCH", batch));
    WriteText("TIPOCALC.DAT", "TIPOCALCOLO=1\r\n");
    WriteText("ACTBASE.DAT", "BASE=" + std::to_string(base) + "\r\nLIMITI_LATTA=1\r\n");
    WriteText("ACTCOL.DAT", ListLine("ACTCOL", idx, "%.0f,"));
    WriteText("ACTQUANT.DAT", ListLine("ACTQUANT", units, "%.0f,"));
    // The input files are written once above, so each iteration solves the same correction.
    // Reading the formula back is part of the measured time.
    for (auto _ : state) {
        DirectForms forms;
        RunJob(forms);
        if (!ReadFormula().Ok)
            state.SkipWithError("no correction");
    }
    state.counters["components"] = double(f.Lines.size() + 1);
    fs::current_path(old);
    fs::remove_all(Folder("corr"));
}

} // namespace

BENCHMARK(BM_FirstMatch16)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// A fixed count replaces the minimum time because combinations grow steeply: four out of 16
// colorants give 1,820 sets, four out of 29 give 23,751.
BENCHMARK(BM_FirstMatch29)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BatchCorrection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
