// First-match jobs on the demo calculator folder, run in process: the search,
// its files, the formula it writes and how good that formula is; bad input
// and the faults the search must not have.
#include "matchcalc/Math/Delta.h"
#include "matchcalc/Math_Tinvar/K2Storage.h"
#include "matchcalc/tests/TestFolder.h"
#include "matchcalc/FirstMatch.h"
#include "matchcalc/tools/DemoJobs.h"

#include <cctype>
#include <cstdlib>

using namespace demojobs;
using mc::ParseLong;
using mc::WorkFileExists;

namespace {

fs::path Source()
{
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    return fs::path(src ? src : ".");
}

// A standard of the demo colour cards.
std::vector<double> CardStandard(const char* card, size_t index)
{
    auto colors = ReadCard(Source() / "data/demo/BIN/COLORS" / card);
    return index < colors.size() ? colors[index].Refl : std::vector<double>{};
}

} // namespace

class FirstMatchTest : public WorkFolderTest {
protected:
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        fs::copy(Source() / "data/demo/MCALC", dir_, fs::copy_options::recursive);
        standard_ = CardStandard("TRENDS.BIN", 7);
        ASSERT_EQ(standard_.size(), 31u);
    }
    // Status record fields before the job (the job keeps them).
    template <class F> void EditStatus(F change)
    {
        PaintStatus ps;
        PaintGlobalStatus st;
        if (!ps.GetPaintStatus(&st))
            ps.PaintDefaultStatus(&st);
        st.FileDir = "DATI";
        st.KsDir = "COLORFILE";
        change(st);
        ps.PutPaintStatus(&st);
    }
    int Run()
    {
        forms_ = DirectForms{};
        return RunJob(forms_);
    }
    // ΔE between the target and the can the formula makes, mixed by the kit
    // independently of the matcher.
    static double CanDeltaE(Kit& kit, const FormulaFile& f, const std::vector<double>& target)
    {
        std::map<std::string, double> volumes;
        for (const auto& [name, v] : f.Lines)
            volumes[name] += v[0] * kit.OunceSize / kit.UnitSteps;
        const double nominal = kit.Product.WhiteBaseCan[size_t(f.Base)][1].Nominal;
        return kit.DeltaE(target, kit.Mix(kit.Product.WhiteBaseColorant[size_t(f.Base)], nominal, volumes));
    }
    std::vector<double> standard_;
    DirectForms forms_;
};

TEST_F(FirstMatchTest, DemoJobWritesProgressCandidatesAndAFormulaThatReproducesTheCard)
{
    WriteFirstMatchJob(standard_, 0, 0, 1);
    ASSERT_EQ(Run(), 0);

    // 16 colorants of the product (the completion colorant first): C(16, 4).
    EXPECT_EQ(Read("TOTPERM.DAT"), "PERMUTAZIONI=1820\r\n");
    std::string act = Read("ACTPERM.DAT");
    ASSERT_EQ(act.rfind("ACTPERM=1820\nSPETTRO TEORICO=", 0), 0u) << act;
    EXPECT_EQ(std::count(act.begin(), act.end(), ';'), 31);
    const auto corr = fs::file_size("CORRFILE.DTF");
    EXPECT_EQ(corr % TSImitFormulaSize, 0u);
    EXPECT_EQ(corr / TSImitFormulaSize, forms_.Candidates) << "every ranked candidate is stored";

    std::string text = Read("FORMULA.DAT");
    const char* keys[] = {"MAX_SIZE=", "ACT_SIZE=", "QUALITA=", "NUMERO PIGMENTI=", "BASE USATA="};
    size_t pos = 0;
    for (const char* k : keys) {
        ASSERT_EQ(text.compare(pos, strlen(k), k), 0) << k << "\n" << text;
        pos = text.find("\r\n", pos) + 2;
    }
    EXPECT_EQ(text.rfind("MAX_SIZE=2500;cc\r\n", 0), 0u) << text;
    FormulaFile f = ReadFormula();
    ASSERT_TRUE(f.Ok);
    ASSERT_FALSE(f.Lines.empty());
    const int rows = int(ParseLong(text.substr(text.find("NUMERO PIGMENTI=") + 16)));
    EXPECT_EQ(rows, int(f.Lines.size()));
    for (const auto& line : f.Lines)
        EXPECT_EQ(line.second[0], std::floor(line.second[0])) << "units are whole steps";
    EXPECT_LT(f.DeltaE, 1.0);

    // The can made from the formula, mixed independently, matches the card.
    Kit kit;
    ASSERT_TRUE(kit.Load(0, 0));
    EXPECT_LT(CanDeltaE(kit, f, standard_), 1.0);
}

TEST_F(FirstMatchTest, GramsWhenTheJobAsksForThem)
{
    WriteFirstMatchJob(standard_, 0, 0, 1);
    Write("GETINFO.DAT", "GETINFO=0\r\nTIPOOUTPUT=1;\r\n");
    ASSERT_EQ(Run(), 0);
    FormulaFile f = ReadFormula();
    ASSERT_FALSE(f.Lines.empty());
    std::string text = Read("FORMULA.DAT");
    const std::string first = f.Lines[0].first + "=";
    const std::string value = text.substr(text.find(first) + first.size());
    EXPECT_EQ(value.find('.'), value.find("\r\n") - 4) << "grams with three decimals: " << text;
}

