/*
 * Checks the calculations behind the colour page without opening a window: canister positions,
 * dispense quantities, can buttons, list headers, typed quantities and rescaling. Most tests build
 * a formula with Formula, and those about dispensing let NewDispenseRecord set up a record for a
 * can size before MakeDispenseRecord fills in the quantities for a machine. The view functions
 * take the same formula and return plain structs of captions, levels and flags. Captions are built
 * from the texts of Texts, so expected strings do not depend on a language file.
 */
#include "tessora/screens/ColorModel.h"
#include "tessora/screens/tests/ScreensTestEnv.h"

#include "tessora/core/ProductRec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives the view functions their texts by number. The formats print their arguments with %g, so a
// wrong value shows up in the compared string.
TextFn Texts()
{
    return [](int n) {
        switch (n) {
        case 111:
            return std::string("rest");
        case 222:
            return std::string("1/%g (%g cc)");
        case 223:
            return std::string("%g/%g (%g cc)");
        case 224:
            return std::string("grams");
        case 270:
            return std::string("stored");
        case 271:
            return std::string("added");
        case 272:
            return std::string("total");
        case 275:
            return std::string("%s; formula %g/%g g");
        case 276:
            return std::string("%s; formula in g");
        case 277:
            return std::string("%s; formula 1/%g");
        case 278:
            return std::string("%s; formula %g/%g");
        case 528:
            return std::string("units");
        case 99:
            return std::string("cc");
        }
        // A number not listed comes back as T and the number, which makes an unexpected text easy
        // to recognise in a failed comparison.
        return "T" + std::to_string(n);
    };
}

// Pair i goes into slot i, so an empty name leaves a real gap in the formula. A quantity counts
// parts of unit / fraction cc; with the defaults one part is 1 cc, and the base of 1000 is a can
// of 1 L.
CFormulaRec Formula(std::vector<std::pair<const char*, DWORD>> dyes, double unit = 1, double fraction = 1,
                    DWORD base = 1000)
{
    CFormulaRec f;
    f.m_dUnit = unit;
    f.m_dFraction = fraction;
    f.m_Color.BaseQuantity = base;
    std::strcpy(f.m_Color.Code, "C1");
    std::strcpy(f.m_Color.BaseUnit, "L");
    for (size_t i = 0; i < dyes.size(); ++i) {
        std::strcpy(f.m_Color.Dye[i], dyes[i].first);
        f.m_Color.Quantity[i] = dyes[i].second;
    }
    return f;
}

} // namespace

TEST(ColorModel, CanisterLayoutOneAndTwoRows)
{
    // Sixteen canisters share a width of 620 starting at x = 10. One is 620 / 16 = 38.75 wide,
    // rounded to 39, hence the right edge at 49.
    auto one = LayoutCanisters(16, false);
    ASSERT_EQ(one.size(), 16u);
    EXPECT_EQ(one[0].canister, (PixRect{10, 120, 49, 295}));
    // Edges are computed from the whole width, not by adding up rounded widths: 10 + 16 * 39 would
    // end at 634 instead of 630.
    EXPECT_EQ(one[15].canister.right, 630);
    EXPECT_EQ(one[0].quantity, (PixRect{10, 295, 49, 315}));
    // Unlike the other two rectangles, the caption is relative to its canister's own corner. In
    // the second row below, the canister starts at 217 but its caption at 57.
    EXPECT_EQ(one[0].caption, (PixRect{0, 145, 38, 165}));

    auto two = LayoutCanisters(17, false);
    ASSERT_EQ(two.size(), 17u);
    EXPECT_EQ(two[0].canister, (PixRect{10, 120, 49, 197}));
    EXPECT_EQ(two[16].canister, (PixRect{10, 217, 49, 295})); // the 17th starts row two at the left
    EXPECT_EQ(two[16].caption, (PixRect{0, 57, 38, 77}));

    // The flag moves the bottom edges down by 20, from 197 to 217 and from 295 to 315, which is
    // the height of the quantity strip.
    auto tall = LayoutCanisters(17, true);
    EXPECT_EQ(tall[0].canister.bottom, 217);
    EXPECT_EQ(tall[16].canister.bottom, 315);
    // Two rows of 16 are the limit; further canisters get no place.
    EXPECT_EQ(LayoutCanisters(40, false).size(), 32u);
    EXPECT_EQ(CanisterMulDiv(1, 620, 16), 39);
    // A zero divisor gives -1, the same answer as the Windows MulDiv.
    EXPECT_EQ(CanisterMulDiv(1, 1, 0), -1);
}

