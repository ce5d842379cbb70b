/*
 * Drives MatchJob through its job files and checks the code it leaves in ERROR.DAT, with the
 * calculation forms replaced by a recording fake. SetUp writes a product database, a colour file
 * and valid first match input; a test then changes or deletes single files, calls Run and looks at
 * the code, at INFO.DAT or at what the fake captured. GETINFO.DAT picks the path: 0 first match, 1
 * product information, 2 product list, 3 correction. The fake keeps counting across runs, so it
 * has to be replaced before another Run in the same test.
 */
#include "matchcalc/tests/TestFolder.h"
#include "matchcalc/JobDriver.h"
#include "matchcalc/JobFiles.h"

#include <fstream>
#include <functional>

using namespace mc;

namespace {

// Calculates nothing: both Run calls copy their arguments, so a test can still inspect them once
// the job object, which is local to the fixture's Run, is gone. The defaults imitate a first match
// that succeeds.
struct FakeForms : CalcForms {
    int firstMatchResult = 1;
    bool writeFormula = true; // a found formula is written, as the form does
    int firstMatchRuns = 0, correctionRuns = 0, posted = 0;
    std::vector<std::string> messages, notes;
    // What the forms were handed.
    std::vector<std::string> names;
    TSCalRic pack;
    // Starts at a value the tests do not expect, so a form that was not called cannot pass for
    // limit flag 0 or 1.
    std::int16_t limit = -1;
    // Starts at -2 because -1 is a real answer here: no colorant was folded into a base.
    std::int32_t folded = -2;
    double volume = 0;

    int RunFirstImitCalculation(TSCalRic* p, sProdotto*, std::int16_t limitFlag) override
    {
        ++firstMatchRuns;
        Capture(*p);
        limit = limitFlag;
        // The temporary stream closes at the end of this statement, so the formula is complete on
        // disk before the job regains control.
        if (firstMatchResult != 0 && writeFormula)
            std::ofstream("FORMULA.DAT") << "MAX_SIZE=5000;cc\r\n";
        return firstMatchResult;
    }
    void RunCorrezioneCalculation(TSCalRic* p, std::int32_t foldedSlot, double batchVolume) override
    {
        ++correctionRuns;
        Capture(*p);
        folded = foldedSlot;
        volume = batchVolume;
    }
    void PostUserEvent(int n) override { posted += n == 1; }
    void Message(const std::string& text, const std::string&) override { messages.push_back(text); }
    void Note(const std::string& text) override { notes.push_back(text); }

    void Capture(const TSCalRic& p)
    {
        pack = p;
        names.clear();
        // NumColorants also covers a base placed after the colorants, which NumComponents need
        // not: the first match test expects five names with NumComponents 4.
        for (int i = 0; i < p.NumColorants; ++i)
            names.push_back(p.Colorants[i].ColorantName);
    }
};

} // namespace

class JobDriverTest : public WorkFolderTest {
protected:
    // Besides the framework, the table tests call this for each case, so that files damaged by one
    // case do not reach the next.
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        UseHereAsFolders();
        PaintProdotti db;
        ASSERT_TRUE(db.OpenNomeProdotti());
        sNomeProdotto n;
        n.NomeGruppo = "DEMO";
        n.NomiProdotti[0] = "INTERIOR Interior";
        n.NomiProdotti[3] = "EXTERIOR Exterior";
        ASSERT_TRUE(db.PutNomeProdotto(&n, 0));
        sNomeProdotto nameless; // products without a group are not listed
        nameless.NomiProdotti[0] = "HIDDEN";
        ASSERT_TRUE(db.PutNomeProdotto(&nameless, 1));
        ASSERT_TRUE(db.OpenGruppi());
        product.NomeProdotto = "INTERIOR";
        product.ColorFile = "DEMO";
        product.VolumeProduct = 1;
        // These are the numbers passed to MakeColorant below: 1 the completion white, 2 to 4 the
        // colorants, 5 the white base, 6 the coloured base. ACTCOL.DAT counts differently: 0 is
        // the completion white and 1 to 3 are the colorants.
        product.CompletionColorant = 1;
        product.NumWhiteBases = 1;
        product.WhiteBaseColorant[0] = 5;
        product.NumColouredBases = 1;
        product.ColouredBaseColorant[0] = 6;
        product.NumColorants = 3;
        product.Colorant = {2, 3, 4};
        product.SizeName = {"1 L", "", "5 L", "", "10 L", "15 L"};
        // Can 2 is the 5 L one that PEZ.DAT selects; the correction test expects its 4500 times
        // the base density 1.3 as the base quantity.
        product.WhiteBaseCan[0][2] = {4500, 4500, 5000, 5000};
        ASSERT_TRUE(db.PutGruppi(&product, 0, 0));
        sProdotto ext = product;
        ext.NomeProdotto = "EXTERIOR";
        ext.ColorFile = "";
        // Index 3 has to agree with NomiProdotti[3] above. The product list prints this index
        // rather than a running count, hence its line starting 0;3.
        ASSERT_TRUE(db.PutGruppi(&ext, 0, 3));
        db.CloseGruppi();
        db.CloseNomeProdotti();