TEST_F(FirstMatchTest, BadInputEndsWithItsCodeAndNoFormula)
{
    struct Case {
        const char* what;
        std::function<void()> set;
        int code;
    } cases[] = {
        {"reflectance of 0", [] { Write("SPETTRO.DAT", ListLine("SPETTRO", std::vector<double>(31, 0.0))); }, 3},
        {"reflectance far above 100 %",
         [] {
             std::vector<double> v(31, 50.0);
             v[5] = 450.0;
             Write("SPETTRO.DAT", ListLine("SPETTRO", v));
         },
         3},
        {"three colorants",
         [] {
             Write("TIPOCALC.DAT", "TIPOCALCOLO=1\r\n");
             Write("ACTBASE.DAT", "BASE=0\r\nLIMITI_LATTA=1\r\n");
             Write("ACTCOL.DAT", "ACTCOL=0,1,2,-1,\r\n");
         },
         10},
        {"no recipe within the residual",
         [this] { EditStatus([](PaintGlobalStatus& st) { st.MaxResidual = 1e-9; }); }, 13},
    };
    for (const Case& c : cases) {
        SetUp();
        WriteFirstMatchJob(standard_, 0, 0, 1);
        c.set();
        EXPECT_EQ(Run(), c.code) << c.what;
        EXPECT_FALSE(WorkFileExists("FORMULA.DAT")) << c.what;
    }
}

TEST_F(FirstMatchTest, FlatGreyIsMatchedAndTheCanReproducesIt)
{
    // A neutral grey lies well inside what the demo colorants reach on a
    // white base: the search must find it, not give up with code 13.
    const std::vector<double> grey(31, 45.0);
    WriteFirstMatchJob(grey, 0, 0, 1);
    ASSERT_EQ(Run(), 0);
    FormulaFile f = ReadFormula();
    ASSERT_TRUE(f.Ok) << Read("FORMULA.DAT");
    ASSERT_FALSE(f.Lines.empty());
    EXPECT_LT(f.DeltaE, 1.0);
    Kit kit;
    ASSERT_TRUE(kit.Load(0, 0));
    EXPECT_LT(CanDeltaE(kit, f, grey), 1.0);
}

TEST_F(FirstMatchTest, TwentyNanometreColorFileMatchesTheCard)
{
    // The kit keeps the 10 nm data to mix the can independently.
    EditStatus([](PaintGlobalStatus&) {});
    Kit kit;
    ASSERT_TRUE(kit.Load(0, 0));
    ASSERT_TRUE(ResampleColorFileTo20nm("COLORFILE/" + kit.Product.ColorFile + ".KSF"));
    WriteFirstMatchJob(standard_, 0, 0, 1);
    ASSERT_EQ(Run(), 0);
    // Progress and the formula on the 16 wavelengths of the file.
    const std::string act = Read("ACTPERM.DAT");
    ASSERT_EQ(act.rfind("ACTPERM=1820\nSPETTRO TEORICO=", 0), 0u) << act;
    EXPECT_EQ(std::count(act.begin(), act.end(), ';'), 16);
    FormulaFile f = ReadFormula();
    ASSERT_TRUE(f.Ok) << Read("FORMULA.DAT");
    EXPECT_LT(f.DeltaE, 1.0);
    InitMathLib(400, 700, 10);
    EXPECT_LT(CanDeltaE(kit, f, standard_), 1.0);
}

TEST_F(FirstMatchTest, CandidatesThatCannotBeStoredAreNotRanked)
{
    // CORRFILE.DTF cannot be created: a folder of that name that stays.
    fs::create_directory("CORRFILE.DTF");
    Write("CORRFILE.DTF/keep", "x");
    WriteFirstMatchJob(standard_, 0, 0, 1);
    EXPECT_EQ(Run(), 13);
    EXPECT_EQ(forms_.Candidates, 0u);
    EXPECT_FALSE(WorkFileExists("FORMULA.DAT"));
}

// The search object on the demo data, set up as the job driver leaves it.
class FirstMatchUnitTest : public FirstMatchTest {
protected:
    void SetUp() override
    {
        FirstMatchTest::SetUp();
        EditStatus([this](PaintGlobalStatus& st) {
            for (size_t i = 0; i < 31; ++i)
                st.StandardSpectrum[i] = standard_[i];
            st.StandardStart = 400;
            st.StandardEnd = 700;
            st.StandardStep = 10;
        });
        PaintStatus::SetRunFolders("DATI", "COLORFILE");
        PaintProdotti db;
        ASSERT_TRUE(db.OpenGruppi());
        ASSERT_TRUE(db.GetGruppi(&product_, 0, 0));
        db.CloseGruppi();
        PaintColorFile cf;
        ASSERT_TRUE(cf.OpenColorFile(product_.ColorFile));
        std::vector<std::int16_t> numbers{product_.CompletionColorant};
        for (int k = 0; k < product_.NumColorants; ++k)
            numbers.push_back(product_.Colorant[size_t(k)]);
        colorants_.resize(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i)
            ASSERT_TRUE(cf.GetColorant(&colorants_[i], numbers[i]));
        pack_ = TSCalRic{};
        pack_.NumComponents = 4;
        pack_.NumColorants = std::int16_t(colorants_.size());
        pack_.Colorants = colorants_.data();
        pack_.TotalQuantity = pack_.TotalVolume = 100.0;
        pack_.BaseIndex = -1;
        pack_.CanIndex = 1;
        SetText(pack_.ColorFileName, product_.ColorFile);
    }
    sProdotto product_;
    std::vector<TSKes> colorants_;
    TSCalRic pack_;
};

