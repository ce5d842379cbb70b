// The first match's rules on a recipe in hand, without colour files: the
// transparent base, the can limits and the completion of an under-filled
// can, the whitening factor, and the ranking's choice among digitised rows.
#include "matchcalc/FirstMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kOunce = 31.24;
constexpr std::int16_t kOther = 5, kSecond = 6, kCompletion = 1, kWhite = 20, kColored = 30;

std::int32_t Steps(double volume, double steps)
{
    return std::int32_t(std::floor(volume * steps / kOunce + 0.5));
}

struct Slot {
    std::int16_t code;
    double quantity, density;
};

// A recipe of the given slots: the quantity is the weight of a product kept
// by weight and the volume of one kept by volume.
TSImit_Formula Recipe(const std::vector<Slot>& slots, bool byVolume)
{
    TSImit_Formula f;
    f.NumColorants = std::int16_t(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        f.ColorantCode[i] = slots[i].code;
        f.Density[i] = slots[i].density;
        f.PasteFactor[i] = 1.0;
        f.Weight[i] = byVolume ? slots[i].quantity * slots[i].density : slots[i].quantity;
        f.Volume[i] = byVolume ? slots[i].quantity : slots[i].quantity / slots[i].density;
    }
    return f;
}

} // namespace

// One white base (index 0), the transparent base (index 1) and one
// coloured base (index 2); can 2 is the job's.
class FirstMatchFitting : public ::testing::Test {
protected:
    FirstMatchFitting() : fm(&pack, &product, 1)
    {
        product.NumWhiteBases = 1;
        product.WhiteBaseColorant[0] = kWhite;
        product.CompletionColorant = kCompletion;
        product.NumColouredBases = 1;
        product.ColouredBaseColorant[0] = kColored;
        product.WhiteningCoefficient = 1.0;
        pack.TotalQuantity = pack.TotalVolume = 100.0;
        fm.Status.OunceSize = kOunce;
        fm.Status.QualityThreshold = 0.4;
        fm.CanIndex = 2;
    }
    TSCalRic pack;
    sProdotto product;
    FirstMatch fm;
};

TEST_F(FirstMatchFitting, TransparentBaseFillsTheFreeSpaceOrItsPigmentShare)
{
    // Nominal 1000, room for 200 more (20 % of the nominal).
    product.WhiteBaseCan[1][2] = CanRecord{1000, 900, 1200, 1300};
    const std::vector<Slot> slots = {{kOther, 10, 1.0}, {kSecond, 30, 2.0}, {kCompletion, 60, 1.25}};
    struct Case {
        double filler;
        bool byVolume;
        double factor;
    } cases[] = {
        {0.0, false, 200.0 / 100},                            // no loading: the free space, over the weights
        {0.005, false, 200.0 / 100},                          // below 0.01 counts as none
        {30.0, false, 200.0 / 100},                           // 70 % pigment is more than the room: the room
        {90.0, false, 100.0 / 100},                           // 10 % pigment: 10 % of the nominal
        {85.0, false, 150.0 / 100},  {0.0, true, 200.0 / 73}, // by volume the volumes are scaled (10 + 15 + 48)
        {90.0, true, 100.0 / 73},
    };
    for (const Case& c : cases) {
        product.VolumeProduct = c.byVolume ? 1 : 0;
        TSImit_Formula f = Recipe(slots, false);
        f.FillerPercent = c.filler;
        const TSImit_Formula before = f;
        fm.BaseIndex = 1;
        fm.LimitsMode = 1; // plays no part on the transparent base
        fm.CalcolaRicettaSuBaseTrasp(&f);
        for (int i = 0; i < 3; ++i) {
            const double volume =
                c.byVolume ? before.Volume[i] * c.factor : before.Weight[i] * c.factor / slots[size_t(i)].density;
            EXPECT_NEAR(f.Volume[i], volume, 1e-9) << c.filler << " " << c.byVolume << " slot " << i;
            EXPECT_NEAR(f.Weight[i], volume * slots[size_t(i)].density, 1e-9) << c.filler << " slot " << i;
            EXPECT_EQ(f.Units96[i], Steps(volume, 96));
            EXPECT_EQ(f.Units192[i], Steps(volume, 192));
            EXPECT_EQ(f.Units384[i], Steps(volume, 384));
        }
    }

    // The automatic choice ends on the transparent base when no white base
    // takes the recipe (here the product's colour file is missing), and only
    // when the transparent base has a can of the job's size.
    product.VolumeProduct = 0;
    pack.UseSelection = 0;
    pack.BaseIndex = -1;
    TSImit_Formula f = Recipe(slots, false);
    ASSERT_TRUE(fm.SceltaAutomaticaBase(&f));
    EXPECT_EQ(f.BaseIndex, 1);
    EXPECT_EQ(fm.BaseIndex, 1);
    EXPECT_NEAR(f.Weight[2], 120.0, 1e-9);
    product.WhiteBaseCan[1][2].Nominal = 0;
    f = Recipe(slots, false);
    EXPECT_FALSE(fm.SceltaAutomaticaBase(&f));
    EXPECT_EQ(f.Weight[2], 60.0) << "a refused recipe is left as it was";
}