        // Scattering 20 here against 10 for the white base makes one part of folded white count as
        // two parts of base in the correction test.
        TSKes white = MakeColorant(1, "TW White", 0.1, 20.0);
        white.ColorantKind = 1;
        TSKes base = MakeColorant(5, "BASE P Pastel", 0.1, 10.0);
        base.ColorantKind = 1;
        base.Density = 1.3;
        // The entries stand in number order, 1 to 6; the slot mismatch case expects code 12 when a
        // number does not fit its place.
        WriteColorFile("DEMO.KSF", MakeBase("BASE TR Clear"),
                       {white, MakeColorant(2, "BK Black"), MakeColorant(3, "YO Yellow"), MakeColorant(4, "RO Red"),
                        base, MakeColorant(6, "BASE RX Red base")});
        Write("GETINFO.DAT", "GETINFO=0\r\n");
        Write("PROD.DAT", "GRUPPO=00\r\nPRODOTTO=00\r\n");
        Write("SPETTRO.DAT", Spectrum(31));
        Write("PEZ.DAT", "PEZZATURA=2,\r\n");
        // With method 0 the first match needs neither ACTBASE.DAT nor ACTCOL.DAT, so they are left
        // out here and the tests for method 1 write them.
        Write("TIPOCALC.DAT", "TIPOCALCOLO=0");
    }

    // Builds n values rising by 1 from v and closes the list with -1, so n = 31 gives 40.00 to
    // 70.00. It is static so that the captureless lambdas in the case tables can call it.
    static std::string Spectrum(int n, double v = 40.0)
    {
        std::string s = "SPETTRO=";
        char buf[32];
        for (int i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%.2f,", v + i);
            s += buf;
        }
        return s + "-1,";
    }

    // Runs one job and returns the number after the '=' in ERROR.DAT, or -1 when that file is
    // missing or empty. It expects exactly one posted event, so forms must be fresh.
    int Run()
    {
        MatchJob job(forms);
        job.CalcoloPrimaImitazione();
        EXPECT_EQ(forms.posted, 1) << "every job ends with user event 1";
        std::string e = Read("ERROR.DAT");
        if (e.empty())
            return -1;
        return int(ParseLong(e.substr(e.find('=') + 1)));
    }

    // Turns the folder from SetUp into a correction job. Both lists must end with a comma or be
    // empty, since the closing -1 is appended directly; base -1 means no base.
    void Correction(const std::string& colors, const std::string& quantities, int base = 0)
    {
        Write("GETINFO.DAT", "GETINFO=3\r\n");
        Write("BATCH.DAT", Spectrum(16, 30.0));
        Write("ACTBASE.DAT", "ACTUALBASE=" + std::to_string(base) + ",\r\n");
        Write("ACTCOL.DAT", "ACTUALCOLORS=" + colors + "-1,");
        Write("ACTQUANT.DAT", "QUANTITA=" + quantities + "-1,");
    }

    sProdotto product;
    FakeForms forms;
};