TEST_F(FirstMatchUnitTest, CombinationsWithTwoWhiteKindColorantsAreSkipped)
{
    // The completion colorant and a second white-kind record with two
    // tinting colorants: the only combination holds two whites.
    PaintColorFile cf;
    ASSERT_TRUE(cf.OpenColorFile(product_.ColorFile));
    TSKes base;
    ASSERT_TRUE(cf.GetColorant(&base, product_.WhiteBaseColorant[0]));
    ASSERT_EQ(base.ColorantKind, 1);
    std::vector<TSKes> four{colorants_[0], colorants_[2], colorants_[3], base};
    pack_.Colorants = four.data();
    pack_.NumColorants = 4;
    FirstMatch fm(&pack_, &product_, 1);
    ASSERT_TRUE(fm.Create());
    fm.JobSetUp();
    std::int16_t comb[8] = {0, 1, 2, 3};
    int whites = 0, colors = 0;
    fm.BuildPacks(comb, whites, colors);
    EXPECT_EQ(whites, 2);
    EXPECT_EQ(fm.CalcoloRicettaPOS(), 1);
    EXPECT_TRUE(fm.Classifica.empty());
}

TEST_F(FirstMatchUnitTest, CompletionColorantGetsItsShareOnce)
{
    FirstMatch fm(&pack_, &product_, 1);
    ASSERT_TRUE(fm.Create());
    const std::int16_t white = product_.WhiteBaseColorant[0], cc = product_.CompletionColorant, other = 3;
    // The candidate as stored: 10 of a colorant, 90 of the completion colorant.
    fm.FormulaPOS = TSImit_Formula{};
    fm.FormulaPOS.NumColorants = 2;
    fm.FormulaPOS.ColorantCode[0] = other;
    fm.FormulaPOS.Weight[0] = 10.0;
    fm.FormulaPOS.ColorantCode[1] = cc;
    fm.FormulaPOS.Weight[1] = 90.0;
    // The fitted recipe holds the colorant, the completion colorant and the base.
    TSImit_Formula f;
    f.NumColorants = 3;
    const std::int16_t codes[] = {other, cc, white};
    for (int i = 0; i < 3; ++i) {
        f.ColorantCode[i] = codes[i];
        f.Volume[i] = f.Weight[i] = i == 2 ? 1000.0 : 20.0;
        f.Density[i] = 1.0;
    }
    fm.BaseIndex = 0;
    fm.CanIndex = 1;
    const double minTotal = product_.WhiteBaseCan[0][1].MinTotal;
    const double total = minTotal - 100.0; // a gap of 100
    fm.RicettaDiCompletamento(&f, total);
    EXPECT_EQ(f.NumColorants, 3);
    EXPECT_NEAR(f.Volume[0], 20.0 + 10.0, 1e-9);
    EXPECT_NEAR(f.Volume[1], 20.0 + 90.0, 1e-9) << "the completion colorant's share, once";
    EXPECT_NEAR(f.Volume[2], 1000.0, 1e-9) << "the white base is never topped up";
}

TEST_F(FirstMatchUnitTest, FinalFormulaComparesEveryIlluminantWithoutGapReduction)
{
    FirstMatch fm(&pack_, &product_, 1);
    ASSERT_TRUE(fm.Create());
    ASSERT_EQ(fm.CalcoloRicettaPOS(), 2);
    const TSImit_Formula& f = fm.FormulaFinalePOS;
    ASSERT_GE(fm.NumIlluminants, 2);
    for (int k = 0; k < fm.NumIlluminants; ++k) {
        double d[6];
        DeltaCielab(pack_.StandardSpectrum, f.TheoSpectrum, *fm.Illuminants[k], d, 0);
        for (int v = 0; v < 6; ++v)
            EXPECT_DOUBLE_EQ(f.IllumDelta[k][v], d[v]) << k << " " << v;
    }
    // The record read back from CORRFILE.DTF is the one written.
    TSImit_Formula back;
    ASSERT_TRUE(fm.Get_Ric_Struct(1, &back));
    const std::string file = Read("CORRFILE.DTF");
    EXPECT_EQ(back.Encode(), mc::Bytes(file.begin(), file.begin() + 3064));
    EXPECT_FALSE(fm.Get_Ric_Struct(std::int32_t(fm.Classifica.size()) + 1, &back));
}

