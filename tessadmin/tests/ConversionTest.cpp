// The conversion of a partner database into new product and colorant files,
// on rows held in memory, and the swap of the new files into place; what it
// writes is read back by the main program's own loaders.
#include "tessadmin/Conversion.h"
#include "tessadmin/Installation.h"
#include "tessadmin/KitChroma.h"
#include "tessadmin/Regional.h"
#include "tessadmin/modMain.h"
#include "tessadmin/tests/KitTestSupport.h"

#include "tessora/core/TessoraApp.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace modMain;
namespace fs = std::filesystem;

namespace {

using V = PartnerValue;

// A null pointer becomes a database null, which the conversion treats differently from an empty
// text, so a row can be written with a field missing.
V T(const char* s)
{
    return s ? V::FromText(s) : V::Null();
}

// Builds a line as an earlier PROD.DAT would hold it. The fixed values (flag P, u10, F1, 384, 1;2,
// 150) are markers: a test finds them again in the new line where a loaded column was kept, or
// misses them where the partner's data replaced it.
std::string ProdLine(const std::string& code, const std::string& descr, const std::string& vc = "",
                     const std::string& unit = "29.57")
{
    // COD, COD_VC, DESCR, FLAGS, five packings, five unused, five formulations,
    // GRUPPO, UM_DESCR, UM, FRAZIONE, FILE, POSIZ, COL_PERC, GRDESCR, MARCHIO
    return code + "\t" + vc + "\t" + descr + "\tP\t1\t\t\t\t\tu10\t\t\t\t\tF1\t\t\t\t\t0\tGAL\t" + unit +
           "\t384\tf.txt\t1;2\t150\tg\tOLV";
}

// Gives each test a fresh work folder with a loaded installation and an in-memory partner database
// with its tables still empty. Tests add rows through Product and Colorant, run a conversion step
// on `run`, and read the written file back with Lines.
class Conversion : public ::testing::Test {
protected:
    // The work folder has to exist before SetUp writes into it, and Lines reads the results from
    // it.
    KitFixture f;
    MemoryPartnerDatabase db;
    std::vector<std::string> errors;
    ConversionRun run;

    void SetUp() override
    {
        // Two trademarks are known, and the Conversion.ini written next gives a prefix to TSR
        // alone. Partner code 1001 of TSR therefore becomes K.1001, while 6001 of OLV stays 6001.
        f.WriteWork("DATABASE/MARCHI.INI", "[Descr]\r\nOLV=Olvaro\r\nTSR=Tessora\r\n");
        Put(f.dir, "work/TessAdmin/Conversion.ini", "[TSR]\r\nPrefix=K.\r\n");
        // One line that a partner product will match, one without a counterpart that must vanish
        // from the new file, and one with too few columns that must be reported without stopping
        // the step.
        f.WriteWork("DATABASE/PROD.DAT", "MY HEADER\tX\r\n" + ProdLine("K.1001", "Old wall", "VC1") + "\r\n" +
                                             ProdLine("9999", "Gone") + "\r\n" + "bad\tline\r\n");
        // A loaded colorant whose WP and PL1 columns must survive the conversion, while its colour
        // values and weight must give way to the partner's.
        f.WriteWork("DATABASE/En/COLBASE.DAT", "COLHEAD\r\nTW\tOld white\t9000\t0\t0\tWP\t2000\t0\tPL1\r\n");
        // The INI files were written directly to disk, so values cached by the profile functions
        // must be dropped before LoadInstallation reads them.
        plat::ProfileFlushCache();
        EditionFlags = EF_CORVANE | EF_ADVANCED;
        ASSERT_TRUE(LoadInstallation());
        SetChromaLibrary(TESSADMIN_CHROMA_LIBRARY);
        // Rows are added by position, so the values in Product and Colorant must follow the column
        // order given here.
        db.AddTable("Prodotti", {"Cod_Prodotto", "CodMarchio", "Desc_Prodotto"});
        db.AddTable("Latt_Prodotti", {"CodiceProdotto", "CodiceLattaggio"});
        db.AddTable("Coloranti", {"CodiceColorante", "Descrizione", "Riferimento", "r", "G", "b", "PesoSpecifico"});
        // The run holds a plain pointer. Some tests aim it at a database of their own, which must
        // then live as long as the run uses it.
        run.db = &db;
        run.addError = [this](const std::string& e) { errors.push_back(e); };
    }
    // The rename function is shared by the whole process. An empty function brings the real one
    // back, even after a test that ended early with its failing one in place.
    void TearDown() override { SetSwapRename({}); }
    // Adds one product row and one packing row for each size. Packings are tied to the product
    // code alone, so two products with the same code share them. A null size makes a packing row
    // whose size is null.
    void Product(const char* code, const char* mark, const char* descr, std::vector<const char*> sizes = {})
    {
        db.AddRow("Prodotti", {T(code), T(mark), T(descr)});
        for (const char* s : sizes)
            db.AddRow("Latt_Prodotti", {T(code), T(s)});
    }
    // Red, green and blue get the same value, so the colour is a neutral grey. The weight comes as
    // text because a null pointer can then stand for a missing weight.
    void Colorant(const char* code, const char* descr, int ref, int grey, const char* weight = "1000")
    {
        db.AddRow("Coloranti", {T(code), T(descr), V::FromNumber(ref), V::FromNumber(grey), V::FromNumber(grey),
                                V::FromNumber(grey), weight ? V::FromNumber(std::stod(weight)) : V::Null()});
    }
    // Splits a written file at CR LF and drops the line ends. Text after the last CR LF would be
    // missing from the result, so it is made a failure of its own.
    std::vector<std::string> Lines(const std::string& name)
    {
        std::vector<std::string> out;
        const std::string text = f.ReadWork(name);
        size_t start = 0;
        // After the loop `start` stands just past the last CR LF, which equals the file size when
        // the last line is properly ended.
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            out.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
        return out;
    }
};

} // namespace