TEST(ColorModel, DispenseRecordByMachineKind)
{
    ScreensInstallation inst;
    CFormulaRec f = Formula({{"TW", 100}, {"BK", 3}}, 1, 1, 1000);
    // The can is twice the formula's base of 1000, so each quantity doubles: 100 to 200 and 3 to
    // 6.
    COLORREC rec = NewDispenseRecord(f, 2000);
    MakeDispenseRecord(f, rec, nullptr, nullptr);
    EXPECT_EQ(rec.Quantity[0], 200u);
    EXPECT_EQ(rec.Quantity[1], 6u);
    EXPECT_EQ(rec.Flags & 2, 0u);

    MachineView unitFree;
    unitFree.unitFree = true;
    rec = NewDispenseRecord(f, 1000);
    MakeDispenseRecord(f, rec, &unitFree, nullptr);
    // The quantity is 3 * 100, and bit 2 of Flags tells readers of the record that it holds
    // hundredths. The two must change together.
    EXPECT_EQ(rec.Quantity[1], 300u); // hundredths
    EXPECT_EQ(rec.Flags & 2, 2u);

    MachineView plain;
    // The record is used again without a reset, so the call has to clear the bit left by the
    // previous machine as well as overwrite the quantities.
    MakeDispenseRecord(f, rec, &plain, nullptr);
    EXPECT_EQ(rec.Quantity[1], 3u);
    EXPECT_EQ(rec.Flags & 2, 0u);

    // An unknown colorant converts to nothing.
    CFormulaRec odd = Formula({{"ZZ", 10}, {"BK", 3}});
    rec = NewDispenseRecord(odd, 1000);
    MakeDispenseRecord(odd, rec, nullptr, nullptr);
    EXPECT_EQ(rec.Quantity[0], 0u);
}

TEST(ColorModel, CorrectionDispensesOnlyWhatIsAddedAndNeverWraps)
{
    ScreensInstallation inst;
    CFormulaRec stored = Formula({{"TW", 40}, {"BK", 20}});
    CFormulaRec f = Formula({{"TW", 55}, {"BK", 10}, {"YO", 5}});
    COLORREC rec = NewDispenseRecord(f, 1000);
    // With a stored formula, only the difference is dispensed: 55 - 40 = 15. YO has no stored
    // amount, so its 5 goes in whole. The quantities are unsigned, so 10 - 20 has to be caught
    // before subtracting.
    MakeDispenseRecord(f, rec, nullptr, &stored);
    EXPECT_EQ(rec.Quantity[0], 15u);
    EXPECT_EQ(rec.Quantity[1], 0u); // stored larger than the formula: nothing, not 4294967286
    EXPECT_EQ(rec.Quantity[2], 5u);

    std::vector<const CColorantRec*> group = {inst.App().FindColorant("TW"), inst.App().FindColorant("BK")};
    // The caption shows the added part, while the two levels show the stored amount and the total,
    // 40 and 55.
    CanisterView v = ShowCanisterQuantities(f, group, nullptr, false, &stored, Texts());
    EXPECT_EQ(v.canisters[0].caption, "+15");
    EXPECT_EQ(v.canisters[0].storedLevel, 40);
    EXPECT_EQ(v.canisters[0].level, 55);
    EXPECT_EQ(CanisterToolTip(*group[0], true, 40, 15, 55, f, Texts()),
              group[0]->m_strName + " - stored:40  added:15  total:55");
}