namespace {

// A colour pack as filled from a colorant record: its tint rows first, its
// full-strength row last, K times `scale`.
void ExpectColorPack(const ColPack_K2& p, const TSKes& t, int nwl, double scale, const std::string& what)
{
    ASSERT_EQ(p.NumLevels, t.NumLevels + 1) << what;
    for (int l = 0; l < p.NumLevels; ++l) {
        const size_t src = l < p.NumLevels - 1 ? size_t(l + 1) : 0;
        EXPECT_EQ(p.LevelConc[l], t.LevelConc[src]) << what << " level " << l;
        for (int w = 0; w < nwl; ++w) {
            ASSERT_DOUBLE_EQ(p.K[l][w], t.K[src][size_t(w)] * scale) << what << " level " << l << " at " << w;
            ASSERT_DOUBLE_EQ(p.S[l][w], t.S[src][size_t(w)]) << what << " level " << l << " at " << w;
        }
    }
}

// A white substrate: row 0 alone, S times `scale`.
void ExpectWhitePack(const ColPack_K2& p, const TSKes& t, int nwl, double scale, const std::string& what)
{
    ASSERT_EQ(p.NumLevels, 1) << what;
    for (int w = 0; w < nwl; ++w) {
        ASSERT_DOUBLE_EQ(p.K[0][w], t.K[0][size_t(w)]) << what << " at " << w;
        ASSERT_DOUBLE_EQ(p.S[0][w], t.S[0][size_t(w)] * scale) << what << " at " << w;
    }
}

// A record of the given name with flat K and S, row 1 apart from row 0.
TSKes FlatRecord(int number, const std::string& name, double k, double s)
{
    TSKes t = MakeColorant(number, name, k, s);
    for (int w = 0; w < 31; ++w) {
        t.K[1][size_t(w)] = k + 0.5;
        t.S[1][size_t(w)] = s + 0.5;
    }
    return t;
}

// Every candidate the search stored.
std::vector<TSImit_Formula> Candidates(const FirstMatch& fm)
{
    std::vector<TSImit_Formula> out;
    for (std::int32_t n = 1; n <= std::int32_t(fm.Classifica.size()); ++n) {
        TSImit_Formula f;
        if (fm.Get_Ric_Struct(n, &f))
            out.push_back(f);
    }
    return out;
}

} // namespace

TEST_F(FirstMatchUnitTest, StrengthFactorScalesColorKAndWhiteSButNeverTheSubstrateColor)
{
    FirstMatch fm(&pack_, &product_, 1);
    ASSERT_TRUE(fm.Create());
    fm.JobSetUp();
    const int nwl = fm.NumWavelengths;
    ASSERT_EQ(colorants_[0].ColorantKind, 1);
    for (int i = 1; i <= 4; ++i)
        ASSERT_NE(colorants_[size_t(i)].ColorantKind, 1);
    struct Case {
        double factor, scale;
    } cases[] = {{1.0, 1.0}, {0.0, 1.0}, {-1.0, 1.0}, {1.2, 1.2}, {0.9, 0.9}};
    for (const Case& c : cases) {
        for (int i = 0; i <= 4; ++i)
            colorants_[size_t(i)].StrengthFactor = c.factor;
        const std::string what = "factor " + std::to_string(c.factor);
        // With the white-kind colorant: three colour packs over the white.
        std::int16_t comb[8] = {0, 1, 2, 3};
        int whites = 0, colors = 0;
        fm.BuildPacks(comb, whites, colors);
        ASSERT_EQ(whites, 1);
        ASSERT_EQ(colors, 3);
        for (int m = 0; m < 3; ++m)
            ExpectColorPack(Colors[m], colorants_[size_t(m + 1)], nwl, c.scale, what + " colour " + std::to_string(m));
        ExpectWhitePack(DefaultColor, colorants_[0], nwl, c.scale, what + " white");
        // Without one: the last colorant is the substrate, all its levels, unscaled.
        std::int16_t noWhite[8] = {1, 2, 3, 4};
        fm.BuildPacks(noWhite, whites, colors);
        ASSERT_EQ(whites, 0);
        ASSERT_EQ(colors, 3);
        for (int m = 0; m < 3; ++m)
            ExpectColorPack(Colors[m], colorants_[size_t(m + 1)], nwl, c.scale, what + " colour " + std::to_string(m));
        ExpectColorPack(DefaultColor, colorants_[4], nwl, 1.0, what + " substrate");
    }
}