TEST_F(Conversion, ProductsKeepTheirLoadedColumns)
{
    // Six sizes for five packing columns, unsorted and with a decimal comma in one. The new line
    // holds 0.5, 0.75, 1, 2.5 and 5: sorted by value, with the largest, 14, left out.
    Product("1001", "TSR", "Wall matt", {"5", "0,75", "14", "1", "2.5", "0.5"});
    // The trademark is found in lower case too, and a repeated code gives a second line instead of
    // replacing the first.
    Product("1001", "tsr", "Wall matt again");
    Product("2001", "TSR", "New facade", {"15", nullptr});
    // This row and the one with the unknown trademark give neither a line nor an error; the counts
    // and the error list below depend on that.
    Product("3001B", "TSR", "Letter in the code");
    Product("4001", "ZZZ", "Unknown trademark");
    Product(nullptr, "TSR", "No code");
    Product("5001", nullptr, "No trademark");
    Product("6001", "OLV", nullptr);
    ASSERT_TRUE(ConvertProducts(run)) << run.failure;
    const std::vector<std::string> lines = Lines("DATABASE/PROD.NEW");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "MY HEADER\tX"); // the header row as it was
    // The loaded line's columns stay; the partner's fill the rest.
    EXPECT_EQ(lines[1], "K.1001\tVC1\tK.1001 Wall matt\tP\t0.5\t0.75\t1\t2.5\t5\tu10\t\t\t\t\tF1\t\t\t\t\t0\tGAL\t"
                        "29.57\t384\tK.1001.TXT\t1;2\t150\t\tTSR");
    EXPECT_TRUE(lines[2].starts_with("K.1001\tVC1\tK.1001 Wall matt again\tP\t0.5\t0.75\t")) << lines[2];
    // Without a loaded line to take from, the flags stay empty and the unit columns get L, 31.20
    // and 192. The null packing is reported and the remaining size 15 is still used.
    EXPECT_EQ(lines[3], "K.2001\t\tK.2001 New facade\t\t15\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t0\tL\t31.20\t192\t"
                        "K.2001.TXT\t\t\t\tTSR");
    EXPECT_EQ(lines[4].substr(0, 12), "6001\t\t6001 \t"); // a null description reads as empty
    // The order counts. The bad line of the old file comes first, and the null code stands before
    // the null size of 2001 although its row was added later.
    EXPECT_EQ(errors, (std::vector<std::string>{"Prod - bad - ", "CodProdotto=Null", "CodiceLattaggio=Null - 2001",
                                                "CodMarchio=Null - 5001"}));
}