TEST_F(JobDriverTest, FirstMatchHandsAllProductColorantsAndCodeFollowsTheForm)
{
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(forms.firstMatchRuns, 1);
    // Four components are the completion white plus three colorants; the coloured base comes as a
    // fifth name because no base was chosen.
    EXPECT_EQ(forms.pack.NumComponents, 4);
    EXPECT_EQ(forms.names,
              (std::vector<std::string>{"TW White", "BK Black", "YO Yellow", "RO Red", "BASE RX Red base"}));
    EXPECT_EQ(forms.pack.UseColouredBases, 1);
    EXPECT_EQ(forms.pack.BaseIndex, -1);
    EXPECT_EQ(forms.pack.CanIndex, 2);
    EXPECT_STREQ(forms.pack.ColorFileName, "DEMO");
    EXPECT_EQ(forms.limit, 1);

    PaintStatus ps;
    PaintGlobalStatus st;
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    // The step follows from the count: 31 values end at 700 in steps of 10, while the 16 values of
    // a batch take steps of 20. The last value is 40 + 30 = 70.
    EXPECT_EQ(st.StandardStep, 10);
    EXPECT_EQ(st.StandardEnd, 700);
    EXPECT_DOUBLE_EQ(st.StandardSpectrum[30], 70.0);

    forms = FakeForms{};
    forms.firstMatchResult = 0;
    EXPECT_EQ(Run(), 13);

    // A formula found but not written: no success.
    forms = FakeForms{};
    // FORMULA.DAT from the first Run was not removed by this test, so code 13 also shows that an
    // older formula does not count as a result of this job.
    forms.writeFormula = false;
    EXPECT_EQ(Run(), 13);
}

TEST_F(JobDriverTest, SelectedColorantsAndBase)
{
    Write("TIPOCALC.DAT", "TIPOCALCOLO=1");
    // Bases are numbered 0 white, 1 transparent, 2 coloured for this product. LIMITFLAG=0 reaches
    // the form as limit 0; without the file the previous test gets 1.
    Write("ACTBASE.DAT", "ACTUALBASE=2,\r\nLIMITFLAG=0\r\n"); // the coloured base
    Write("ACTCOL.DAT", "ACTUALCOLORS=0,1,2,3,-1,");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(forms.names,
              (std::vector<std::string>{"TW White", "BK Black", "YO Yellow", "RO Red", "BASE RX Red base"}));
    EXPECT_EQ(forms.pack.UseSelection, 1);
    EXPECT_EQ(forms.pack.UseColouredBases, 0);
    EXPECT_EQ(forms.pack.BaseIndex, 2);
    EXPECT_EQ(forms.limit, 0);

    // One past the last base means "choose it": method 0, coloured bases too.
    Write("ACTBASE.DAT", "ACTUALBASE=3,\r\n");
    forms = FakeForms{};
    EXPECT_EQ(Run(), 0);
    // TIPOCALC.DAT still says 1 and ACTCOL.DAT still lists a selection, but the base number alone
    // makes the job drop both.
    EXPECT_EQ(forms.pack.UseSelection, 0);
    EXPECT_EQ(forms.pack.UseColouredBases, 1);
    EXPECT_EQ(forms.pack.BaseIndex, -1);
}

