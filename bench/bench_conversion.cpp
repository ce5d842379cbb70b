// The administration kit's product data at a large supplier's size: the
// conversion of a partner database of 20,000 products with five packings
// each and 500 colorants (rows in memory, a generated Jet file read through
// libmdb, and again over the product file the first run wrote), and the save
// of a 20,000-product list. The baseline writes the same bytes of the
// product file straight to the disk.
#include "tessadmin/Conversion.h"
#include "tessadmin/Installation.h"
#include "tessadmin/PartnerDb.h"
#include "tessadmin/ProductData.h"
#include "tessadmin/TessoraProd.h"
#include "tessadmin/modMain.h"

#include "platform/atomicfile.h"
#include "platform/testing/JetFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The benchmarks share one temporary installation and the modMain settings that point into it,
// both set up by the first Setup() call, which must come before any conversion. The conversion
// runs differ in where their PartnerDatabase comes from and in the product file they start from;
// Convert does the work for them. The two save runs start from the same ProductList, one timing
// the formatting of its lines and the other only the writing of finished text.
constexpr int kProducts = 20000, kPackings = 5, kColorants = 500;

struct Installation {
    std::string dir;
    // The process id in the directory name keeps two runs at the same time apart.
    Installation()
    {
        dir = (fs::temp_directory_path() / ("bench-conversion-" + std::to_string(::getpid()))).string() + "/";
        fs::create_directories(dir + "DATABASE/En");
        modMain::DatabaseDir = dir + "DATABASE/";
        modMain::ColorantGroupDir = dir + "DATABASE/En/";
        modMain::EditionFlags = EF_CORVANE | EF_ADVANCED;
        modMain::Trademarks = {{"TSR", "Tessora", "T."}, {"NRD", "Nordlys", "N."}};
        modMain::HasTrademarks = true;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it. Its one product, T.000002, is the TSR prefix "T." plus the code
        // 000002 that MemoryDatabase gives to i = 1, also under TSR.
        std::ofstream(dir + "DATABASE/PROD.DAT", std::ios::binary)
            << "COD\tDESCR\r\nT.000002\t\tOld\tP\t1\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t0\tL\t29.57\t192\t\t\t\t\tTSR\r\n";
        std::ofstream(dir + "DATABASE/En/COLBASE.DAT", std::ios::binary)
            << "COD\r\nC001\tOld\t1\t1\t1\tP\t1000\t0\t\r\n";
        plat::test::RunJetGenerator(
            {"--generated", std::to_string(kProducts), std::to_string(kColorants), dir + "Max.mdb"});
    }
    ~Installation()
    {
        // With an error code a failed removal does not throw, which in a destructor would end the
        // program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Installation& Setup()
{
    // Built on the first call and destroyed at exit. Callers reach it before their timed loop, so
    // generating the Jet file is not measured.
    static Installation installation;
    return installation;
}

std::unique_ptr<MemoryPartnerDatabase> MemoryDatabase()
{
    auto db = std::make_unique<MemoryPartnerDatabase>();
    db->AddTable("Prodotti", {"Cod_Prodotto", "CodMarchio", "Desc_Prodotto"});
    db->AddTable("Latt_Prodotti", {"CodiceProdotto", "CodiceLattaggio"});
    db->AddTable("Coloranti", {"CodiceColorante", "Descrizione", "Riferimento", "r", "G", "b", "PesoSpecifico"});
    // The strings must number kPackings: one more does not compile, one fewer leaves a null
    // pointer for the loop below.
    const char* sizes[kPackings] = {"0.5", "1", "2.5", "5", "14"};
    char code[16];
    for (int i = 0; i < kProducts; ++i) {
        // Codes start at 1 while i starts at 0: i = 0 gives 000001 under NRD, i = 1 gives 000002
        // under TSR.
        std::snprintf(code, sizeof code, "%06d", i + 1);
        db->AddRow("Prodotti", {PartnerValue::FromText(code), PartnerValue::FromText(i % 2 ? "TSR" : "NRD"),
                                PartnerValue::FromText("Generated product " + std::to_string(i + 1))});
        for (const char* s : sizes)
            db->AddRow("Latt_Prodotti", {PartnerValue::FromText(code), PartnerValue::FromText(s)});
    }
    for (int i = 0; i < kColorants; ++i) {
        std::snprintf(code, sizeof code, "C%03d", i);
        // Values follow the column order given to AddTable. The factors are odd, so each channel
        // takes all 256 values before repeating; i = 10 gives 114, 78, 62.
        db->AddRow("Coloranti",
                   {PartnerValue::FromText(code), PartnerValue::FromText("Colorant"), PartnerValue::FromNumber(i),
                    PartnerValue::FromNumber((i * 37) % 256), PartnerValue::FromNumber((i * 59) % 256),
                    PartnerValue::FromNumber((i * 83) % 256), PartnerValue::FromNumber(1000 + i)});
    }
    return db;
}

void Convert(benchmark::State& state, PartnerDatabase& db)
{
    ConversionRun run;
    run.db = &db;
    int left = 0;
    run.addError = [&](const std::string&) { ++left; };
    // A failed product conversion skips the colorants, and run.failure becomes the benchmark's
    // error.
    if (!ConvertProducts(run) || !ConvertColorants(run))
        state.SkipWithError(run.failure.c_str());
}

void BM_ConvertFromMemory(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        // Filling the tables is timed with the conversion, here and in
        // BM_ConvertOverAFullProductFile, so the two differ by the product file they load.
        auto db = MemoryDatabase();
        Convert(state, *db);
    }
}
BENCHMARK(BM_ConvertFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertFromJetFile(benchmark::State& state)
{
    Installation& in = Setup();
    for (auto _ : state) {
        std::string error;
        // Opening the file is inside the timing.
        auto db = OpenPartnerDatabase(in.dir + "Max.mdb", "tivon", error);
        if (!db) {
            state.SkipWithError(error.c_str());
            break;
        }
        Convert(state, *db);
    }
}
BENCHMARK(BM_ConvertFromJetFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// A second conversion over the product file the first one wrote: every
// partner row finds its loaded line among 20,000.
void BM_ConvertOverAFullProductFile(benchmark::State& state)
{
    Installation& in = Setup();
    const std::string prod = in.dir + "DATABASE/PROD.DAT";
    {
        // This untimed run converts products only, as just the product file is needed. Returning
        // on failure is harmless to PROD.DAT, which is replaced only below.
        auto db = MemoryDatabase();
        ConversionRun run;
        run.db = db.get();
        if (!ConvertProducts(run)) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
    }
    std::error_code ec;
    // The one-product file must be set aside before the full one overwrites it.
    fs::copy_file(prod, prod + ".small", fs::copy_options::overwrite_existing, ec);
    fs::copy_file(ProdNewFile(), prod, fs::copy_options::overwrite_existing, ec);
    for (auto _ : state) {
        auto db = MemoryDatabase();
        Convert(state, *db);
    }
    // Puts the one-product file back, so that later benchmarks and repetitions start from it
    // again.
    fs::rename(prod + ".small", prod, ec);
}
BENCHMARK(BM_ConvertOverAFullProductFile)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<TessoraProd> ProductList()
{
    std::vector<TessoraProd> list(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        TessoraProd& p = list[size_t(i)];
        p.Cod1 = "T." + std::to_string(100000 + i);
        p.Name3 = p.Cod1 + " Generated product";
        p.Conf5 = "0.5";
        p.Conf6 = "1";
        p.Conf7 = "2.5";
        p.Conf8 = "5";
        p.Conf9 = "14";
        p.Group20 = "0";
        p.UMdesc21 = "L";
        p.Unit22 = "31.20";
        p.Fraction23 = "192";
        p.File24 = p.Cod1 + ".TXT";
        p.Trademark28 = "TSR";
    }
    return list;
}

void BM_SaveProductList(benchmark::State& state)
{
    Installation& in = Setup();
    const std::vector<TessoraProd> list = ProductList();
    for (auto _ : state) {
        std::vector<std::string> lines;
        lines.reserve(list.size());
        for (const TessoraProd& p : list)
            lines.push_back(p.WriteToLine());
        // A name of its own leaves PROD.DAT, the conversions' input, untouched.
        if (!kitdata::WriteDataFile(in.dir + "SAVED.DAT", DefaultProdHeader(), lines))
            state.SkipWithError("not written");
    }
}
BENCHMARK(BM_SaveProductList)->Unit(benchmark::kMillisecond);

void BM_Baseline_WriteTheSameBytes(benchmark::State& state)
{
    Installation& in = Setup();
    std::vector<std::string> lines;
    for (const TessoraProd& p : ProductList())
        lines.push_back(p.WriteToLine());
    // The text is built before the loop, so only opening, writing and closing are timed.
    const std::string text = kitdata::FileText(DefaultProdHeader(), lines);
    for (auto _ : state) {
        std::FILE* f = std::fopen((in.dir + "PLAIN.DAT").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}
BENCHMARK(BM_Baseline_WriteTheSameBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
