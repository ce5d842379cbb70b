// Batch-correction jobs on the demo calculator folder, run in process, and
// the correction record's can limits.
#include "matchcalc/tests/TestFolder.h"
#include "matchcalc/BatchCorrection.h"
#include "matchcalc/tools/DemoJobs.h"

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

// Captures the pack the job driver hands to the correction.
struct CapturingForms : DirectForms {
    TSCalRic pack;
    std::vector<TSKes> records;
    void RunCorrezioneCalculation(TSCalRic* p, std::int32_t folded, double volume) override
    {
        // Both copies are taken before the real calculation runs, so they show what the driver
        // handed over and not what the correction made of it.
        pack = *p;
        records.assign(p->Colorants, p->Colorants + p->NumColorants);
        DirectForms::RunCorrezioneCalculation(p, folded, volume);
    }
};

} // namespace

class BatchCorrectionTest : public WorkFolderTest {
protected:
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        fs::copy(Source() / "data/demo/MCALC", dir_, fs::copy_options::recursive);
        auto cards = ReadCard(Source() / "data/demo/BIN/COLORS/TRENDS.BIN");
        ASSERT_GT(cards.size(), 30u);
        standard_ = cards[30].Refl;
    }

    // A first match of the standard, then a batch of its formula with
    // `keep` of the largest colorant; the batch's own colour difference.
    double MakeBatch(double keep, bool withWhite = false)
    {
        // The first match has to run and its formula be read before the correction's job files are
        // written, because both jobs use the same folder and the same formula file.
        WriteFirstMatchJob(standard_, 0, 0, 1);
        DirectForms first;
        EXPECT_EQ(RunJob(first), 0);
        FormulaFile f = ReadFormula();
        EXPECT_TRUE(f.Ok);
        kit_ = std::make_unique<Kit>();
        EXPECT_TRUE(kit_->Load(0, 0));
        size_t largest = 0;
        for (size_t j = 1; j < f.Lines.size(); ++j)
            if (f.Lines[j].second[0] > f.Lines[largest].second[0])
                largest = j;
        std::vector<double> units, idx;
        volumes_.clear();
        for (size_t j = 0; j < f.Lines.size(); ++j) {
            // Rounding down keeps whole steps, as ACTQUANT.DAT is written without decimals: 45
            // steps at 0.7 are 31.5, so 31. The mixed batch and the batch described to the job are
            // then the same.
            const double u = j == largest ? std::floor(f.Lines[j].second[0] * keep) : f.Lines[j].second[0];
            units.push_back(u);
            idx.push_back(kit_->ActColIndex(f.Lines[j].first));
            // Steps become a volume through the ounce size. The sum is kept by colorant name, so a
            // colorant listed twice is added up.
            volumes_[f.Lines[j].first] += u * kit_->OunceSize / kit_->UnitSteps;
        }
        // The white paste is given to the job as 40 steps at colorant index 0, and mixed here
        // under the completion colorant's name.
        if (withWhite) {
            units.push_back(40);
            idx.push_back(0);
            volumes_[kit_->ByNumber[kit_->Product.CompletionColorant].ColorantName] +=
                40 * kit_->OunceSize / kit_->UnitSteps;
        }
        base_ = f.Base;
        baseNumber_ = kit_->Product.WhiteBaseColorant[size_t(base_)];
        // The can is size index 1 throughout these tests; those that change MaxSize must change
        // the same entry.
        nominal_ = kit_->Product.WhiteBaseCan[size_t(base_)][1].Nominal;
        batch_ = kit_->Mix(baseNumber_, nominal_, volumes_);
        // These files turn the next run into a correction. ACTCOL and ACTQUANT are parallel lists,
        // so the colorant and quantity of one line must stand at the same position.
        Write("GETINFO.DAT", "GETINFO=3\r\n");
        Write("BATCH.DAT", ListLine("BATCH", batch_));
        Write("TIPOCALC.DAT", "TIPOCALCOLO=1\r\n");
        Write("ACTBASE.DAT", "BASE=" + std::to_string(base_) + "\r\nLIMITI_LATTA=1\r\n");
        Write("ACTCOL.DAT", ListLine("ACTCOL", idx, "%.0f,"));
        Write("ACTQUANT.DAT", ListLine("ACTQUANT", units, "%.0f,"));
        return kit_->DeltaE(standard_, batch_);
    }
    // Colour difference of the batch with the additions of formula.dat.
    double Corrected(const FormulaFile& f)
    {
        // Works on a copy, so the batch itself stays as made. Only the first value of a line, the
        // addition, is used: the second is the new recipe, and adding that would count the batch
        // twice.
        std::map<std::string, double> v = volumes_;
        for (const auto& [name, values] : f.Lines)
            v[name] += values[0] * kit_->OunceSize / kit_->UnitSteps;
        return kit_->DeltaE(standard_, kit_->Mix(baseNumber_, nominal_, v));
    }

    std::vector<double> standard_, batch_;
    std::unique_ptr<Kit> kit_;
    // Volumes of the colorants alone; the base is passed to Mix separately as nominal_.
    std::map<std::string, double> volumes_;
    int base_ = 0, baseNumber_ = 0;
    double nominal_ = 0;
};