TEST_F(JobDriverTest, BadJobFilesGiveTheirCodes)
{
    struct Case {
        const char* what;
        // Applied to an otherwise valid folder, so the code can only come from this change. The
        // method 1 cases write the files in reading order, one more each time, to get as far as
        // codes 8, 9 and 10.
        std::function<void()> spoil;
        int code;
    } cases[] = {
        {"no prod.dat", [] { fs::remove("PROD.DAT"); }, 4},
        {"prod.dat truncated", [] { Write("PROD.DAT", "GRUPPO=00\r\n"); }, 4},
        {"group out of range", [] { Write("PROD.DAT", "GRUPPO=20\r\nPRODOTTO=00\r\n"); }, 5},
        {"product database short", [] { Write("GRUPPI.DEF", std::string(100, '\0')); }, 5},
        {"status record short", [] { Write("WSTATUS.DTF", std::string(10, '\0')); }, 1},
        {"no spettro.dat", [] { fs::remove("SPETTRO.DAT"); }, 2},
        {"empty spettro.dat", [] { Write("SPETTRO.DAT", ""); }, 3},
        {"17 values", [] { Write("SPETTRO.DAT", Spectrum(17)); }, 3},
        {"15 values", [] { Write("SPETTRO.DAT", Spectrum(15)); }, 3},
        {"negative value", [] { Write("SPETTRO.DAT", Spectrum(16, -20.0)); }, 3},
        {"no pez.dat", [] { fs::remove("PEZ.DAT"); }, 6},
        {"can 6", [] { Write("PEZ.DAT", "PEZZATURA=6,"); }, 6},
        {"empty pez.dat", [] { Write("PEZ.DAT", ""); }, 6},
        {"no tipocalc.dat", [] { fs::remove("TIPOCALC.DAT"); }, 7},
        {"no actbase.dat", [] { Write("TIPOCALC.DAT", "TIPOCALCOLO=1"); }, 8},
        {"base out of range",
         [] {
             Write("TIPOCALC.DAT", "TIPOCALCOLO=1");
             Write("ACTBASE.DAT", "ACTUALBASE=9,");
         },
         8},
        {"no actcol.dat",
         [] {
             Write("TIPOCALC.DAT", "TIPOCALCOLO=1");
             Write("ACTBASE.DAT", "ACTUALBASE=0,");
         },
         9},
        {"colorant index past the product's",
         [] {
             Write("TIPOCALC.DAT", "TIPOCALCOLO=1");
             Write("ACTBASE.DAT", "ACTUALBASE=0,");
             // The valid indices are 0 to 3, the completion white and three colorants, so 4 is the
             // first one outside.
             Write("ACTCOL.DAT", "ACTUALCOLORS=0,1,2,4,-1,");
         },
         9},
        {"empty actcol.dat",
         [] {
             Write("TIPOCALC.DAT", "TIPOCALCOLO=1");
             Write("ACTBASE.DAT", "ACTUALBASE=0,");
             Write("ACTCOL.DAT", "");
         },
         9},
        {"no colorant selected",
         [] {
             Write("TIPOCALC.DAT", "TIPOCALCOLO=1");
             Write("ACTBASE.DAT", "ACTUALBASE=0,");
             Write("ACTCOL.DAT", "ACTUALCOLORS=-1,");
         },
         10},
        {"three colorants",
         [] {
             Write("TIPOCALC.DAT", "TIPOCALCOLO=1");
             Write("ACTBASE.DAT", "ACTUALBASE=0,");
             // Three are refused here, while the four of SelectedColorantsAndBase are accepted.
             Write("ACTCOL.DAT", "ACTUALCOLORS=0,1,2,-1,");
         },
         10},
        {"no colour file", [] { fs::remove("DEMO.KSF"); }, 12},
        {"colour file slot mismatch",
         [] {
             // The third entry carries number 4 where 3 belongs, so the number stored in the entry
             // disagrees with its place in the file.
             WriteColorFile("DEMO.KSF", MakeBase(),
                            {MakeColorant(1, "TW"), MakeColorant(2, "BK"), MakeColorant(4, "YO"), MakeColorant(4, "RO"),
                             MakeColorant(5, "P"), MakeColorant(6, "RX")});
         },
         12},
        {"colour file truncated", [] { fs::resize_file("DEMO.KSF", 12512 * 3 + 100); }, 12},
    };
    for (const Case& c : cases) {
        SetUp();
        c.spoil();
        forms = FakeForms{};
        EXPECT_EQ(Run(), c.code) << c.what;
        // The fake would report success, so this proves that the job stopped before it reached the
        // form.
        EXPECT_EQ(forms.firstMatchRuns, 0) << c.what;
        TearDown();
    }
    // The loop has already torn the folder down and the framework will call TearDown once more, so
    // it gets a folder to work on.
    SetUp();
}

TEST_F(JobDriverTest, CorrectionPackFromDecimalQuantitiesOnAWhiteBase)
{
    // Black 12.75 and completion white 3 (1/192 oz), on base 0 in the 5 L can.
    Correction("0,1,", "3,12.75,");
    EXPECT_EQ(Run(), -1); // reaching the correction form leaves no error.dat
    ASSERT_EQ(forms.correctionRuns, 1);
    EXPECT_EQ(forms.names, (std::vector<std::string>{"TW White", "BK Black", "BASE P Pastel"}));
    EXPECT_EQ(forms.pack.NumComponents, 3);
    // One unit is 31.24 / 192, about 0.1627. White becomes 3 * 0.1627 * 1.5 = 0.732, black 3.112
    // and the base 5850. Folding doubles the white to 1.464, so the total is about 5854.576.
    const double oz = 31.24 / 192.0;
    const double white = 3 * oz * 1.5, black = 12.75 * oz * 1.5, base = 4500 * 1.3;
    // The white folds into the base by its scattering against the base's.
    const double baseWithWhite = base + white * 20.0 / 10.0;
    const double total = black + baseWithWhite;
    EXPECT_EQ(forms.folded, 0);
    // The folded white keeps its slot with quantity 0, so the names and indices of the other
    // components do not shift.
    EXPECT_DOUBLE_EQ(forms.pack.Quantity[0], 0.0);
    EXPECT_NEAR(forms.pack.Quantity[1], black / total, 1e-12);
    EXPECT_NEAR(forms.pack.Quantity[2], baseWithWhite / total, 1e-12);
    EXPECT_NEAR(forms.pack.TotalQuantity, total, 1e-9);
    // The batch volume leaves out the base and the densities: 15.75 units, about 2.563.
    EXPECT_NEAR(forms.volume, (3 + 12.75) * oz, 1e-12);
    EXPECT_EQ(forms.pack.BaseIndex, 0);

    PaintStatus ps;
    PaintGlobalStatus st;
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    EXPECT_EQ(st.BatchStep, 20);
    EXPECT_EQ(st.ColorFileName, "DEMO");
}