TEST_F(FirstMatchUnitTest, ColorantLimitsRefuseCombinationsOutsideThem)
{
    FirstMatch fm(&pack_, &product_, 1);
    // The white first: the unit quantities list the colours, then the white.
    const std::int16_t comb[8] = {0, 1, 2, 3};
    struct Case {
        const char* what;
        int colorant;
        double minConc, maxConc;
        double unit[4];
        bool broken;
    } cases[] = {
        {"1.5 % under a minimum of 2", 1, 2.0, 0.0, {0.015, 0.1, 0.1, 0.775}, true},
        {"no minimum", 1, 0.0, 0.0, {0.015, 0.1, 0.1, 0.775}, false},
        {"at the minimum", 1, 2.0, 0.0, {0.02, 0.1, 0.1, 0.78}, false},
        {"over a maximum of 5", 1, 0.0, 5.0, {0.06, 0.1, 0.1, 0.74}, true},
        {"at the maximum", 1, 0.0, 5.0, {0.05, 0.1, 0.1, 0.75}, false},
        {"the third colour under its minimum", 3, 2.0, 0.0, {0.1, 0.1, 0.015, 0.785}, true},
        {"the white's limits are not looked at", 0, 90.0, 1.0, {0.1, 0.1, 0.1, 0.7}, false},
    };
    const std::vector<TSKes> original = colorants_;
    for (const Case& c : cases) {
        colorants_ = original;
        pack_.Colorants = colorants_.data();
        colorants_[size_t(c.colorant)].MinConc = c.minConc;
        colorants_[size_t(c.colorant)].MaxConc = c.maxConc;
        EXPECT_EQ(fm.CheckLimiteMinMax(c.unit, comb), c.broken) << c.what;
    }
    colorants_ = original;
    pack_.Colorants = colorants_.data();

    // The search keeps no candidate that breaks a limit.
    pack_.NumColorants = 8;
    const std::int16_t limited = colorants_[2].ColorantNumber;
    auto largestShare = [&](double maxConc) {
        colorants_[2].MaxConc = maxConc;
        FirstMatch search(&pack_, &product_, 1);
        EXPECT_TRUE(search.Create());
        search.CalcoloRicettaPOS();
        double largest = 0.0;
        for (const TSImit_Formula& f : Candidates(search))
            for (int i = 0; i < f.NumColorants; ++i)
                if (f.ColorantCode[i] == limited)
                    largest = std::max(largest, f.Fraction[i]);
        return largest;
    };
    ASSERT_GT(largestShare(0.0), 0.02) << "without a limit the colorant is used above 1 %";
    EXPECT_LE(largestShare(1.0), 0.01);
}

TEST_F(FirstMatchUnitTest, PseudoTitaniumFileReplacesTheCombinationsDataByName)
{
    // colorants_[4] is the product's coloured base, with a pseudo-titanium
    // file holding the white, colorants 1 and 4 by name, colorant 2 by a
    // name in lower case, and not colorant 3.
    product_.NumColouredBases = 1;
    product_.ColouredBaseColorant[0] = colorants_[4].ColorantNumber;
    product_.PseudoTitaniumFile[0] = "PSEUDO";
    std::string lower = colorants_[2].ColorantName;
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_NE(lower, colorants_[2].ColorantName);
    std::vector<TSKes> pseudo = {FlatRecord(1, colorants_[0].ColorantName, 0.02, 3.0),
                                 FlatRecord(2, colorants_[1].ColorantName, 7.0, 0.3), FlatRecord(3, lower, 8.0, 0.4),
                                 FlatRecord(4, colorants_[4].ColorantName, 9.0, 0.5)};
    pseudo[1].StrengthFactor = 1.5; // the file's data go in unscaled
    WriteColorFile("COLORFILE/PSEUDO.KSF", MakeBase(), pseudo);

    FirstMatch fm(&pack_, &product_, 1);
    ASSERT_TRUE(fm.Create());
    fm.JobSetUp();
    const int nwl = fm.NumWavelengths;
    const std::int16_t withWhite[8] = {0, 1, 2, 4}, noWhite[8] = {1, 2, 3, 4};
    int whites = 0, colors = 0;

    // The flag off: no list, nothing replaced.
    EXPECT_FALSE(fm.PseudoTitanioPresente());
    fm.AllocaStrutturaPseudoTitanio();
    fm.BuildPacks(withWhite, whites, colors);
    fm.SostituisciKSPseudoTitanio(withWhite, whites);
    ExpectColorPack(Colors[0], colorants_[1], nwl, 1.0, "flag off");

    product_.PseudoTitaniumFlag[0] = 1;
    ASSERT_TRUE(fm.PseudoTitanioPresente());
    ASSERT_TRUE(fm.AllocaStrutturaPseudoTitanio());

    fm.BuildPacks(withWhite, whites, colors);
    ASSERT_EQ(fm.QuanteBasiColorateInPermut(withWhite), 1);
    fm.SostituisciKSPseudoTitanio(withWhite, whites);
    ExpectColorPack(Colors[0], pseudo[1], nwl, 1.0, "with white, colorant 1");
    ExpectColorPack(Colors[1], colorants_[2], nwl, 1.0, "with white, colorant 2 (name in another case)");
    ExpectColorPack(Colors[2], pseudo[3], nwl, 1.0, "with white, the coloured base");
    // The white becomes a full multi-level pack of the file's record.
    ExpectColorPack(DefaultColor, pseudo[0], nwl, 1.0, "with white, the white");

    fm.BuildPacks(noWhite, whites, colors);
    fm.SostituisciKSPseudoTitanio(noWhite, whites);
    ExpectColorPack(Colors[0], pseudo[1], nwl, 1.0, "no white, colorant 1");
    ExpectColorPack(Colors[1], colorants_[2], nwl, 1.0, "no white, colorant 2");
    ExpectColorPack(Colors[2], colorants_[3], nwl, 1.0, "no white, colorant 3 (not in the file)");
    ExpectColorPack(DefaultColor, pseudo[3], nwl, 1.0, "no white, the coloured base as substrate");

    // A combination without the coloured base is not touched.
    const std::int16_t plain[8] = {0, 1, 2, 3};
    fm.BuildPacks(plain, whites, colors);
    EXPECT_EQ(fm.QuanteBasiColorateInPermut(plain), 0);
    fm.DeallocaStrutturaPseudoTitanio();
    fm.SostituisciKSPseudoTitanio(withWhite, 1);
    ExpectColorPack(Colors[0], colorants_[1], nwl, 1.0, "lists freed");
}