TEST_F(FirstMatchFitting, CanLimitsHoldOnlyInLimitsModeOneAndShortCansAreCompleted)
{
    // The candidate as the search stored it, for the completion: 10 of a
    // colorant and 90 of the completion colorant.
    fm.FormulaPOS = Recipe({{kOther, 10, 1.0}, {kCompletion, 90, 1.0}}, false);
    struct Case {
        const char* what;
        bool colored;
        CanRecord can;
        std::int16_t limitsMode;
        double baseVolume;
        bool fits;
        int slots;    // after the fitting
        double total; // of the weights, after the fitting
    } cases[] = {
        // The base slot of 100 scaled to the nominal 1000: the colorant
        // becomes 100, the total 1100.
        {"white, over the maximum, enforced", false, {1000, 900, 1050, 0}, 1, 100, false, 2, 0},
        {"white, over the maximum, not enforced", false, {1000, 900, 1050, 0}, 0, 100, true, 2, 1100},
        {"white, under the minimum, enforced", false, {1000, 1200, 1500, 0}, 1, 100, true, 3, 1200},
        {"white, under the minimum, not enforced", false, {1000, 1200, 1500, 0}, 0, 100, true, 3, 1200},
        {"white, base below 10", false, {1000, 900, 1500, 0}, 0, 9.99, false, 2, 0},
        {"white, base of 10", false, {1000, 900, 1500, 0}, 1, 10, true, 2, 1100},
        {"coloured, over the maximum, enforced", true, {1000, 900, 1050, 0}, 1, 100, false, 2, 0},
        {"coloured, over the maximum, not enforced", true, {1000, 900, 1050, 0}, 0, 100, true, 2, 1100},
        {"coloured, under the minimum, enforced", true, {1000, 1200, 1500, 0}, 1, 100, false, 2, 0},
        {"coloured, under the minimum, not enforced", true, {1000, 1200, 1500, 0}, 0, 100, true, 2, 1100},
        {"coloured, base below 10", true, {1000, 900, 1500, 0}, 0, 9.99, false, 2, 0},
    };
    for (const Case& c : cases) {
        product.WhiteBaseCan[0][2] = c.can;
        product.ColouredBaseCan[0][2] = c.can;
        fm.LimitsMode = c.limitsMode;
        const double colorant = 10.0 * c.baseVolume / 100.0;
        TSImit_Formula f = Recipe({{kOther, colorant, 1.0}, {c.colored ? kColored : kWhite, c.baseVolume, 1.0}}, false);
        bool fits;
        if (c.colored) {
            fits = fm.CheckVincoliBaseColorata(&f, 2);
        } else {
            fm.BaseIndex = 0;
            fits = fm.CheckVincoli(&f);
        }
        ASSERT_EQ(fits, c.fits) << c.what;
        if (!fits)
            continue;
        EXPECT_EQ(f.NumColorants, c.slots) << c.what;
        double total = 0.0;
        for (int i = 0; i < f.NumColorants; ++i)
            total += f.Weight[i];
        EXPECT_NEAR(total, c.total, 1e-9) << c.what;
        EXPECT_NEAR(f.Weight[1], 1000.0, 1e-9) << c.what << ": the base holds the nominal";
        EXPECT_EQ(f.Units192[0], Steps(f.Volume[0], 192)) << c.what;
    }
}