// The new file holds the whole list twice, first with group 0 and then with group 1, each time
// ordered by Riferimento: BK (1), tw (2), TW (3). Three usable rows thus make six lines under the
// header.
TEST_F(Conversion, ColorantsStandInBothGroupsEachRowWithItsOwnData)
{
    Colorant("tw", "Titanium white", 2, 255, "2050");
    // Matches the same loaded line as "tw" above, since case is ignored. Its null weight must come
    // out empty and not as the loaded 2000.
    Colorant("TW", "Second white", 3, 250, nullptr);
    Colorant("BK", "Black", 1, 0);
    Colorant(nullptr, "No code", 4, 1);
    Colorant("XX", nullptr, 5, 1);
    ASSERT_TRUE(ConvertColorants(run)) << run.failure;
    const std::vector<std::string> lines = Lines("DATABASE/En/COLBASE.NEW");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "COLHEAD");
    // A colorant without a loaded line has empty columns where WP and PL1 would stand.
    EXPECT_EQ(lines[1], "BK\tBlack\t0\t0\t0\t\t1000\t0\t");
    // Both rows of one code kept their own data and the loaded line's columns.
    EXPECT_TRUE(lines[2].starts_with("tw\tTitanium white\t10000\t") && lines[2].ends_with("\tWP\t2050\t0\tPL1"))
        << lines[2];
    EXPECT_EQ(lines[3].substr(0, 16), "TW\tSecond white\t");
    EXPECT_TRUE(lines[3].ends_with("\tWP\t\t0\tPL1")) << lines[3];
    EXPECT_EQ(lines[4], "BK\tBlack\t0\t0\t0\t\t1000\t1\t");
    // The last five characters are the group digit, a tab and PL1. With them cut off, the lines of
    // both groups must be equal.
    EXPECT_EQ(lines[5].substr(0, lines[5].size() - 5), lines[2].substr(0, lines[2].size() - 5));
    EXPECT_TRUE(lines[5].ends_with("\t1\tPL1"));
    // A null description drops the colorant, whereas a product with one is kept.
    EXPECT_EQ(errors, (std::vector<std::string>{"CodiceColorante=Null", "Descrizione=Null - XX"}));
}

TEST_F(Conversion, StepsThatFailWriteNothing)
{
    Product("1001", "TSR", "Wall");
    Colorant("TW", "White", 1, 255);
    const struct {
        const char* what;
        std::function<void()> prepare;
        // Chooses the step to run: products when true, colorants when false.
        bool products;
    } cases[] = {
        {"PROD.DAT with its header only", [&] { f.WriteWork("DATABASE/PROD.DAT", "HEADER\r\n"); }, true},
        {"no PROD.DAT", [&] { fs::remove(f.Work() + "DATABASE/PROD.DAT"); }, true},
        {"no trademarks",
         [&] {
             // The trademarks were already loaded into memory by SetUp, so removing the file is
             // not enough: the cache is emptied and the installation loaded again without it.
             fs::remove(f.Work() + "DATABASE/MARCHI.INI");
             plat::ProfileFlushCache();
             LoadInstallation();
         },
         true},
        {"no colorant file", [&] { fs::remove(f.Work() + "DATABASE/En/COLBASE.DAT"); }, false},
    };
    for (const auto& c : cases) {
        // Writes the data files anew, because the case before has removed or shortened one of
        // them.
        SetUp();
        // Cleared so that a text found afterwards comes from this case and not from an earlier
        // one.
        run.failure.clear();
        c.prepare();
        EXPECT_FALSE(c.products ? ConvertProducts(run) : ConvertColorants(run)) << c.what;
        EXPECT_FALSE(run.failure.empty()) << c.what;
        EXPECT_FALSE(fs::exists(f.Work() + "DATABASE/PROD.NEW")) << c.what;
        EXPECT_FALSE(fs::exists(f.Work() + "DATABASE/En/COLBASE.NEW")) << c.what;
    }
}

