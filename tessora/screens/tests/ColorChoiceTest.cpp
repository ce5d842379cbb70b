// The colour choice pages' decisions: the product page's template and list
// order, the cards' order, the search, the hue steps, the chip layouts, and
// the ranking of an archive against a measured sample.
#include "tessora/screens/tests/ScreensTestEnv.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/ColorRanking.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/Spectre.h"
#include "tessora/screens/ColorChoiceModel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

using namespace choice;

namespace {

// Fills LCH and Lab from one lightness, chroma and hue in degrees, so the two forms agree: L 50, C
// 50, h 180 gives a = -50 and b = 0 up to rounding. Tests that need an exact Lab overwrite it
// afterwards.
COLORREC Color(const char* code, double L, double C, double h, DWORD quality = 1)
{
    COLORREC r;
    SetRecText(r.Code, code);
    SetRecText(r.Name, std::string("Name ") + code);
    r.Quality = quality;
    r.LCH[0] = L, r.LCH[1] = C, r.LCH[2] = h;
    r.Lab[0] = L;
    r.Lab[1] = C * std::cos(h * M_PI / 180.0);
    r.Lab[2] = C * std::sin(h * M_PI / 180.0);
    return r;
}

// An archive of records, each with its extra data (empty: none), without
// an index.
void WriteArchive(const std::string& path, const std::vector<std::pair<COLORREC, std::vector<BYTE>>>& recs)
{
    // Header fields other than its size and the record count stay zero.
    std::vector<BYTE> head(ARCHIVE_HEADER_SIZE, 0);
    le::PutU32(head.data(), ARCHIVE_HEADER_SIZE);
    le::PutU32(head.data() + 4, DWORD(recs.size()));
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    // The pair is taken by value, because the flag and the extra size are set on the record below
    // and the caller's list must not change.
    for (auto [rec, extra] : recs) {
        // Flag and size are derived from the block, so a record can't announce extra data that
        // doesn't follow it.
        rec.Flags = extra.empty() ? 0 : COLORREC_FLAG_EXTRA;
        rec.ExtraData = DWORD(extra.size());
        // The record goes through ColorRecToBytes into a fixed-size buffer, not straight from
        // memory, so the struct's padding never reaches the file.
        BYTE buf[COLORREC_SIZE];
        ColorRecToBytes(rec, buf);
        f.write(reinterpret_cast<const char*>(buf), COLORREC_SIZE);
        f.write(reinterpret_cast<const char*>(extra.data()), std::streamsize(extra.size()));
    }
}

// A spectre block with one value at all 31 wavelengths, 400 to 700 in steps of 10. Two blocks of
// different value lie a distance apart, two of the same value none.
std::vector<BYTE> Flat(double value)
{
    return MakeSpectreBlock(400, 10, std::vector<double>(31, value));
}

// The trademark comes last here, unlike in TemplateProduct, so that it can default. The index is
// the product's place in the list.
TemplateProduct Product(const char* series, const char* descr, const char* code, int group, int index,
                        const char* mark = "TSR")
{
    return {series, descr, code, mark, group, index};
}

// The template sits in one comment and the insert marker in another, inside the div, so a test can
// look at the written list alone. Series print in square brackets and codes in angle brackets,
// which makes the order readable from the result.
const std::string kPage = "<h1>x</h1><!--OVPROD\n$(ORDER SERIE A-Z)\n"
                          "$(FOR-EACH SERIE BEGIN)[$(VALUE-OF SERIE)]$(/FOR-EACH SERIE BEGIN)"
                          "$(FOR-EACH PRODUCT)<$(VALUE-OF CODE)>$(/FOR-EACH PRODUCT)\n-->"
                          "<div><!--OVPROD INSERT--></div>";

// Takes what lies between the first opening and the first closing div tag; 5 is the length of the
// opening tag. The page must hold both.
std::string Inserted(const std::string& page)
{
    const size_t a = page.find("<div>") + 5, b = page.find("</div>");
    return page.substr(a, b - a);
}

} // namespace

// ===== product page =========================================================