TEST_F(FirstMatchFitting, CompletionTakesTheCandidatesProportionsByWeightOrByVolume)
{
    // The can: nominal 1000, at least 1200. The fitted recipe (colorant and
    // white base) totals 1100: a gap of 100.
    product.WhiteBaseCan[0][2] = CanRecord{1000, 1200, 1500, 0};
    fm.BaseIndex = 0;
    struct Case {
        const char* what;
        std::vector<Slot> stored; // weights of the candidate as stored
        bool byVolume;
        double colorantGain, completion; // quantities the gap gives
        double density, pasteFactor, price;
    } cases[] = {
        {"completion colorant in the candidate",
         {{kOther, 10, 1.0}, {kCompletion, 90, 1.6}},
         false,
         10,
         90,
         1.6,
         0.625,
         7.5},
        {"the same by volume", {{kOther, 10, 1.0}, {kCompletion, 90, 1.6}}, true, 10, 90, 1.6, 0.625, 7.5},
        {"no completion colorant in the candidate",
         {{kOther, 40, 1.0}, {kSecond, 60, 1.0}},
         false,
         40,
         0,
         1.0,
         1.0,
         0.0},
    };
    for (const Case& c : cases) {
        product.VolumeProduct = c.byVolume ? 1 : 0;
        fm.FormulaPOS = Recipe(c.stored, false);
        for (int k = 0; k < fm.FormulaPOS.NumColorants; ++k)
            if (fm.FormulaPOS.ColorantCode[k] == kCompletion) {
                fm.FormulaPOS.PasteFactor[k] = 0.625;
                fm.FormulaPOS.ColorantUnitPrice[k] = 7.5;
                fm.FormulaPOS.CodeNumber[k] = 12;
                SetText(fm.FormulaPOS.ColorantName[k], "WH White paste");
            }
        TSImit_Formula f = Recipe({{kOther, 100, 2.0}, {kWhite, 1000, 1.0}}, c.byVolume);
        fm.RicettaDiCompletamento(&f, 1100.0);
        ASSERT_EQ(f.NumColorants, 3) << c.what << ": a completion slot is appended";
        const double colorant = 100 + c.colorantGain;
        if (c.byVolume) {
            EXPECT_NEAR(f.Volume[0], colorant, 1e-9) << c.what;
            EXPECT_NEAR(f.Weight[0], colorant * 2.0, 1e-9) << c.what;
            EXPECT_NEAR(f.Volume[2], c.completion, 1e-9) << c.what;
            EXPECT_NEAR(f.Weight[2], c.completion * c.density, 1e-9) << c.what;
        } else {
            EXPECT_NEAR(f.Weight[0], colorant, 1e-9) << c.what;
            EXPECT_NEAR(f.Volume[0], colorant / 2.0, 1e-9) << c.what;
            EXPECT_NEAR(f.Weight[2], c.completion, 1e-9) << c.what;
            EXPECT_NEAR(f.Volume[2], c.completion / c.density, 1e-9) << c.what;
        }
        EXPECT_EQ(f.Weight[1], 1000.0) << c.what << ": the white base is never topped up";
        EXPECT_EQ(f.ColorantCode[2], kCompletion) << c.what;
        EXPECT_EQ(f.ColorantKind[2], 1) << c.what;
        EXPECT_DOUBLE_EQ(f.Density[2], c.density) << c.what;
        EXPECT_DOUBLE_EQ(f.PasteFactor[2], c.pasteFactor) << c.what;
        EXPECT_DOUBLE_EQ(f.ColorantUnitPrice[2], c.price) << c.what;
        EXPECT_EQ(std::string(f.ColorantName[2]), c.completion > 0 ? "WH White paste" : "") << c.what;
        EXPECT_EQ(f.Units192[2], Steps(f.Volume[2], 192)) << c.what;
        // Priced with the completion colorant among the colorants.
        EXPECT_NEAR(f.ColorantPrice, f.Weight[2] * c.price / 1000.0, 1e-12) << c.what;
    }
}