TEST_F(Conversion, ADatabaseWithoutUsableRowsFails)
{
    // Tables that are empty, lack a field or hold only unusable rows.
    EXPECT_FALSE(ConvertProducts(run));
    EXPECT_FALSE(ConvertColorants(run));
    MemoryPartnerDatabase lacking;
    lacking.AddTable("Prodotti", {"Cod_Prodotto", "Desc_Prodotto"});
    lacking.AddRow("Prodotti", {T("1"), T("x")});
    lacking.AddTable("Coloranti", {"CodiceColorante", "Descrizione"});
    lacking.AddRow("Coloranti", {T("C"), T("c")});
    run.db = &lacking;
    EXPECT_FALSE(ConvertProducts(run));
    // The failure text names the missing field, so the user can tell what the partner database
    // lacks.
    EXPECT_NE(run.failure.find("CodMarchio"), std::string::npos);
    EXPECT_FALSE(ConvertColorants(run)); // no Riferimento to order by
    MemoryPartnerDatabase unusable;
    unusable.AddTable("Coloranti", {"CodiceColorante", "Descrizione", "Riferimento"});
    unusable.AddRow("Coloranti", {T(nullptr), T("No code"), V::FromNumber(1)});
    unusable.AddRow("Coloranti", {T("X"), T(nullptr), V::FromNumber(2)});
    run.db = &unusable;
    EXPECT_FALSE(ConvertColorants(run));
    EXPECT_FALSE(fs::exists(f.Work() + "DATABASE/En/COLBASE.NEW"));
    // A stop between rows fails the step.
    MemoryPartnerDatabase many;
    many.AddTable("Prodotti", {"Cod_Prodotto", "CodMarchio", "Desc_Prodotto"});
    many.AddTable("Latt_Prodotti", {"CodiceProdotto", "CodiceLattaggio"});
    for (int i = 0; i < 10; ++i)
        many.AddRow("Prodotti", {V::FromText("10" + std::to_string(i)), T("TSR"), T("P")});
    run.db = &many;
    int rows = 0;
    // Answers true for the first two calls and false on the third. The count of exactly 3 below
    // also shows that no further row is visited after the stop.
    run.row = [&](int, int) { return ++rows < 3; };
    EXPECT_FALSE(ConvertProducts(run));
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(rows, 3);
}

TEST_F(Conversion, TheSwapKeepsOneBackupAndRollsBackAFailure)
{
    Product("1001", "TSR", "Wall", {"1"});
    Colorant("TW", "White", 1, 255);
    const std::string oldProd = f.ReadWork("DATABASE/PROD.DAT"), oldCol = f.ReadWork("DATABASE/En/COLBASE.DAT");
    ASSERT_TRUE(ConvertProducts(run) && ConvertColorants(run));
    const std::string newProd = f.ReadWork("DATABASE/PROD.NEW"), newCol = f.ReadWork("DATABASE/En/COLBASE.NEW");

    // The second rename fails: the products go back beside their colorants.
    SetSwapRename([](const std::string& from, const std::string& to) {
        return from.find("COLBASE.NEW") == std::string::npos && std::rename(from.c_str(), to.c_str()) == 0;
    });
    std::string error;
    EXPECT_FALSE(SwapConvertedFiles(error));
    EXPECT_NE(error.find("previous files were put back"), std::string::npos) << error;
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.DAT"), oldProd);
    EXPECT_EQ(f.ReadWork("DATABASE/En/COLBASE.DAT"), oldCol);
    // The rollback moves the backup back into place and leaves no copy of it behind.
    EXPECT_FALSE(fs::exists(f.Work() + "DATABASE/PROD.BAK"));

    // The first fails: nothing changes.
    ASSERT_TRUE(ConvertProducts(run));
    SetSwapRename([](const std::string&, const std::string&) { return false; });
    EXPECT_FALSE(SwapConvertedFiles(error));
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.DAT"), oldProd);

    SetSwapRename({});
    ASSERT_TRUE(SwapConvertedFiles(error)) << error;
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.DAT"), newProd);
    EXPECT_EQ(f.ReadWork("DATABASE/En/COLBASE.DAT"), newCol);
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.BAK"), oldProd);
    EXPECT_EQ(f.ReadWork("DATABASE/En/COLBASE.BAK"), oldCol);
    EXPECT_FALSE(fs::exists(f.Work() + "DATABASE/PROD.NEW"));
    // A second run leaves the files of before it in the backups.
    ASSERT_TRUE(ConvertProducts(run) && ConvertColorants(run));
    // There is one generation of backup: after this swap PROD.BAK holds the result of the first
    // conversion, and the original file is gone.
    ASSERT_TRUE(SwapConvertedFiles(error));
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.BAK"), newProd);
    for (const auto& e : fs::directory_iterator(f.Work() + "DATABASE"))
        EXPECT_EQ(e.path().filename().string().find(".swap"), std::string::npos);
}