TEST(ProductTemplate, SeriesOrderGroupsAndTrademarks)
{
    // Series B, A, B in list order: A with its product, then B with its two
    // in reverse list order.
    std::vector<TemplateProduct> p = {Product("B", "one", "P1", 1, 0), Product("a", "two", "P2", 12, 1, "NRD"),
                                      Product("b", "three", "P3", 12, 2)};
    // The template's own markup stays; series compare without regard to case.
    EXPECT_EQ(Inserted(BuildProductList(kPage, p, -1, "")), "[a]<P2>[b]<P3><P1>");
    // A group chooses whatever the trademark; a trademark without a group.
    EXPECT_EQ(Inserted(BuildProductList(kPage, p, 12, "TSR")), "[a]<P2>[b]<P3>");
    // Group -1 means no group, so the trademark decides and only P2 carries NRD. Series b has no
    // product left and loses its heading too.
    EXPECT_EQ(Inserted(BuildProductList(kPage, p, -1, "NRD")), "[a]<P2>");
    // By description only, no series template.
    const std::string byName = "<!--OVPROD $(ORDER PRODUCT A-Z) $(FOR-EACH PRODUCT)$(VALUE-OF PRODUCT);"
                               "$(/FOR-EACH PRODUCT)--><div><!--OVPROD INSERT--></div>";
    // By description "three" comes before "two", although the list has them the other way round.
    EXPECT_EQ(Inserted(BuildProductList(byName, p, -1, "")), "one;three;two;");
    // Without order flags: list order.
    const std::string plain = "<!--OVPROD $(FOR-EACH PRODUCT)$(VALUE-OF CODE)$(/FOR-EACH PRODUCT)-->"
                              "<div><!--OVPROD INSERT--></div>";
    // The same products come out as P3, P1 within series b above; the reversal belongs to the
    // ordered series list, not to the product loop itself.
    EXPECT_EQ(Inserted(BuildProductList(plain, p, -1, "")), "P1P2P3");
}