TEST_F(BatchCorrectionTest, BatchShortOfOneColorantIsBroughtBackToTheStandard)
{
    const double before = MakeBatch(0.7);
    // The batch must start visibly off the standard, or a small difference afterwards would prove
    // nothing.
    ASSERT_GT(before, 1.0);
    CapturingForms forms;
    RunJob(forms);
    // An ERROR.DAT is accepted only when it holds the text "cod. = 0.".
    EXPECT_FALSE(WorkFileExists("ERROR.DAT") && Read("ERROR.DAT").find("cod. = 0.") == std::string::npos)
        << Read("ERROR.DAT");
    std::string text = Read("FORMULA.DAT");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("MAX_SIZE=2500;cc\r\n", 0), 0u) << text;
    FormulaFile f = ReadFormula();
    ASSERT_TRUE(f.Ok);
    EXPECT_EQ(f.Base, base_);
    for (const auto& line : f.Lines)
        ASSERT_EQ(line.second.size(), 2u) << "addition,new recipe: " << text;
    const double after = Corrected(f);
    EXPECT_LT(after, 1.0) << text;
    EXPECT_LT(after, before);
    // The engine's diagnostic line: one factor per wavelength.
    std::string overlap = Read("overlap.dat");
    // 400 to 700 nm in steps of 10 makes 31 values, each followed by one tab.
    EXPECT_EQ(std::count(overlap.begin(), overlap.end(), '\t'), 31);
}

TEST_F(BatchCorrectionTest, GramsWhenTheJobAsksForThem)
{
    MakeBatch(0.7);
    // Must follow MakeBatch, which writes its own GETINFO.DAT without the output setting.
    Write("GETINFO.DAT", "GETINFO=3\r\nTIPOOUTPUT=1;\r\n");
    DirectForms forms;
    RunJob(forms);
    FormulaFile f = ReadFormula();
    ASSERT_FALSE(f.Lines.empty());
    std::string text = Read("FORMULA.DAT");
    const std::string first = f.Lines[0].first + "=";
    std::string value = text.substr(text.find(first) + first.size());
    value = value.substr(0, value.find("\r\n"));
    // Both numbers need three decimals. In "12.345,67.890" the first point is at 2 and the comma
    // at 6; the last point is at 9 in a text of 13.
    EXPECT_EQ(value.find('.'), value.find(',') - 4) << value;
    EXPECT_EQ(value.rfind('.'), value.size() - 4) << value;
}

TEST_F(BatchCorrectionTest, WhitePasteFoldedIntoTheBaseAtFiveHundredSixtyNanometres)
{
    MakeBatch(0.7, true);
    CapturingForms forms;
    RunJob(forms);
    // The completion colorant's quantity went into the base as scattering
    // at 560 nm (index 16 at 10 nm) over the base's mean scattering.
    const TSCalRic& p = forms.pack;
    // The last two records are read below as white paste and base, in that order.
    ASSERT_GE(p.NumColorants, 2);
    const TSKes& white = forms.records[size_t(p.NumColorants - 2)];
    const TSKes& base = forms.records[size_t(p.NumColorants - 1)];
    ASSERT_EQ(white.ColorantNumber, kit_->Product.CompletionColorant);
    double mean = 0.0;
    for (int w = 0; w < 31; ++w)
        mean += base.S[0][size_t(w)];
    mean /= 31;
    const double whiteGrams = 40 * kit_->OunceSize / 192 * white.Density;
    const double baseGrams = nominal_ * base.Density;
    // White that scatters at 560 nm twice as strongly as the base does on average counts double:
    // 50 g of it stands for 100 g of base.
    const double folded = whiteGrams * white.S[0][16] / mean;
    // Quantity holds shares of TotalQuantity, so the product of the two gives back the grams of
    // the base, the last component.
    EXPECT_NEAR(p.Quantity[p.NumComponents - 1] * p.TotalQuantity, baseGrams + folded, 1e-6);
    EXPECT_TRUE(ReadFormula().Ok);
}