TEST(ColorModel, CanisterAmountsAndUnitLines)
{
    ScreensInstallation inst;
    std::vector<const CColorantRec*> group = {inst.App().FindColorant("TW"), inst.App().FindColorant("BK"),
                                              inst.App().FindColorant("YO")};
    // Canisters follow the order of the group, not of the formula, and names match regardless of
    // case: bk fills canister 1 and TW, in slot 2, fills canister 0.
    CFormulaRec f = Formula({{"bk", 12}, {"", 0}, {"TW", 30}}, 32, 384);
    CanisterView v = ShowCanisterQuantities(f, group, nullptr, false, nullptr, Texts());
    EXPECT_TRUE(v.canisters[0].checked);
    EXPECT_EQ(v.canisters[0].formulaSlot, 2); // an empty slot does not end the list
    EXPECT_EQ(v.canisters[1].caption, "12");
    EXPECT_FALSE(v.canisters[2].checked);
    EXPECT_FALSE(v.canisters[2].quantityEnabled);
    // The scale is the largest quantity shown, 30 of 12 and 30.
    EXPECT_EQ(v.scale, 30);
    // One part is 32 / 384 = 0.0833333 cc.
    EXPECT_EQ(v.unitLine, "1/384 (0.0833333 cc)");

    struct Case {
        // The first letter tells whose value it is, m for the machine and f for the formula; the
        // second is unit, fraction or by weight. keep is true when the unit line already on screen
        // should be left alone.
        double mu, mf;
        BOOL mw;
        double fu, ff;
        BOOL fw;
        const char* line;
        bool keep;
    };
    // When machine and formula measure alike, only the machine's part is written. When they
    // differ, the formula's part follows a semicolon, and a machine at 1/1 by volume has an empty
    // part before it. Units 30 and 32 are written as 1, but 10 stays 10.
    const Case cases[] = {
        {1, 1, FALSE, 1, 1, FALSE, "", false},
        {32, 384, FALSE, 32, 384, FALSE, "1/384 (0.0833333 cc)", false},
        {1, 1, TRUE, 1, 1, TRUE, "grams", false},
        {1, 1, TRUE, 1, 1, FALSE, "", true},
        {1, 1, TRUE, 1, 100, TRUE, "grams; formula 1/100 g", false},
        {32, 384, FALSE, 1, 1, TRUE, "1/384 (0.0833333 cc); formula in g", false},
        {1, 1, FALSE, 30, 48, FALSE, "; formula 1/48", false},
        {1, 1, FALSE, 10, 48, FALSE, "; formula 10/48", false},
    };
    for (const Case& c : cases) {
        MachineView m;
        m.m_dUnit = c.mu;
        m.m_dFraction = c.mf;
        m.m_bWeight = c.mw;
        CFormulaRec g = Formula({{"TW", 10}}, c.fu, c.ff);
        g.m_bWeight = c.fw;
        CanisterView w = ShowCanisterQuantities(g, group, &m, true, nullptr, Texts());
        EXPECT_EQ(w.unitLine, c.line) << c.mu << "/" << c.mf << " " << c.fu << "/" << c.ff;
        EXPECT_EQ(w.keepUnitLine, c.keep);
    }
}

TEST(ColorModel, CanButtonRules)
{
    ScreensInstallation inst;
    CProductRec p;
    // A comma is accepted, and the empty and the unreadable entry are dropped, which leaves 500,
    // 1000 and 4000.
    p.m_strSizes[0] = "0,5";
    p.m_strSizes[1] = "1";
    p.m_strSizes[2] = "";
    p.m_strSizes[3] = "4";
    p.m_strSizes[4] = "junk";
    CFormulaRec f = Formula({{"TW", 1}}, 1, 1, 1000);
    COLORREC rec = NewDispenseRecord(f, 1000);

    CanButtonsView v = ShowCanSizes(f, rec, &p, nullptr, true, true);
    ASSERT_EQ(v.sizes.size(), 3u);
    EXPECT_EQ(v.sizes[0].caption, "0.5 L");
    // The number is the place in the product's list, so dropped entries leave holes: 4 L is the
    // third button but keeps number 3, not 2.
    EXPECT_EQ(v.sizes[2].number, 3);
    EXPECT_TRUE(v.sizes[1].checked);
    EXPECT_FALSE(v.otherChecked);
    // The scale comes from the largest can offered, 4 L.
    EXPECT_EQ(v.scale, 4000);

    // A can of none of the sizes shows on 2400, checked.
    rec.BaseQuantity = 2500;
    v = ShowCanSizes(f, rec, &p, nullptr, true, true);
    EXPECT_TRUE(v.otherChecked);
    EXPECT_EQ(v.otherCaption, "2.5 L");
    EXPECT_FALSE(v.makeDefault);

    // R: the first kept size is taken.
    p.m_strFlags = "R";
    v = ShowCanSizes(f, rec, &p, nullptr, true, true);
    EXPECT_TRUE(v.makeDefault);
    EXPECT_EQ(v.defaultSize, 500u);
    EXPECT_TRUE(v.sizes[0].checked);

    // E with a restricting machine hides sizes the formula does not convert
    // to without loss.
    p.m_strFlags = "E";
    MachineView restricting;
    restricting.m_strFlags = "D";
    // One part per litre would be half a part in 0.5 L, so that can is dropped; 1 L and 4 L give
    // whole parts and stay.
    CFormulaRec lossy = Formula({{"TW", 1}}, 1, 1, 1000);
    rec.BaseQuantity = 1000;
    v = ShowCanSizes(lossy, rec, &p, &restricting, true, false);
    ASSERT_EQ(v.sizes.size(), 2u);
    EXPECT_EQ(v.sizes[0].size, 1000u);
    MachineView weighing;
    weighing.m_bWeight = TRUE;
    // A weighing machine does not restrict the cans, so all three remain despite the E.
    EXPECT_EQ(ShowCanSizes(lossy, rec, &p, &weighing, true, false).sizes.size(), 3u);

    // X: no can buttons for a colour that cannot be edited.
    p.m_strFlags = "X";
    EXPECT_TRUE(ShowCanSizes(f, rec, &p, nullptr, false, false).hideAll);
    EXPECT_FALSE(ShowCanSizes(f, rec, &p, nullptr, true, false).hideAll);

    // No product: only 2400, scale from the can.
    v = ShowCanSizes(f, rec, nullptr, nullptr, true, false);
    EXPECT_TRUE(v.sizes.empty());
    EXPECT_TRUE(v.otherChecked);
    // A can size of 0 must not become the scale; 1000 takes its place.
    rec.BaseQuantity = 0;
    EXPECT_EQ(ShowCanSizes(f, rec, nullptr, nullptr, true, false).scale, 1000);
}

