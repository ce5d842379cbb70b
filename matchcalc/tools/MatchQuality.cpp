// Quality of the first match and of the batch correction on the demo data.
//
//   matchcalc_quality [source folder] [stride] [batches] [readings] [first reading]
//
// Every stride-th colour of the demo colour cards (default 1: all of them)
// and `readings` curves of the demo instrument (default 200) are matched as
// first-match jobs on the demo product INTMATT (can 1); the colour of the
// resulting can is computed from its contents independently of the matching
// code and compared with the standard (CIELAB, first illuminant). Then
// `batches` matched colours (default 20) are made into batches missing 30 %
// of their largest colorant and corrected; the corrected can is compared the
// same way.
#include "matchcalc/tools/DemoJobs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace demojobs;

namespace {

// Gathers the colour differences of one series and prints their summary. Jobs without a formula
// are counted in failed and have no entry in de, so they lower the shares but do not touch the
// median or the worst value.
struct Figures {
    std::vector<double> de;
    int failed = 0;
    void Print(const char* what) const
    {
        std::vector<double> v = de;
        std::sort(v.begin(), v.end());
        // Failures belong to the total: with 8 values of which 6 are within 0.5, and 2 failures,
        // the share is 6 of 10, 60 %.
        const size_t n = v.size() + size_t(failed);
        auto share = [&](double lim) {
            return n ? 100.0 * double(std::count_if(v.begin(), v.end(), [&](double x) { return x <= lim; })) /
                           double(n)
                     : 0.0;
        };
        // For an even number of values the median is the upper of the two middle ones, as v[4 / 2]
        // is the third of four.
        std::printf("%s: %zu colours, %d without formula; within dE 0.5: %.1f %%, within 1.0: %.1f %%; "
                    "median %.3f, worst %.3f\n",
                    what, n, failed, share(0.5), share(1.0), v.empty() ? 0.0 : v[v.size() / 2],
                    v.empty() ? 0.0 : v.back());
    }
};

constexpr int kGroup = 0, kProduct = 0, kCan = 1;

} // namespace