TEST_F(FirstMatchUnitTest, ParallelColorFileGivesItsWhiteBaseItsOwnData)
{
    // A parallel file for white base 1 only: its first record is the base,
    // then colorant 1 by name; colorant 2 is not in it.
    ASSERT_GE(product_.NumWhiteBases, 2);
    product_.ParallelColorFile[1] = "PARA";
    std::vector<TSKes> para = {FlatRecord(1, "Parallel base", 0.01, 6.0),
                               FlatRecord(2, colorants_[1].ColorantName, 4.0, 0.2)};
    WriteColorFile("COLORFILE/PARA.KSF", MakeBase(), para);
    FirstMatch fm(&pack_, &product_, 1);
    ASSERT_TRUE(fm.Create());
    fm.JobSetUp();
    ASSERT_TRUE(fm.AllocaStrutturaBaseBiancaParallela());

    PaintColorFile cf;
    ASSERT_TRUE(cf.OpenColorFile(product_.ColorFile));
    TSKes white0, white1;
    ASSERT_TRUE(cf.GetColorant(&white0, product_.WhiteBaseColorant[0]));
    ASSERT_TRUE(cf.GetColorant(&white1, product_.WhiteBaseColorant[1]));
    cf.CloseColorFile();
    struct Case {
        const char* what;
        TSKes record;
        std::int16_t base;
        bool isBase;
        const TSKes* source; // whose row 0 it takes; null: unchanged
    } cases[] = {
        {"white base 0 has no parallel file", white0, 0, true, nullptr},
        {"white base 1: the file's first record", white1, 1, true, &para[0]},
        {"colorant 1 by name", colorants_[1], 1, false, &para[1]},
        {"colorant 2 is not in the file", colorants_[2], 1, false, nullptr},
        {"colorant 1 on base 0", colorants_[1], 0, false, nullptr},
    };
    for (const Case& c : cases) {
        TSKes r = c.record;
        fm.SostituisciKSBaseBiancaParallela(&r, c.base, c.isBase);
        const TSKes& row0 = c.source ? *c.source : c.record;
        EXPECT_EQ(r.K[0], row0.K[0]) << c.what;
        EXPECT_EQ(r.S[0], row0.S[0]) << c.what;
        for (size_t l = 1; l < 8; ++l) {
            EXPECT_EQ(r.K[l], c.record.K[l]) << c.what << ": other levels stay";
            EXPECT_EQ(r.S[l], c.record.S[l]) << c.what << ": other levels stay";
        }
        EXPECT_EQ(r.LevelConc, c.record.LevelConc) << c.what;
        EXPECT_EQ(r.Price, c.record.Price) << c.what;
    }

    // The recalculation on a white base solves with those data.
    auto recalculated = [&](std::int16_t base) {
        TSImit_Formula f;
        f.NumColorants = 4;
        const TSKes* slots[] = {&colorants_[1], &colorants_[2], &colorants_[3], &colorants_[0]};
        for (int i = 0; i < 4; ++i) {
            f.ColorantCode[i] = slots[i]->ColorantNumber;
            f.ColorantKind[i] = slots[i]->ColorantKind;
        }
        fm.BaseIndex = base;
        fm.CalcolaRicettaSuBaseBianca(&f, base);
    };
    auto scale = [](const TSKes& t) {
        return t.StrengthFactor > 0 && t.StrengthFactor != 1.0 ? t.StrengthFactor : 1.0;
    };
    const int nwl = fm.NumWavelengths;
    recalculated(1);
    TSKes white1Para = white1, colorant1Para = colorants_[1];
    white1Para.K[0] = para[0].K[0];
    white1Para.S[0] = para[0].S[0];
    colorant1Para.K[0] = para[1].K[0];
    colorant1Para.S[0] = para[1].S[0];
    ExpectWhitePack(DefaultColor, white1Para, nwl, scale(white1), "base 1");
    ExpectColorPack(Colors[0], colorant1Para, nwl, scale(colorants_[1]), "colorant 1 on base 1");
    ExpectColorPack(Colors[1], colorants_[2], nwl, scale(colorants_[2]), "colorant 2 on base 1");
    recalculated(0);
    ExpectWhitePack(DefaultColor, white0, nwl, scale(white0), "base 0");
    ExpectColorPack(Colors[0], colorants_[1], nwl, scale(colorants_[1]), "colorant 1 on base 0");
    fm.DeallocaStrutturaBaseBiancaParallela();
}