TEST(ProductTemplate, PagesWithoutMarkersOrProductsStayAsTheyAre)
{
    // One product that would pass the filters, so an unchanged page is due to its markers and not
    // to an empty list.
    std::vector<TemplateProduct> p = {Product("A", "one", "P1", 1, 0)};
    const std::pair<std::string, std::string> cases[] = {
        {"<p>no marker</p>", "<p>no marker</p>"},
        {"<!--OVPROD $(FOR-EACH PRODUCT)x", "<!--OVPROD $(FOR-EACH PRODUCT)x"}, // no insert marker
        {"<!--OVPROD INSERT--> no template", " no template"},                   // the marker goes, nothing is written
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(BuildProductList(body, p, -1, ""), expected) << body;
    // With no products the whole page comes back, template and insert marker included, hence the
    // comparison with kPage itself.
    EXPECT_EQ(BuildProductList(kPage, {}, -1, ""), kPage);
    // An unclosed product template writes nothing per product.
    const std::string unclosed = "<!--OVPROD $(FOR-EACH PRODUCT)$(VALUE-OF CODE)--><div><!--OVPROD INSERT--></div>";
    // The empty result also shows that the insert marker was taken out, since Inserted returns
    // everything between the tags.
    EXPECT_EQ(Inserted(BuildProductList(unclosed, p, -1, "")), "");
}

TEST(ProductTemplate, ValuesAreEscapedAndUnknownNamesKeepTheirText)
{
    // The values hold a double quote, angle brackets and apostrophes, the characters that would
    // end an attribute or open a tag in the page.
    const TemplateProduct evil = Product("S\"<b>", "<script>alert(1)</script>", "X1' onclick='x", 1, 0);
    EXPECT_EQ(ExpandTemplate("$(VALUE-OF PRODUCT)", evil), "&lt;script&gt;alert(1)&lt;/script&gt;");
    // Only the inserted value is escaped; the double quotes of the template's own attribute pass
    // through.
    EXPECT_EQ(ExpandTemplate("<a href=\"EVENT:COD.$(VALUE-OF CODE)\">", evil),
              "<a href=\"EVENT:COD.X1&#39; onclick=&#39;x\">");
    EXPECT_EQ(ExpandTemplate("$(VALUE-OF SERIE)", evil), "S&quot;&lt;b&gt;");
    // For an unknown name just the opening of the placeholder is dropped; the rest, from the blank
    // to the closing bracket, stays as text.
    EXPECT_EQ(ExpandTemplate("[$(VALUE-OF PRICE)]", evil), "[ PRICE)]");
    EXPECT_EQ(ExpandTemplate("$(VALUE-OF", evil), "");
}

TEST(ProductTemplate, PageNames)
{
    EXPECT_EQ(ProductPageName(-1, ""), "PROD.HTM");
    // A group outranks the trademark in the page name, as it does in the product filter.
    EXPECT_EQ(ProductPageName(12, "TSR"), "PROD12.HTM");
    EXPECT_EQ(ProductPageName(-1, "TSR"), "PROD_TSR.HTM");
    // A trademark with path characters doesn't go into the file name; the general page is used
    // instead.
    EXPECT_EQ(ProductPageName(-1, "../X"), "PROD.HTM");
}

TEST(ProductList, SortKeys)
{
    auto make = [](const char* code, int group, const char* descr, const char* series) {
        CProductRec p;
        p.m_strCode = code, p.m_nGroup = group, p.m_strDescr = descr, p.m_strCategory = series;
        return p;
    };
    // a and b differ in group and description but share a series apart from case. b and c tie on
    // group, description and series, so only their codes can part them.
    const CProductRec a = make("A", 2, "alpha", "Zeta"), b = make("B", 1, "Beta", "zeta"),
                      c = make("c", 1, "beta", "Zeta");
    struct Case {
        const CProductRec *x, *y;
        int column;
        bool ascending;
        int sign;
    } cases[] = {
        {&a, &b, 0, true, 1},   // group first
        {&a, &b, 1, true, -1},  // description first
        {&b, &c, 1, true, -1},  // equal keys without regard to case: codes decide
        {&a, &b, 2, true, 1},   // equal series, then group
        {&a, &b, 2, false, -1}, // descending negates
    };
    for (const Case& k : cases) {
        const int r = CompareListProducts(*k.x, *k.y, k.column, k.ascending);
        // Only the sign is compared, as the size of the result is no part of the check: -7 becomes
        // 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), k.sign) << k.x->m_strCode << " " << k.y->m_strCode << " col " << k.column;
    }
}

// ===== colour choice page ===================================================

TEST(ColorChoice, CardOrderAndPriorities)
{
    // The number decides before the title: 1 comes before 2, although Zed sorts after Able.
    EXPECT_LT(CompareCards({"/b.BIN", "Zed", 1}, {"/a.BIN", "Able", 2}), 0);
    // With equal numbers the title decides without regard to case; by plain bytes "able" would
    // come after "Bravo". Equal titles leave it to the path, as the next line shows.
    EXPECT_LT(CompareCards({"/b.BIN", "able", 2}, {"/a.BIN", "Bravo", 2}), 0);
    EXPECT_LT(CompareCards({"/A.BIN", "Same", 2}, {"/b.BIN", "same", 2}), 0);
    QTemporaryDir dir;
    const std::string cfg = dir.path().toStdString() + "/ColorCards.cfg";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before CardPriority reads it.
    std::ofstream(cfg) << "[Priority]\r\nDefault=7\r\nCLASSIC=3\r\nBAD=x1\r\n";
    // The key is the file name without folder and extension.
    EXPECT_EQ(CardPriority(cfg, "/bin/COLORS/CLASSIC.BIN"), 3);
    EXPECT_EQ(CardPriority(cfg, "/bin/COLORS/OTHER.BIN"), 7);
    // "x1" is no number, so the entry counts as absent and Default applies. Without a file there
    // is no Default either, and the result is 0.
    EXPECT_EQ(CardPriority(cfg, "/bin/COLORS/BAD.BIN"), 7);
    EXPECT_EQ(CardPriority(dir.path().toStdString() + "/missing.cfg", "X.BIN"), 0);
}

TEST(ColorChoice, SearchTitlesAndHueSteps)
{
    COLORREC r = Color("AB-12", 50, 10, 20);
    SetRecText(r.Name, "Misty Rose");
    EXPECT_TRUE(SearchMatches(r, "", false));
    // The last argument chooses the field: false searches the code, true the name. "B-1" is part
    // of AB-12 but not of Misty Rose. An empty search matches.
    EXPECT_TRUE(SearchMatches(r, "B-1", false));
    EXPECT_FALSE(SearchMatches(r, "B-1", true));
    EXPECT_TRUE(SearchMatches(r, "ROSE", true));
    EXPECT_EQ(ColorTitle(r), "AB-12 - Misty Rose");
    // A name that equals the code apart from case isn't repeated in the title.
    SetRecText(r.Name, "ab-12");
    EXPECT_EQ(ColorTitle(r), "AB-12");
    // A step is 15 degrees and stops at the ends instead of wrapping: 350 + 15 = 365 becomes 359,
    // and 10 - 15 = -5 becomes 0.
    EXPECT_EQ(StepHue(350, 1), 359);
    EXPECT_EQ(StepHue(359, 1), 359);
    EXPECT_EQ(StepHue(10, -1), 0);
    EXPECT_EQ(StepHue(180, -1), 165);
}

// ===== chip panel ===========================================================

TEST(ChipLayout, TenColorsWithoutAWindowInArchiveOrder)
{
    std::vector<COLORREC> c;
    for (int i = 0; i < 10; ++i)
        c.push_back(Color(("C" + std::to_string(i)).c_str(), 90 - i, 5 * i, 30 * i));
    c.push_back(Color("Q0", 50, 50, 180, 0)); // quality 0: never shown
    // Null centre and half widths mean no window, so quality alone decides what is counted.
    const ChipLayout l = LayoutChips(c, nullptr, nullptr, 0);
    EXPECT_TRUE(l.direct);
    EXPECT_EQ(l.counted, 10);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(l.cells[size_t(i)].count, i < 10 ? 1 : 0) << i;
        if (i < 10) {
            EXPECT_EQ(RecText(l.cells[size_t(i)].first.Code), "C" + std::to_string(i));
        }
    }
}