TEST_F(BatchCorrectionTest, MissingProductDataEndTheCorrectionWithItsCode)
{
    MakeBatch(0.7);
    struct DropProduct : DirectForms {
        void RunCorrezioneCalculation(TSCalRic* p, std::int32_t folded, double volume) override
        {
            // The file goes only once the driver has prepared its pack, so it is the correction
            // that meets the missing product and not the steps before it.
            fs::remove(fs::path("DATI") / "GRUPPI.DEF");
            DirectForms::RunCorrezioneCalculation(p, folded, volume);
        }
    } forms;
    EXPECT_EQ(RunJob(forms), 5);
    // The first match in MakeBatch left a formula here, so its absence shows that the failed run
    // does not leave the old one behind.
    EXPECT_FALSE(WorkFileExists("FORMULA.DAT"));
}

// The can check of a white-base correction by weight: the batch already
// holds 950 g of a 1000 g can.
class CanLimitTest : public WorkFolderTest {
protected:
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        pack_.BaseIndex = 0;
        pack_.CanIndex = 0;
        corr_ = std::make_unique<BatchCorrection>(&pack_, -1, 0.0);
        // The product is filled in by hand, so the can check runs without any job or database.
        sProdotto& p = corr_->LocProd;
        p.NumWhiteBases = 1;
        p.WhiteBaseColorant[0] = 20;
        p.WhiteBaseCan[0][0] = CanRecord{900, 900, 1000, 1000};
        p.VolumeProduct = 0;
        rec_.NumColorants = 3;
        // Code 20 is the white base's colorant, which makes slot 2 the base and the other two the
        // colorants. With densities of 1, grams and volumes are equal.
        const std::int16_t codes[] = {2, 3, 20};
        const double batch[] = {30, 20, 900};
        for (int j = 0; j < 3; ++j) {
            rec_.ColorantCode[j] = codes[j];
            rec_.Density[j] = 1.0;
            rec_.BatchWeight[j] = batch[j];
        }
    }
    TSCalRic pack_;
    std::unique_ptr<BatchCorrection> corr_;
    TSImit_Formula rec_;
};

TEST_F(CanLimitTest, AdditionsCountOnceAndAreScaledToFillTheCanExactly)
{
    struct Case {
        double add0, add1;
        bool fits;
        double scaled0;
    } cases[] = {
        {30, 20, true, 30},         // 950 + 50 = 1000: equality fits, nothing scaled
        {60, 40, false, 60 * 0.5},  // 950 + 100: half of each addition fits
        {1, 0, true, 1},
    };
    for (const Case& c : cases) {
        // Both additions are set anew for each case, since the scaling check overwrites them with
        // what fits.
        rec_.AddWeight[0] = c.add0;
        rec_.AddWeight[1] = c.add1;
        // Asked before the scaling check: once the additions are scaled they would fit in every
        // case.
        EXPECT_EQ(corr_->CheckVincoliAggiunta(&rec_), c.fits) << c.add0;
        EXPECT_TRUE(corr_->CheckVincoliAggiuntaRiproporzionata(&rec_));
        EXPECT_NEAR(rec_.AddWeight[0], c.scaled0, 1e-9);
        double total = 0;
        for (int j = 0; j < 3; ++j)
            total += rec_.BatchWeight[j] + rec_.AddWeight[j];
        EXPECT_LE(total, 1000.0 + 1e-9);
    }
    // A can already full leaves no room for any addition.
    rec_.BatchWeight[2] = 960;
    // The batch is now 30 + 20 + 960 = 1010 g, past the 1000 g limit before anything is added, so
    // no share of the 5 g can fit.
    rec_.AddWeight[0] = 5;
    EXPECT_FALSE(corr_->CheckVincoliAggiuntaRiproporzionata(&rec_));
}