TEST_F(Conversion, TheMainProgramReadsWhatTheConversionWrites)
{
    Product("1001", "TSR", "Wall", {"0,75", "2.5", "5", "1", "10"});
    Product("2001", "OLV", "Facade", {"0.5"});
    Colorant("TW", "White", 1, 250, "2050.5");
    Colorant("OX", "Oxide", 2, 90, nullptr);
    // The second pass converts the files the first one put in place, so lines written under a
    // decimal point are also read back under a comma.
    for (char sep : {'.', ','}) {
        regional::SetDecimalSeparator(sep);
        errors.clear();
        ASSERT_TRUE(ConvertProducts(run) && ConvertColorants(run)) << run.failure;
        std::string error;
        ASSERT_TRUE(SwapConvertedFiles(error)) << error;
        CTessoraApp app;
        app.SetWorkDir(f.Work());
        app.m_strLanguage = "En/";
        app.LoadFolders();
        ASSERT_TRUE(app.LoadProducts());
        // Product 9999 of the old file has no partner row and is gone; K.1001 and 2001 remain.
        ASSERT_EQ(app.GetProductCount(), 2);
        const CProductRec* p = app.GetProduct(0);
        EXPECT_EQ(p->m_strCode, "K.1001");
        // Packings are written with the separator in force, though the partner's text had a comma
        // in both passes.
        EXPECT_EQ(p->m_strSizes[0], sep == ',' ? "0,75" : "0.75");
        EXPECT_DOUBLE_EQ(p->m_dUnit, 29.57);
        // The column carried over from the old line holds 150, which the loader reads as 1.5.
        EXPECT_DOUBLE_EQ(p->m_dColorantPerc, 1.5);
        EXPECT_DOUBLE_EQ(app.GetProduct(1)->m_dUnit, 31.2);
        // Two colorants, each standing in both groups.
        ASSERT_EQ(app.LoadColorants(), 4);
        const CColorantRec* white = app.FindColorant("TW");
        ASSERT_TRUE(white);
        EXPECT_GT(white->m_dLab[0], 90);
        // The weight 2050.5 is read as a density of 2.0505, a thousandth of it; the fraction must
        // survive the writing.
        EXPECT_DOUBLE_EQ(white->m_dDensity, 2.0505);
        EXPECT_EQ(white->m_bFlagW, 1);
        EXPECT_EQ(app.CountColorantsOfGroup(1), 2);
        EXPECT_FALSE(fs::exists(f.Work() + "LOADDATA.LOG")) << f.ReadWork("LOADDATA.LOG");
    }
    // The separator is shared by the process, so it is put back for the tests that follow.
    regional::SetDecimalSeparator('.');
}

namespace {
// Writes beyond `bytes` fail as on a full disk (EFBIG instead of ENOSPC).
struct FullDisk {
    explicit FullDisk(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write returns an error that the conversion can handle.
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Lifts the limit before the signal handling returns to what it was, so no write in between
    // can end the process.
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    rlimit old{};
    void (*previous)(int) = nullptr;
};
} // namespace

TEST_F(Conversion, AFullDiskLeavesTheDataFilesAsTheyWere)
{
    // Codes 11000 to 11199 with long descriptions make a file several times larger than the 4096
    // bytes allowed below, so the writing breaks off midway.
    for (int i = 0; i < 200; ++i)
        Product(("1" + std::to_string(1000 + i)).c_str(), "TSR", "A product with a longer description", {"1", "5"});
    Colorant("TW", "White", 1, 255);
    const std::string prod = f.ReadWork("DATABASE/PROD.DAT");
    {
        // The inner block keeps the limit to the conversion itself; the checks after it run with
        // the old limit back in force.
        FullDisk full(4096);
        EXPECT_FALSE(ConvertProducts(run));
    }
    EXPECT_NE(run.failure.find("cannot be written"), std::string::npos) << run.failure;
    EXPECT_FALSE(fs::exists(f.Work() + "DATABASE/PROD.NEW"));
    EXPECT_EQ(f.ReadWork("DATABASE/PROD.DAT"), prod);
    for (const auto& e : fs::directory_iterator(f.Work() + "DATABASE"))
        EXPECT_EQ(e.path().filename().string()[0] == '.', false) << e.path(); // no temporary left
}