TEST(ChipLayout, CrowdedWindowIsBinnedUntilAZoomLeavesFewColors)
{
    // A grid of 20 lightnesses (20 to 77) by 10 chromas (5 to 59) at one hue, all inside the first
    // window. 200 colours can't fit 64 cells singly, so some cell must hold several.
    std::vector<COLORREC> c;
    for (int i = 0; i < 200; ++i)
        c.push_back(Color(("C" + std::to_string(i)).c_str(), 20 + (i % 20) * 3, 5 + (i / 20) * 6, 180));
    const double centre[3] = {50, 50, 180}, half[3] = {50, 50, 15};
    const ChipLayout binned = LayoutChips(c, centre, half, 0);
    EXPECT_FALSE(binned.direct);
    EXPECT_EQ(binned.counted, 200);
    int total = 0, crowded = 0;
    for (const ChipCell& cell : binned.cells) {
        total += cell.count;
        crowded += cell.count > 1;
    }
    // Binning neither loses a colour nor counts one twice.
    EXPECT_EQ(total, 200);
    EXPECT_GT(crowded, 0);
    // A zoomed window with 40 of them: one chip each, ordered by key.
    const double zc[3] = {44.5, 20, 180}, zh[3] = {6, 15.01, 15};
    // Centre plus or minus half width leaves the lightnesses 41, 44, 47, 50 and the chromas 5 to
    // 35 in steps of 6, so 4 x 6 = 24 colours. The extra 0.01 in the chroma half width keeps 5 and
    // 35 clear of the edge.
    const ChipLayout direct = LayoutChips(c, zc, zh, 1);
    EXPECT_TRUE(direct.direct);
    EXPECT_LE(direct.counted, 48);
    EXPECT_GT(direct.counted, 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(direct.cells[size_t(i)].count, i < direct.counted ? 1 : 0);
    // Unzoomed, the same window stays binned.
    EXPECT_FALSE(LayoutChips(c, zc, zh, 0).direct);
}

TEST(ChipLayout, ASecondColorMovesToAFreeNeighbourAndHueWrapsTheShortWay)
{
    // The window spans 0 to 100 in L and C, so each of the 8 x 8 cells covers 12.5. Lightness 95
    // to 97 falls in the top row and chroma 12 to 12.4 in the first column, which puts all three
    // colours in cell 0.
    const double centre[3] = {50, 50, 0}, half[3] = {50, 50, 15};
    // Three colours of the top-left cell: the second moves right, the third
    // (no cell to the left) below.
    std::vector<COLORREC> c = {Color("A", 95, 12, 5), Color("B", 96, 12.2, 355), Color("C", 97, 12.4, 359)};
    const ChipLayout l = LayoutChips(c, centre, half, 0);
    EXPECT_FALSE(l.direct);
    // Hue distance is taken round the circle: 355 is 5 away from 0, not 355.
    EXPECT_EQ(l.counted, 3); // 355 and 359 lie within 15 of 0
    EXPECT_EQ(RecText(l.cells[0].first.Code), "A");
    EXPECT_EQ(RecText(l.cells[1].first.Code), "B");
    EXPECT_EQ(RecText(l.cells[8].first.Code), "C");
    for (int i : {0, 1, 8})
        EXPECT_EQ(l.cells[size_t(i)].count, 1);
    // A zoom on a crowded cell takes its L and C ranges and keeps the hue.
    ChipCell cell;
    // Only the count and the ranges are set, as a zoom is worked out from the cell's extremes and
    // not from its colours.
    cell.count = 2;
    cell.minLCH[0] = 40, cell.maxLCH[0] = 44, cell.minLCH[1] = 10, cell.maxLCH[1] = 20;
    double nc[3], nh[3];
    // Asserted, because nc and nh hold nothing until ZoomWindow succeeds.
    ASSERT_TRUE(ZoomWindow(cell, centre, half, nc, nh));
    EXPECT_DOUBLE_EQ(nc[0], 42);
    EXPECT_DOUBLE_EQ(nc[1], 15);
    EXPECT_DOUBLE_EQ(nc[2], 0);
    // Half of 40 to 44 is 2, plus a margin of 0.01 so that the colours at the extremes stay inside
    // the new window.
    EXPECT_DOUBLE_EQ(nh[0], 2.01);
    EXPECT_DOUBLE_EQ(nh[2], 15);
    // Its ranges are left without any spread, so a zoom couldn't part the colours and is refused
    // despite the count of 3.
    ChipCell same;
    same.count = 3;
    EXPECT_FALSE(ZoomWindow(same, centre, half, nc, nh));
}

// ===== ranking ==============================================================

class Ranking : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    // Codes in result order, so one comparison checks both which colours were kept and how they
    // were sorted.
    std::vector<std::string> Codes(const std::vector<COLORLISTENTRY>& e) const
    {
        std::vector<std::string> out;
        for (const COLORLISTENTRY& x : e)
            out.push_back(RecText(x.rec.Code));
        return out;
    }
    // Each test runs on its own fixture object and so gets its own folder, which is removed with
    // it.
    QTemporaryDir dir;
};