TEST_F(JobDriverTest, CorrectionWithoutBaseKeepsTheBatchAlone)
{
    Correction("1,2,", "10,20,", -1);
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(forms.correctionRuns, 1);
    EXPECT_EQ(forms.names, (std::vector<std::string>{"BK Black", "YO Yellow"}));
    // Without a base the shares refer to the batch alone, 10 / (10 + 20); the common unit and
    // density cancel out.
    EXPECT_NEAR(forms.pack.Quantity[0], 1.0 / 3.0, 1e-12);
    EXPECT_EQ(forms.folded, -1);
}

TEST_F(JobDriverTest, CorrectionBaseByIndex)
{
    struct Case {
        int base;
        std::vector<std::string> names;
    } cases[] = {
        {1, {"TW White", "BK Black"}},                     // transparent base: the batch alone
        {2, {"TW White", "BK Black", "BASE RX Red base"}}, // coloured base, no folding
    };
    for (const Case& c : cases) {
        SetUp();
        Correction("0,1,", "3,12,", c.base);
        forms = FakeForms{};
        EXPECT_EQ(Run(), -1) << c.base;
        EXPECT_EQ(forms.names, c.names) << c.base;
        EXPECT_EQ(forms.folded, -1) << c.base;
        // Only a white base absorbs the completion white, so here it keeps its own share instead
        // of the 0 seen on base 0.
        EXPECT_GT(forms.pack.Quantity[0], 0.0) << c.base;
        TearDown();
    }
    SetUp();
}

TEST_F(JobDriverTest, BadCorrectionFilesGiveTheirCodes)
{
    // Colors and quantities go through Correction first and spoil runs afterwards, so a case can
    // remove or empty a file that Correction has just written.
    struct Case {
        const char* what;
        const char* colors;
        const char* quantities;
        std::function<void()> spoil;
        int code;
    } cases[] = {
        {"no batch.dat", "1,", "3,", [] { fs::remove("BATCH.DAT"); }, 15},
        {"empty batch.dat", "1,", "3,", [] { Write("BATCH.DAT", ""); }, 16},
        {"batch of 20 values", "1,", "3,", [] { Write("BATCH.DAT", Spectrum(20)); }, 16},
        {"no actquant.dat", "1,", "3,", [] { fs::remove("ACTQUANT.DAT"); }, 17},
        {"empty actquant.dat", "1,", "3,", [] { Write("ACTQUANT.DAT", ""); }, 18},
        {"count differs", "1,2,", "3,", [] {}, 18},
        {"six components", "0,1,2,3,1,2,", "1,1,1,1,1,1,", [] {}, 18},
        {"negative quantity", "1,", "-3,", [] {}, 18},
        {"no batch colorant", "", "", [] {}, 10},
        {"no colour file", "1,", "3,", [] { fs::remove("DEMO.KSF"); }, 12},
    };
    for (const Case& c : cases) {
        SetUp();
        Correction(c.colors, c.quantities);
        c.spoil();
        forms = FakeForms{};
        EXPECT_EQ(Run(), c.code) << c.what;
        // A refused correction must not open the form; a job that did reach it would give -1 from
        // Run.
        EXPECT_EQ(forms.correctionRuns, 0) << c.what;
        TearDown();
    }
    SetUp();
}

TEST_F(JobDriverTest, ProductInformation)
{
    fs::remove("GETINFO.DAT"); // no getinfo.dat: product information
    EXPECT_EQ(Run(), 0);
    // Sizes 1 and 3 get no line and the others keep their index, so the number can go straight
    // into PEZ.DAT. The bases keep all three lines, and the colorant numbers are those ACTCOL.DAT
    // uses.
    EXPECT_EQ(Read("INFO.DAT"), "UM=192\r\nOUNCE=31.24\r\n"
                                "PEZZATURE\r\n0=1 L\r\n2=5 L\r\n4=10 L\r\n5=15 L\r\n"
                                "\r\nBASI\r\n0=BASE P Pastel\r\n1=\r\n2=BASE RX Red base\r\n"
                                "\r\nCOLORANTI\r\n0=TW White\r\n1=BK Black\r\n2=YO Yellow\r\n3=RO Red\r\n");
}