TEST_F(FirstMatchFitting, WhiteningRaisesTheColorantsOfAMostlyFillerRecipe)
{
    struct Case {
        const char* what;
        double filler, coefficient;
        std::vector<double> fractions; // the last slot is the completion colorant
        bool withCompletion;
        std::vector<double> expected;
        double expectedFiller;
    } cases[] = {
        {"95 %: room left for the completion colorant", 95, 1, {0.3, 0.2, 0.5}, true, {0.33, 0.22, 0.45}, 95},
        {"95 %: no room, shares scaled to 1",
         95,
         1,
         {0.6, 0.35, 0.05},
         true,
         {0.66 / 1.045, 0.385 / 1.045, 0.0},
         (1.0 / 0.95 - 1.0) * 1000.0 / 20.0 + 90.0},
        {"99.5 %: the filler found is capped at 98",
         99.5,
         1,
         {0.5, 0.35, 0.15},
         true,
         {0.5 * 1.19 / (0.85 * 1.19), 0.35 * 1.19 / (0.85 * 1.19), 0.0},
         98},
        {"coefficient 2 doubles the raise", 95, 2, {0.3, 0.2, 0.5}, true, {0.36, 0.24, 0.4}, 95},
        {"90 % is not mostly filler", 90, 1, {0.3, 0.2, 0.5}, true, {0.3, 0.2, 0.5}, 90},
        {"no completion colorant", 95, 1, {0.3, 0.2, 0.5}, false, {0.3, 0.2, 0.5}, 95},
    };
    for (const Case& c : cases) {
        product.WhiteningCoefficient = c.coefficient;
        TSImit_Formula f =
            Recipe({{kOther, 0, 1.0}, {kSecond, 0, 1.0}, {c.withCompletion ? kCompletion : kWhite, 0, 1.0}}, false);
        for (int i = 0; i < 3; ++i)
            f.Fraction[i] = c.fractions[size_t(i)];
        f.HasPigmentLoading = 1;
        f.FillerPercent = c.filler;
        const bool changed = c.expected != c.fractions;
        fm.ApplicaFattoreSbiancante(&f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f.Fraction[i], c.expected[size_t(i)], 1e-12) << c.what << " slot " << i;
            // Quantities follow the new shares (paste factors 1, total 100).
            if (changed)
                EXPECT_NEAR(f.Weight[i], c.expected[size_t(i)] * 100.0, 1e-9) << c.what << " slot " << i;
            else
                EXPECT_EQ(f.Weight[i], 0.0) << c.what << ": left alone";
        }
        EXPECT_NEAR(f.FillerPercent, c.expectedFiller, 1e-9) << c.what;
    }
}

TEST_F(FirstMatchFitting, RankingPrefersTheCheapestGoodRecipeOfItsClass)
{
    constexpr double none = -1.0;
    struct Case {
        const char* what;
        std::vector<double> quality, price;
        std::vector<bool> classOk;
        int row;
    } cases[] = {
        {"the cheapest below the threshold", {0.10, 0.30, 0.20}, {5, 3, 4}, {true, true, true}, 1},
        {"equal prices: the upper row", {0.30, 0.10, 0.20}, {3, 3, 4}, {true, true, true}, 0},
        {"a cheaper row outside the class gives way", {0.10, 0.30, 0.20}, {5, 3, 4}, {true, false, true}, 2},
        {"no row of the class: the cheapest all the same", {0.10, 0.30}, {5, 3}, {false, false}, 1},
        {"at the threshold: not ranked by price", {0.40, 0.39}, {1, 9}, {true, true}, 1},
        {"all above the threshold: the best quality", {0.90, 0.50, 0.70}, {1, 2, 3}, {true, true, true}, 1},
        {"price 0 only through the best quality", {0.10, 0.50}, {0, 1}, {true, true}, 0},
        {"price 0 loses to a priced good row", {0.10, 0.30}, {0, 5}, {true, true}, 1},
        {"rows without a digitised recipe are skipped", {none, 0.20}, {none, 7}, {true, true}, 1},
        {"nothing digitised", {none, none}, {none, none}, {true, true}, -1},
        {"a quality of 1000 or more is no quality", {1000.0, 2000.0}, {1, 1}, {true, true}, -1},
    };
    for (const Case& c : cases) {
        const int row = FirstMatch::ChooseRankedRow(c.quality.data(), c.price.data(), int(c.quality.size()), 0.4,
                                                    [&](int r) { return bool(c.classOk[size_t(r)]); });
        EXPECT_EQ(row, c.row) << c.what;
    }

    // The class test: the restrictions of the candidate's colorants (the
    // completion colorant aside) add up to no more than their number.
    product.NumColorants = 3;
    product.Colorant[0] = kOther;
    product.Colorant[1] = kSecond;
    product.Colorant[2] = 7;
    product.ColorantRestriction[0] = 0;
    product.ColorantRestriction[1] = 2;
    product.ColorantRestriction[2] = 1;
    struct ClassCase {
        std::vector<std::int16_t> codes;
        bool passes;
    } classes[] = {
        {{kOther, 7, kCompletion}, true},  // 0 + 1 over two colorants
        {{kSecond, 7, kWhite}, true},      // 2 + 1 + 0 over three
        {{kSecond, 7}, false},             // 3 over two
        {{kSecond, kCompletion}, false},   // 2 over one: the completion colorant does not count
        {{kSecond, kWhite, kWhite}, true}, // 2 over three
    };
    for (const ClassCase& c : classes) {
        TSImit_Formula f;
        f.NumColorants = std::int16_t(c.codes.size());
        for (size_t i = 0; i < c.codes.size(); ++i)
            f.ColorantCode[i] = c.codes[i];
        EXPECT_EQ(fm.ClassTestPasses(f), c.passes) << c.codes.size() << " " << c.codes[0];
    }
}