TEST_F(Ranking, LimitsAreInclusiveAndColorSortPicksTheKey)
{
    const double sample[3] = {50, 0, 0};
    // Differs from the sample in lightness alone, so the colour difference is simply dL.
    auto at = [](const char* code, double dL) {
        COLORREC r = Color(code, 50 + dL, 0, 0);
        r.Lab[1] = r.Lab[2] = 0;
        return r;
    };
    COLORREC manual = at("M", 0);
    manual.Quality = COLORREC_QUALITY_MANUAL; // only quality 1 is ranked
    // Stored in neither sort order. S0 carries the sample's own spectre (50), S1 a different one
    // (40), and the rest have none.
    WriteArchive(Path("A.BIN"), {{at("E5", 5.0), {}},
                                 {at("E501", 5.01), {}},
                                 {at("S1", 1.0), Flat(40)},
                                 {at("S0", 2.0), Flat(50)},
                                 {manual, {}}});
    SPECTRE* s = SpectreFromBlock(Flat(50));
    ASSERT_TRUE(s);
    std::vector<COLORLISTENTRY> out;
    RankOptions o;
    // Wide enough that spectral distance drops nothing, which leaves the colour limit to act
    // alone.
    o.limitS = 1e9;
    ASSERT_TRUE(RankArchiveColors(Path("A.BIN"), s, sample, o, out));
    // Sorted by difference 1, 2, 5. E501 is just over the limit, and M is missing although its
    // difference is 0.
    EXPECT_EQ(Codes(out), (std::vector<std::string>{"S1", "S0", "E5"}));
    EXPECT_DOUBLE_EQ(out.back().dColorDifference, 5.0);
    o.colorSort = 1; // by distance: colours without spectra (0.0) first
    ASSERT_TRUE(RankArchiveColors(Path("A.BIN"), s, sample, o, out));
    // E5 and S0 both stand at 0.0, and their colour difference doesn't settle the tie: 5.0 comes
    // before 2.0 here.
    EXPECT_EQ(Codes(out), (std::vector<std::string>{"E5", "S0", "S1"}));
    EXPECT_EQ(out[1].dSpectralDistance, 0.0);
    EXPECT_GT(out[2].dSpectralDistance, 0.0);
    // A distance limit drops the far spectre.
    o.limitS = out[2].dSpectralDistance - 1e-9;
    // The limit was read from the previous result before this call refills the list. It lies just
    // under S1's own distance, so S1 alone goes.
    ASSERT_TRUE(RankArchiveColors(Path("A.BIN"), s, sample, o, out));
    EXPECT_EQ(Codes(out), (std::vector<std::string>{"E5", "S0"}));
    // The test owns the spectre and frees it after the last ranking that uses it; the next call
    // passes null.
    SpectreFree(&s);
    EXPECT_FALSE(RankArchiveColors(Path("missing.BIN"), nullptr, sample, o, out));
    // A failed call also clears the entries left by the one before.
    EXPECT_TRUE(out.empty());
}