TEST_F(FirstMatchUnitTest, PigmentLoadingOnlyWithAContrastRatioAndTheFillerIsPricedAsBase)
{
    pack_.NumColorants = 8;
    const std::string config = Read("config.dat");
    struct Case {
        const char* what;
        std::string extra;
        bool loading;
    } cases[] = {
        {"no contrast ratio", "", false},
        {"a contrast ratio without a film thickness", "CR=98\r\n", false},
        {"both", "CR=98\r\nSPESSORE=50\r\n", true},
    };
    for (const Case& c : cases) {
        Write("config.dat", config + c.extra);
        pack_.HidingGiven = 0;
        FirstMatch fm(&pack_, &product_, 1);
        ASSERT_TRUE(fm.Create());
        fm.CalcoloRicettaPOS();
        const std::vector<TSImit_Formula> candidates = Candidates(fm);
        ASSERT_FALSE(candidates.empty()) << c.what;
        int loaded = 0;
        for (const TSImit_Formula& f : candidates) {
            double raw = 0.0;
            for (int j = 0; j < f.NumColorants; ++j)
                raw += f.Weight[j] * f.ColorantUnitPrice[j];
            if (f.HasPigmentLoading == 0) {
                EXPECT_EQ(f.FillerPercent, 0.0) << c.what;
                EXPECT_NEAR(f.ColorantPrice, raw, 1e-9 * raw) << c.what;
                continue;
            }
            ++loaded;
            EXPECT_GT(f.FillerPercent, 0.0) << c.what;
            EXPECT_LT(f.FillerPercent, 99.99) << c.what;
            const double filler = f.FillerPercent;
            EXPECT_NEAR(f.ColorantPrice, (100 - filler) * raw / 100 + filler * f.BasePrice / 100 * f.TotalWeight,
                        1e-9 * f.ColorantPrice)
                << c.what;
        }
        if (c.loading)
            EXPECT_GT(loaded, int(candidates.size()) / 2) << c.what;
        else
            EXPECT_EQ(loaded, 0) << c.what;
    }
}

TEST(ImitFormulaRecord, RoundTripsAndKeepsItsLayout)
{
    TSImit_Formula f;
    f.NumColorants = 5;
    f.StdSpectrum[38] = 12.5;
    SetText(f.ColorantName[7], "GR Phthalo green");
    f.IllumDelta[7][5] = -0.25;
    f.Units384[7] = 1234;
    f.QualityIndex = 0.125;
    f.AddPrice = 9.5;
    mc::Bytes b = f.Encode();
    ASSERT_EQ(b.size(), 3064u);
    EXPECT_EQ(mc::GetF64(b, 2708), 0.125);
    EXPECT_EQ(mc::GetF64(b, 2732), 9.5);
    EXPECT_EQ(mc::GetI32(b, 2472 + 28), 1234);
    EXPECT_EQ(mc::GetText(b, 732 + 7 * 40, 40), "GR Phthalo green");
    TSImit_Formula g;
    g.Decode(b);
    EXPECT_EQ(g.Encode(), b);
}