TEST(ColorModel, ListHeadersByMachineKind)
{
    ScreensInstallation inst;
    CFormulaRec f = Formula({{"TW", 1}});
    struct Case {
        bool machine;
        const char* flags;
        double unit, fraction;
        BOOL weight;
        int special;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {false, "", 1, 1, FALSE, 0, {"units"}},
        {true, "", 1, 1, TRUE, 0, {"g"}},
        {true, "D", 1, 48, FALSE, 0, {"1/48"}},
        {true, "", 32, 384, FALSE, 0, {"1/384"}},
        {true, "", 10, 48, FALSE, 0, {"10/48 cc"}},
        {true, "Y", 1, 192, FALSE, 1, {"Y", "96", "rest"}},
        {true, "y", 1, 192, FALSE, 0, {"Y", "48", "rest"}},
        {true, "YI", 1, 384, FALSE, 0, {"Y", "48", "384"}},
    };
    for (const Case& c : cases) {
        MachineView m;
        m.m_strFlags = c.flags;
        m.m_dUnit = c.unit;
        m.m_dFraction = c.fraction;
        m.m_bWeight = c.weight;
        m.m_nSpecial = c.special;
        ListLayout l = ListHeaders(f, c.machine ? &m : nullptr, 45, Texts());
        EXPECT_EQ(l.headers, c.headers) << c.flags;
        // There are always two more widths than headers, for the columns beside the amounts.
        EXPECT_EQ(l.widths.size(), c.headers.size() == 1 ? 3u : 5u);
    }
    // Without a machine the formula itself decides between grams and units.
    CFormulaRec byWeight = f;
    byWeight.m_bWeight = TRUE;
    EXPECT_EQ(ListHeaders(byWeight, nullptr, 45, Texts()).headers, std::vector<std::string>{"g"});
}