TEST_F(Ranking, TheColorSearchTakesEveryQualityButNoneHoweverFar)
{
    auto rec = [](const char* code, double L, DWORD quality) {
        COLORREC r = Color(code, L, 0, 0);
        r.Lab[1] = r.Lab[2] = 0;
        r.Quality = quality;
        return r;
    };
    COLORREC broken = rec("NAN", 50, COLORREC_QUALITY_NORMAL);
    // A NaN difference fails every comparison, so the colour must drop out even under an infinite
    // limit.
    broken.Lab[0] = std::numeric_limits<double>::quiet_NaN();
    WriteArchive(Path("Q.BIN"), {{rec("FAR", 0, COLORREC_QUALITY_NORMAL), {}},
                                 {rec("NONE", 50, COLORREC_QUALITY_NONE), {}},
                                 {rec("MAN", 52, COLORREC_QUALITY_MANUAL), {}},
                                 {broken, {}},
                                 {rec("NEAR", 51, COLORREC_QUALITY_NORMAL), {}}});
    const double reference[3] = {50, 0, 0};
    RankOptions o;
    o.anyQuality = true;
    // With both limits infinite, distance can't exclude a colour, which leaves quality and the NaN
    // check.
    o.limitE = o.limitS = std::numeric_limits<double>::infinity();
    std::vector<COLORLISTENTRY> out;
    ASSERT_TRUE(RankArchiveColors(Path("Q.BIN"), nullptr, reference, o, out));
    // Differences 1, 2 and 50. NONE matches the reference exactly and would lead the list if it
    // were counted.
    EXPECT_EQ(Codes(out), (std::vector<std::string>{"NEAR", "MAN", "FAR"}));
    EXPECT_DOUBLE_EQ(out.back().dColorDifference, 50.0);
}