// Returns 2 when the demo folder is missing or its product cannot be loaded, otherwise 0, however
// good or bad the figures are.
int main(int argc, char** argv)
{
    // Made absolute before UseDemoFolder changes the current folder; a relative path would no
    // longer lead to the cards, nor back at the end.
    const fs::path src = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::current_path());
    // atoi gives 0 for text that is no number; at least 1 keeps the card loop below advancing.
    const int stride = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const int batches = argc > 3 ? std::atoi(argv[3]) : 20;
    const int readings = argc > 4 ? std::max(0, std::atoi(argv[4])) : 200;
    const int firstReading = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
    const fs::path demo = src / "data/demo/MCALC";
    if (!fs::exists(demo)) {
        std::fprintf(stderr, "no demo folder at %s\n", demo.c_str());
        return 2;
    }
    // The process number keeps runs at the same time apart, since UseDemoFolder empties the folder
    // it is given.
    const fs::path work = fs::temp_directory_path() / ("matchcalc_quality_" + std::to_string(::getpid()));
    UseDemoFolder(demo, work);

    std::vector<CardColor> cards;
    for (const char* card : {"CLASSIC", "TRENDS", "HERITAGE"}) {
        auto c = ReadCard(src / "data/demo/BIN/COLORS" / (std::string(card) + ".BIN"));
        for (size_t i = 0; i < c.size(); i += size_t(stride))
            cards.push_back(c[i]);
    }
    struct Matched {
        std::vector<double> refl;
        FormulaFile formula;
    };
    // Filled by every matchAll call and read by the batch part, which therefore has to come last.
    std::vector<Matched> matched;
    std::unique_ptr<Kit> kit;
    // Runs each colour as a job through the files in the current folder, then judges the formula
    // twice: by the dE the matcher wrote and by the colour computed from the can's contents.
    auto matchAll = [&](const char* title, const std::vector<CardColor>& colors) {
        Figures engine, independent;
        std::map<int, int> codes;
        auto t0 = std::chrono::steady_clock::now();
        for (const CardColor& c : colors) {
            WriteFirstMatchJob(c.Refl, kGroup, kProduct, kCan);
            DirectForms forms;
            const int code = RunJob(forms);
            if (!kit) {
                kit = std::make_unique<Kit>();
                if (!kit->Load(kGroup, kProduct)) {
                    std::fprintf(stderr, "demo data unreadable\n");
                    std::exit(2);
                }
            }
            FormulaFile f = ReadFormula();
            // Both series count the failure, so their shares refer to the same number of colours.
            // The code can be 0 here, when the job reported no error but the formula names no
            // base.
            if (code != 0 || !f.Ok) {
                engine.failed++;
                independent.failed++;
                codes[code]++;
                std::printf("%s: code %d\n", c.Code.c_str(), code);
                continue;
            }
            engine.de.push_back(f.DeltaE);
            std::map<std::string, double> volumes;
            // Formula amounts are in steps of an ounce: 48 units at 31.24 an ounce and 192 steps
            // make a volume of 7.81. Lines with the same colorant add up.
            for (const auto& [name, v] : f.Lines)
                volumes[name] += v[0] * kit->OunceSize / kit->UnitSteps;
            const double de = kit->DeltaE(c.Refl, kit->MixInCan(f.Base, kCan, volumes));
            independent.de.push_back(de);
            if (de > 1.0)
                std::printf("%s: dE %.2f (engine %.2f), base %d\n", c.Code.c_str(), de, f.DeltaE, f.Base);
            // A formula of the base alone has no colorant to leave out, so it cannot become a
            // batch.
            if (!f.Lines.empty())
                matched.push_back({c.Refl, f});
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const size_t runs = colors.size();
        std::printf("First match of %s, %zu jobs in %.1f s (%.2f s a job)\n", title, runs, seconds,
                    runs ? seconds / double(runs) : 0.0);
        engine.Print("  dE the matcher reports");
        independent.Print("  dE of the can's contents");
        for (const auto& [code, n] : codes)
            std::printf("  code %d: %d\n", code, n);
    };
    matchAll("the demo colour cards", cards);
    if (readings > 0)
        matchAll("the demo instrument's readings", DemoInstrumentCurves(readings, firstReading));
    // Strong colours beyond the instrument's reach, smooth curves of the
    // kind a shop measures from a saturated sample.
    matchAll("strong colours", StrongColors());

    Figures before, after;
    // Batches missing part of one colorant, corrected.
    const size_t step = matched.size() / size_t(std::max(1, batches)) + 1;
    for (size_t m = 0; m < matched.size() && int(before.de.size() + size_t(before.failed)) < batches; m += step) {
        const Matched& mt = matched[m];
        const auto& lines = mt.formula.Lines;
        if (lines.size() > 5)
            continue;
        size_t largest = 0;
        for (size_t j = 1; j < lines.size(); ++j)
            if (lines[j].second[0] > lines[largest].second[0])
                largest = j;
        std::vector<double> units, idx;
        std::map<std::string, double> volumes;
        bool ok = true;
        for (size_t j = 0; j < lines.size(); ++j) {
            // Whole units, as ACTQUANT.DAT is written without decimals: 37 units become 25.
            const double u = j == largest ? std::floor(lines[j].second[0] * 0.7) : lines[j].second[0];
            units.push_back(u);
            const int k = kit->ActColIndex(lines[j].first);
            // One colorant without an index in the product rules out the whole colour.
            ok = ok && k >= 0;
            idx.push_back(k);
            volumes[lines[j].first] += u * kit->OunceSize / kit->UnitSteps;
        }
        if (!ok)
            continue;
        const int base = mt.formula.Base;
        if (base >= kit->Product.NumWhiteBases)
            continue; // the correction's own check covers white bases only
        const std::vector<double> batch = kit->MixInCan(base, kCan, volumes);
        // Entered before the correction runs, so a batch that gets none still counts here, and as
        // a failure in the other series.
        before.de.push_back(kit->DeltaE(mt.refl, batch));
        WriteText("GETINFO.DAT", "GETINFO=3\r\n");
        WriteText("SPETTRO.DAT", ListLine("SPETTRO", mt.refl));
        WriteText("BATCH.DAT", ListLine("BATCH", batch));
        WriteText("TIPOCALC.DAT", "TIPOCALCOLO=1\r\n");
        WriteText("ACTBASE.DAT", "BASE=" + std::to_string(base) + "\r\nLIMITI_LATTA=1\r\n");
        // ACTCOL and ACTQUANT are matched by position; both lists come from the same loop over the
        // formula lines.
        WriteText("ACTCOL.DAT", ListLine("ACTCOL", idx, "%.0f,"));
        WriteText("ACTQUANT.DAT", ListLine("ACTQUANT", units, "%.0f,"));
        DirectForms forms;
        RunJob(forms);
        FormulaFile f = ReadFormula();
        if (!f.Ok) {
            after.failed++;
            std::printf("batch %zu: no correction\n", m);
            continue;
        }
        // The correction's amounts are added to what the batch already holds: 25 units present and
        // 12 more give 37.
        std::map<std::string, double> corrected = volumes;
        for (const auto& [name, v] : f.Lines)
            corrected[name] += v[0] * kit->OunceSize / kit->UnitSteps;
        after.de.push_back(kit->DeltaE(mt.refl, kit->MixInCan(base, kCan, corrected)));
    }
    std::printf("Batch correction (30 %% of the largest colorant left out):\n");
    before.Print("  batch before");
    after.Print("  batch corrected");
    // Leaves the working folder before it is removed.
    fs::current_path(src);
    fs::remove_all(work);
    return 0;
}