TEST_F(JobDriverTest, ProductInformationFailures)
{
    Write("GETINFO.DAT", "GETINFO=1\r\n");
    // An info.dat that cannot be created is a failure, not a success.
    fs::create_directories("INFO.DAT/keep");
    EXPECT_EQ(Run(), 14);
    // INFO.DAT was made a directory with content, which cannot be opened as a file or deleted by a
    // plain remove. It has to go before the checks below that no INFO.DAT exists.
    fs::remove_all("INFO.DAT");

    // A colorant the colour file does not hold: no info.dat, code 14.
    WriteColorFile("DEMO.KSF", MakeBase(),
                   {MakeColorant(1, "TW"), MakeColorant(2, "BK"), MakeColorant(3, "YO"), MakeColorant(0, ""),
                    MakeColorant(5, "P"), MakeColorant(6, "RX")});
    forms = FakeForms{};
    EXPECT_EQ(Run(), 14);
    EXPECT_FALSE(fs::exists("INFO.DAT"));

    // A status record that cannot be read: no product data, code 14.
    Write("WSTATUS.DTF", std::string(10, '\0'));
    forms = FakeForms{};
    EXPECT_EQ(Run(), 14);
    EXPECT_FALSE(fs::exists("INFO.DAT"));
}

TEST_F(JobDriverTest, ProductList)
{
    Write("GETINFO.DAT", "GETINFO=2\r\nTIPOOUTPUT=1;\r\n");
    fs::remove("PROD.DAT"); // not read for the list
    EXPECT_EQ(Run(), 0);
    // Each line starts with the group and product index, the same pair PROD.DAT holds to select a
    // product. HIDDEN must not appear.
    EXPECT_EQ(Read("INFO.DAT"), "0;0;DEMO;INTERIOR Interior;DEMO;\r\n0;3;DEMO;EXTERIOR Exterior;EXTERIOR;\r\n");

    // Removed so that the check below sees only what the failing run leaves: no partial list.
    fs::remove("INFO.DAT");
    Write("GRUPPI.DEF", std::string(3586, '\0')); // shorter than the listed products need
    forms = FakeForms{};
    EXPECT_EQ(Run(), 14);
    EXPECT_FALSE(fs::exists("INFO.DAT"));
}

TEST_F(JobDriverTest, StartUpStoresTheFolders)
{
    // The path has 82 characters, more than the 60 byte folder field in WSTATUS.DTF can hold.
    const std::string longDir = "./" + std::string(80, 'k');
    Write("config.dat", "[MCALC]\r\nFILEDIR=.\r\nKSDIR=" + longDir + "\r\n");
    MatchJob job(forms);
    ASSERT_TRUE(job.StartUp());
    Bytes b = ReadBytes("WSTATUS.DTF");
    EXPECT_EQ(GetText(b, 854, 60), ".");
    // The field that follows directly, at 854 + 60, stays empty rather than holding a cut path
    // that would name another folder. StartUp still succeeds and leaves a note, and GetPaintStatus
    // returns the full path.
    EXPECT_EQ(GetText(b, 914, 60), "");
    ASSERT_EQ(forms.notes.size(), 1u);
    EXPECT_NE(forms.notes[0].find("KSDIR"), std::string::npos);
    PaintStatus ps;
    PaintGlobalStatus st;
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    EXPECT_EQ(st.KsDir, longDir);

    struct Case {
        const char* config;
        const char* message;
    } cases[] = {
        {"KSDIR=.\r\n", "Configuration parameter 'FILEDIR' missing in CONFIG.DAT file !!!"},
        {"FILEDIR=.\r\n", "Configuration parameter 'KSDIR' missing in CONFIG.DAT file !!!"},
    };
    for (const Case& c : cases) {
        Write("config.dat", c.config);
        // A new fake for each case, because messages accumulate and exactly one is expected. A
        // missing parameter stops StartUp, unlike the long path above.
        FakeForms f;
        MatchJob j(f);
        EXPECT_FALSE(j.StartUp());
        ASSERT_EQ(f.messages.size(), 1u);
        EXPECT_EQ(f.messages[0], c.message);
    }
}