TEST(ColorModel, DialogArithmetic)
{
    EXPECT_EQ(OtherSizes("kg").front(), 500u);
    EXPECT_EQ(OtherSizes("L").front(), 250u);
    EXPECT_EQ(ParseSizeText("1,5"), 1500u);
    // Sizes are thousandths of the unit. Whatever cannot be used gives 0: 0.1 of a thousandth, no
    // text, letters, or a number too large for the result.
    EXPECT_EQ(ParseSizeText("0.0001"), 0u);
    EXPECT_EQ(ParseSizeText(""), 0u);
    EXPECT_EQ(ParseSizeText("abc"), 0u);
    EXPECT_EQ(ParseSizeText("99999999999"), 0u);

    QuantityInput vol;
    vol.unit = 32;
    vol.fraction = 384;
    vol.density = 1.5;
    // The last argument says how the number was typed: 48 for forty-eighths of a unit, 1 for cc, 0
    // for grams. So 2 * 384 / 48 = 16, and 1 cc is 1 / 32 * 384 = 12.
    EXPECT_DOUBLE_EQ(*QuantityResult(vol, "2", 48), 16);
    EXPECT_DOUBLE_EQ(*QuantityResult(vol, "1", 1), 12);
    // A negative entry is a valid answer of 0, not a refusal.
    EXPECT_DOUBLE_EQ(*QuantityResult(vol, "-3", 48), 0);
    // Grams pass through the density first: 3 / 1.5 = 2 cc, and 2 / 32 * 384 = 24 parts.
    EXPECT_DOUBLE_EQ(*QuantityResult(vol, "3", 0), 3 / 1.5 / 32 * 384);
    vol.addition = true;
    vol.previous = 10;
    // An addition is put on top of the previous quantity: 10 + 16 = 26.
    EXPECT_DOUBLE_EQ(*QuantityResult(vol, "2", 48), 26);
    vol.density = 0;
    EXPECT_FALSE(QuantityResult(vol, "3", 0)); // no density: no grams
    vol.unit = 0;
    EXPECT_FALSE(QuantityResult(vol, "3", 48));
    EXPECT_FALSE(QuantityResult(vol, "x", 48));
    EXPECT_FALSE(QuantityResult(vol, "5000000000", 48));

    QuantityInput w;
    w.weight = true;
    w.unit = 1;
    w.fraction = 100;
    w.density = 2;
    EXPECT_DOUBLE_EQ(*QuantityResult(w, "1,25", 0), 1.25);
    EXPECT_DOUBLE_EQ(*QuantityResult(w, "2", 1), 400);

    // Lines end in CR LF or LF, and text after a second tab is ignored. p1 b1 adds nothing, while
    // B2 appears twice because a repeat further down is kept. P1 without a tab gives an empty
    // name, and a very long line does not disturb the one after it.
    std::string bases = "P1\tB1\r\np1\tb1\nP1\tB2\tx\nP2\tB9\nP1\n" + std::string(3000, 'x') + "\nP1\tB2\n";
    EXPECT_EQ(ReadBases(bases, "P1"), (std::vector<std::string>{"B1", "B2", "", "B2"}));
    EXPECT_TRUE(ReadBases(bases, "").empty());
}

TEST(ColorModel, RescaleKeepsTotalsAndUnknownColorants)
{
    ScreensInstallation inst;
    // ZZ sits between the two known colorants, so row 1 belongs to slot 2 and applying the rows
    // must not go by row number.
    CFormulaRec f = Formula({{"TW", 100}, {"ZZ", 7}, {"BK", 50}});
    auto rows = RescaleRows(f);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[0].white);
    RescaleCompute(rows, 100, false, true);
    EXPECT_EQ(rows[0].newValue, 100);
    EXPECT_EQ(rows[1].newValue, 50);
    // BK gains 10, so the white loses 10 and the sum stays at 150. The last argument asks for this
    // balancing.
    RescaleCompute(rows, 120, false, true);
    EXPECT_EQ(rows[1].newValue, 60);
    EXPECT_EQ(rows[0].newValue, 90); // the white gives up what the others gained
    RescaleApply(f, rows, false);
    EXPECT_EQ(f.m_Color.Quantity[0], 90u);
    EXPECT_EQ(f.m_Color.Quantity[1], 7u); // not in the colorant list: kept
    EXPECT_STREQ(f.m_Color.Dye[1], "ZZ");
    EXPECT_EQ(f.m_Color.Quantity[2], 60u);

    // By weight a colorant without density keeps its quantity.
    rows = RescaleRows(f);
    rows[1].density = 0;
    // Without balancing the white is scaled like the rest, from 90 to 45. BK cannot be converted
    // by weight without a density and stays at 60.
    RescaleCompute(rows, 50, true, false);
    RescaleApply(f, rows, true);
    EXPECT_EQ(f.m_Color.Quantity[0], 45u);
    EXPECT_EQ(f.m_Color.Quantity[2], 60u);
}

TEST(ColorModel, AMachineWithoutUnitOrFractionConvertsNothing)
{
    ScreensInstallation inst;
    CFormulaRec f = Formula({{"TW", 100}});
    std::vector<const CColorantRec*> group = {inst.App().FindColorant("TW")};
    // Each zero is tried alone, as either one leaves the conversion without a usable ratio. The
    // amounts become 0, but the list still has its header and its row.
    for (auto [unit, fraction] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}}) {
        MachineView m;
        m.m_dUnit = unit;
        m.m_dFraction = fraction;
        COLORREC rec = NewDispenseRecord(f, 1000);
        MakeDispenseRecord(f, rec, &m, nullptr);
        EXPECT_EQ(rec.Quantity[0], 0u);
        CanisterView v = ShowCanisterQuantities(f, group, &m, true, nullptr, Texts());
        EXPECT_EQ(v.canisters[0].level, 0);
        EXPECT_FALSE(ListHeaders(f, &m, 45, Texts()).headers.empty());
        EXPECT_EQ(ListRows(f, rec, &m).size(), 1u);
    }
}