TEST_F(BatchCorrectionTest, CanWithoutRoomForAnyAdditionEndsWithoutFormula)
{
    // The batch is made before the can is shrunk, so the first match still works with the full
    // can.
    MakeBatch(0.7);
    // The can holds no more than its base: the batch fills it already.
    PaintProdotti db;
    sProdotto p;
    ASSERT_TRUE(db.OpenGruppi());
    ASSERT_TRUE(db.GetGruppi(&p, 0, 0));
    p.WhiteBaseCan[size_t(base_)][1].MaxSize = p.WhiteBaseCan[size_t(base_)][1].Nominal;
    ASSERT_TRUE(db.PutGruppi(&p, 0, 0));
    // The database is closed before the job runs, so the changed record is written out when the
    // job opens the file for itself.
    db.CloseGruppi();
    DirectForms forms;
    EXPECT_EQ(RunJob(forms), 13);
    EXPECT_FALSE(WorkFileExists("FORMULA.DAT"));
}

TEST_F(BatchCorrectionTest, BatchTooStrongIsLightenedWithWhitePaste)
{
    // Here the largest colorant is raised by 60%. A correction can only add, so the excess has to
    // be thinned out with white.
    const double before = MakeBatch(1.6, true);
    // A can with room for the white that brings the batch back.
    PaintProdotti db;
    sProdotto p;
    ASSERT_TRUE(db.OpenGruppi());
    ASSERT_TRUE(db.GetGruppi(&p, 0, 0));
    p.WhiteBaseCan[size_t(base_)][1].MaxSize = 2 * p.WhiteBaseCan[size_t(base_)][1].Nominal;
    ASSERT_TRUE(db.PutGruppi(&p, 0, 0));
    db.CloseGruppi();
    DirectForms forms;
    RunJob(forms);
    FormulaFile f = ReadFormula();
    ASSERT_TRUE(f.Ok);
    // The white base's addition is listed as white paste.
    const std::string white = kit_->ByNumber[kit_->Product.CompletionColorant].ColorantName;
    bool listed = false;
    for (const auto& [name, v] : f.Lines)
        listed = listed || (name == white && v[0] > 0);
    EXPECT_TRUE(listed) << Read("FORMULA.DAT");
    const double after = Corrected(f);
    // The goal is looser than in the other corrections: the difference must at least halve, not
    // drop below 1.
    EXPECT_LT(after, before / 2) << before << "\n" << Read("FORMULA.DAT");
}

TEST_F(BatchCorrectionTest, TwentyNanometreColorFileCorrectsTheBatch)
{
    // The batch (with white paste in it) is made and measured on the 10 nm
    // data; the correction then runs on the same data at 20 nm.
    const double before = MakeBatch(0.7, true);
    ASSERT_GT(before, 1.0);
    // Resampled only after MakeBatch, so that kit_ keeps the 10 nm spectra with which the result
    // is judged.
    ASSERT_TRUE(ResampleColorFileTo20nm("COLORFILE/" + kit_->Product.ColorFile + ".KSF"));
    CapturingForms forms;
    RunJob(forms);
    FormulaFile f = ReadFormula();
    ASSERT_TRUE(f.Ok) << Read("ERROR.DAT");
    EXPECT_EQ(f.Base, base_);
    // The job ran in this process on 20 nm data, while kit_ holds 10 nm spectra, so the math
    // library is set back to that grid before mixing.
    InitMathLib(400, 700, 10);
    const double after = Corrected(f);
    EXPECT_LT(after, 1.0) << Read("FORMULA.DAT");
    EXPECT_LT(after, before);

    // The white paste went into the base by its scattering at 560 nm, the
    // ninth of 16 values, over the base's mean over those 16.
    const TSCalRic& p = forms.pack;
    ASSERT_GE(p.NumColorants, 2);
    const TSKes& white = forms.records[size_t(p.NumColorants - 2)];
    const TSKes& base = forms.records[size_t(p.NumColorants - 1)];
    ASSERT_EQ(white.ColorantNumber, kit_->Product.CompletionColorant);
    // Index 8 at 20 nm and index 16 at 10 nm are both 560 nm, and resampling must leave the value
    // exactly unchanged.
    ASSERT_EQ(white.S[0][8], kit_->ByNumber[white.ColorantNumber].S[0][16]) << "560 nm in both files";
    double mean = 0.0;
    for (int w = 0; w < 16; ++w)
        mean += base.S[0][size_t(w)];
    mean /= 16;
    const double whiteGrams = 40 * kit_->OunceSize / 192 * white.Density;
    const double baseGrams = nominal_ * base.Density;
    // The mean is taken over the 16 values of the resampled file; using 31 here would give a
    // different folded amount.
    EXPECT_NEAR(p.Quantity[p.NumComponents - 1] * p.TotalQuantity, baseGrams + whiteGrams * white.S[0][8] / mean, 1e-6);
}