TEST_F(Ranking, ManualSelectionFiltersByBaseAndCalculatorColorants)
{
    auto rec = [](const char* code, const char* base, std::vector<const char*> dyes) {
        COLORREC r = Color(code, 50, 0, 0);
        SetRecText(r.Base, base);
        for (size_t i = 0; i < dyes.size(); ++i)
            SetRecText(r.Dye[i], dyes[i]);
        return r;
    };
    // All four have the sample's colour, so the limits pass each of them and only base and
    // colorants can tell them apart.
    WriteArchive(Path("B.BIN"), {{rec("1", "P", {"tw", "BK"}), {}},
                                 {rec("2", "D", {"TW"}), {}},
                                 {rec("3", "P", {"TW", "RO"}), {}},
                                 {rec("4", "p", {"TW", "", "RO"}), {}}});
    const double sample[3] = {50, 0, 0};
    std::vector<COLORLISTENTRY> out;
    RankOptions o;
    ASSERT_TRUE(RankArchiveColors(Path("B.BIN"), nullptr, sample, o, out));
    EXPECT_EQ(out.size(), 4u); // automatic: limits only
    const std::string base = "P";
    const std::vector<std::string> calc = {"TW", "BK"};
    o.baseFixed = true;
    // The options hold pointers, so the base and the colorant lists must outlive the calls that
    // use them.
    o.base = &base;
    o.colorants = &calc;
    ASSERT_TRUE(RankArchiveColors(Path("B.BIN"), nullptr, sample, o, out));
    // 2 has base D, 4 has a lower-case p, and 3 needs RO, which the calculator lacks.
    EXPECT_EQ(Codes(out), (std::vector<std::string>{"1"})); // codes without regard to case, base exactly
    o.base = nullptr;
    ASSERT_TRUE(RankArchiveColors(Path("B.BIN"), nullptr, sample, o, out));
    // Without a base to compare, 2 and 4 come in. In 4 the blank second place ends the list, so
    // its RO is never looked at; 3 still fails on RO.
    EXPECT_EQ(Codes(out), (std::vector<std::string>{"1", "2", "4"})); // colorants up to the first blank
    const std::vector<std::string> none;
    // An empty colorant list switches the filter off rather than rejecting every colour, so 3
    // returns as well.
    o.colorants = &none;
    ASSERT_TRUE(RankArchiveColors(Path("B.BIN"), nullptr, sample, o, out));
    EXPECT_EQ(out.size(), 4u);
}

TEST_F(Ranking, ADamagedSpectreCountsAsNone)
{
    // Headers that claim more than the block holds, a step of 0, a
    // thousand wavelengths in a block of 31: none is read past its end.
    std::vector<std::vector<BYTE>> bad;
    // Each case starts from a fresh block, so exactly one field is wrong at a time.
    std::vector<BYTE> b = Flat(50);
    // The last wavelength becomes 400 + 9990 = 10390, which means 1000 values at a step of 10
    // where the block holds 31.
    le::PutU32(b.data() + 8, 400 + 10 * 999);
    bad.push_back(b);
    b = Flat(50);
    le::PutU32(b.data() + 12, 0);
    bad.push_back(b);
    b = Flat(50);
    le::PutU32(b.data(), 100000);
    bad.push_back(b);
    // Too short even for the header, whose step field begins at byte 12.
    bad.push_back(std::vector<BYTE>(12, 0xFF));
    std::vector<std::pair<COLORREC, std::vector<BYTE>>> recs;
    for (size_t i = 0; i < bad.size(); ++i)
        recs.push_back({Color(("D" + std::to_string(i)).c_str(), 50, 0, 0), bad[i]});
    WriteArchive(Path("D.BIN"), recs);
    for (const auto& block : bad)
        EXPECT_EQ(SpectreFromBlock(block), nullptr);
    // A sound sample spectre, unlike the 50 in the damaged blocks, so a distance of 0.0 can't come
    // from two equal spectra.
    SPECTRE* s = SpectreFromBlock(Flat(20));
    const double sample[3] = {50, 0, 0};
    std::vector<COLORLISTENTRY> out;
    RankOptions o;
    o.colorSort = 1;
    ASSERT_TRUE(RankArchiveColors(Path("D.BIN"), s, sample, o, out));
    // A damaged spectre doesn't cost the colour its place in the list; it is still ranked by its
    // Lab values.
    ASSERT_EQ(out.size(), bad.size());
    for (const COLORLISTENTRY& e : out)
        EXPECT_EQ(e.dSpectralDistance, 0.0);
    SpectreFree(&s);
}