TEST(FirstMatchRanking, CloseMatchesByMetamerismOthersByColorDifference)
{
    TSCalRic pack;
    sProdotto product;
    FirstMatch fm(&pack, &product, 1);
    // Rows as the search left them: "progr.", "Delta E", "Met.".
    fm.Classifica = {{"1", "0.01", "0.50"}, {"2", "0.03", "0.20"}, {"3", "0.03", "0.90"}, {"4", "0.40", "0.10"},
                     {"5", "0.40", "0.05"}, {"6", "1.20", "0.00"}};
    struct Case {
        double de, met;
        int pos;
    } cases[] = {
        {0.02, 0.30, 0}, // below 0.03: before the first close row with more metamerism
        {0.02, 0.60, 2}, // ... which here is row 2
        {0.02, 1.00, 3}, // or before the first row above 0.03
        {0.03, 0.00, 3}, // exactly 0.03: by colour difference, after every 0.03 row
        {0.40, 0.00, 5}, // equal texts keep the earlier rows first
        {0.00, 0.00, 0},
        {2.00, 0.00, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fm.RankPosition(c.de, c.met), c.pos) << c.de << " " << c.met;
    // Only the first 60 rows are looked at.
    fm.Classifica.assign(75, {"1", "0.10", "0.00"});
    EXPECT_EQ(fm.RankPosition(3.0, 0.0), 60);
}

TEST(FirstMatchPrice, ColorantsByWeightBaseByCanAndProductPrice)
{
    TSCalRic pack;
    sProdotto product;
    product.NumWhiteBases = 1;
    product.WhiteBaseColorant[0] = 20;
    product.WhiteBaseCan[0][2] = CanRecord{3500, 3400, 3800, 4000};
    product.WhiteBaseCan[1][2] = CanRecord{3000, 3000, 3300, 3500};
    FirstMatch fm(&pack, &product, 1);
    fm.CanIndex = 2;
    TSImit_Formula f;
    f.NumColorants = 3;
    const std::int16_t codes[] = {5, 6, 20};
    const double weights[] = {0.0009, 0.001, 3500}, prices[] = {1000.0, 2000.0, 8.0};
    for (int i = 0; i < 3; ++i) {
        f.ColorantCode[i] = codes[i];
        f.Weight[i] = weights[i];
        f.ColorantUnitPrice[i] = prices[i];
    }
    fm.BaseIndex = 0;
    product.WhiteBaseCanPrice[0][2] = 4.25f;
    fm.CalcolaPrezzo(&f);
    EXPECT_DOUBLE_EQ(f.ColorantPrice, 0.001 * 2000.0 / 1000.0); // 0.0009 adds nothing
    EXPECT_DOUBLE_EQ(f.BasePartPrice, 14.875);
    EXPECT_DOUBLE_EQ(f.TotalPrice, f.BasePartPrice + f.ColorantPrice);
    product.WhiteBaseCanPrice[0][2] = 0.0f; // falls back to the base colorant's price
    fm.CalcolaPrezzo(&f);
    EXPECT_DOUBLE_EQ(f.BasePartPrice, 8.0 / 1000.0 * 3500);
    // The transparent base: its own price, else the colour file's base price.
    fm.BaseIndex = 1;
    f.BasePrice = 6.0;
    fm.CalcolaPrezzo(&f);
    EXPECT_DOUBLE_EQ(f.BasePartPrice, 6.0 / 1000.0 * 3000);
}

TEST_F(FirstMatchTest, ColoredBaseTakesPartAsAColorantAndCarriesTheCan)
{
    // The deepest white base of the demo becomes the product's one coloured
    // base; the transparent base keeps its place after the white bases.
    PaintStatus::SetRunFolders("DATI", "COLORFILE");
    PaintProdotti db;
    sProdotto p;
    ASSERT_TRUE(db.OpenGruppi());
    ASSERT_TRUE(db.GetGruppi(&p, 0, 0));
    ASSERT_EQ(p.NumWhiteBases, 3);
    p.NumWhiteBases = 2;
    p.NumColouredBases = 1;
    p.ColouredBaseColorant[0] = p.WhiteBaseColorant[2];
    p.ColouredBaseCan[0] = p.WhiteBaseCan[2];
    p.WhiteBaseCan[2] = p.WhiteBaseCan[3];
    p.WhiteBaseColorant[2] = p.WhiteBaseColorant[3];
    p.WhiteBaseCan[3] = {};
    p.WhiteBaseColorant[3] = 0;
    ASSERT_TRUE(db.PutGruppi(&p, 0, 0));
    db.CloseGruppi();
    PaintStatus::ClearRunFolders();

    // A deep colour of the cards, made on that base.
    auto cards = ReadCard(Source() / "data/demo/BIN/COLORS/CLASSIC.BIN");
    ASSERT_GT(cards.size(), 23u);
    WriteFirstMatchJob(cards[23].Refl, 0, 0, 1);
    ASSERT_EQ(Run(), 0);
    FormulaFile f = ReadFormula();
    ASSERT_TRUE(f.Ok);
    EXPECT_LT(f.DeltaE, 1.0);
    EXPECT_NE(Read("FORMULA.DAT").find("BASE USATA=3,BASE D\r\n"), std::string::npos) << Read("FORMULA.DAT");

    // The job naming the coloured base solves only combinations holding it.
    Write("TIPOCALC.DAT", "TIPOCALCOLO=1\r\n");
    Write("ACTBASE.DAT", "BASE=3\r\nLIMITI_LATTA=0\r\n");
    std::string cols = "ACTCOL=0,";
    for (int k = 1; k <= 15; ++k)
        cols += std::to_string(k) + ",";
    Write("ACTCOL.DAT", cols + "-1,\r\n");
    ASSERT_EQ(Run(), 0);
    // C(17, 4) combinations, of which those holding the base were solved.
    EXPECT_EQ(Read("TOTPERM.DAT"), "PERMUTAZIONI=2380\r\n");
    EXPECT_NE(Read("FORMULA.DAT").find("BASE USATA=3,BASE D\r\n"), std::string::npos) << Read("FORMULA.DAT");
    EXPECT_LT(ReadFormula().DeltaE, 1.0);
}

// The demo range reaches what a shop is asked for: a pale green read on the
// demo instrument in every can of every product, and strong colours of every
// hue family (which need the deep and the clear bases and room in the can),
// each with a formula whose can, mixed independently, matches within 1.0.
TEST_F(FirstMatchTest, TheDemoRangeMatchesAPaleGreenInEveryCanAndStrongColors)
{
    struct Job {
        std::string what;
        std::vector<double> standard;
        int product, can;
    };
    // L* 83.5, a* -12.9, b* 8.0 on the demo instrument.
    const std::vector<double> paleGreen = SingleHumpCurve(10, 24, 44, {1});
    std::vector<Job> jobs;
    const int cans[] = {5, 4, 3};
    for (int product = 0; product < 3; ++product)
        for (int can = 0; can < cans[product]; ++can)
            jobs.push_back({"pale green", paleGreen, product, can});
    for (const CardColor& c : StrongColors())
        jobs.push_back({c.Code, c.Refl, 0, 1});
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.what + " product " + std::to_string(job.product) + " can " + std::to_string(job.can));
        WriteFirstMatchJob(job.standard, 0, job.product, job.can);
        const int code = Run();
        FormulaFile f = ReadFormula();
        if (code != 0 || !f.Ok) {
            ADD_FAILURE() << "code " << code;
            continue;
        }
        EXPECT_LE(f.DeltaE, 1.0);
        Kit kit;
        ASSERT_TRUE(kit.Load(0, job.product));
        std::map<std::string, double> amounts;
        for (const auto& [name, v] : f.Lines)
            amounts[name] += v[0] * kit.OunceSize / kit.UnitSteps;
        EXPECT_LE(kit.DeltaE(job.standard, kit.MixInCan(f.Base, job.can, amounts)), 1.0);
    }
}
