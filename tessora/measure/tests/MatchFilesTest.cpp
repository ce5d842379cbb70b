// The matching links' files without any program: job files byte for byte,
// the readers of the calculator's and the outside program's answers, the
// formula's match data and the partner export's blocks.
#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/core/ProductRec.h"
#include "tessora/measure/CalcFiles.h"
#include "tessora/measure/PartnerImport.h"
#include "tessora/core/Spectre.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace calcfiles;

namespace {

// The values rise by one per point from start, so a value tells which point it came from: in
// 380..730 by 10, 12 is the point at 400 nm. The caller frees the result.
SPECTRE* Make(int first, int last, int step, double start = 10)
{
    SPECTRE* s = nullptr;
    SpectreAlloc(&s, first, last, step);
    for (long long i = 0; i < SpectreCount(s); ++i)
        SpectreValues(s)[i] = start + double(i);
    return s;
}

// Sets by hand what ApplyProductInfo would read, so tests using it don't depend on that parser.
// Its counts are also the bounds for ParseMatchData: bases and sizes 0 to 1, colorants 0 to 3.
CProductRec CalcProduct(bool weight = false)
{
    CProductRec p;
    p.m_strCode = "INTMATT";
    p.m_bWeight = weight;
    p.m_dUnit = 1;
    p.m_dFraction = 100;
    p.CalcInfoLoaded = 1;
    p.CalcUnitDivisor = 192;
    p.CalcSizeCount = 2;
    p.CalcSizes[0] = 1000;
    p.CalcSizes[1] = 2500;
    p.CalcBaseCount = 2;
    p.CalcBases[0] = "P";
    p.CalcBases[1] = "D";
    p.CalcColorantCount = 4;
    for (int i = 0; i < 4; ++i)
        p.CalcColorants[i] = std::string("C") + char('0' + i);
    return p;
}

} // namespace

TEST(MatchRequest, ClearedAndCopiedWhole)
{
    CMatchRequest r;
    r.BaseFixed = 1;
    r.SizeIndex = 3;
    r.BaseIndex = -1;
    r.Colorants[5] = 1;
    r.SizeUnit = "cc";
    std::strcpy(r.Correction.Dye[4], "XX");
    r.Correction.Quantity[4] = 9;
    CMatchRequest copy;
    copy = r;
    EXPECT_EQ(std::memcmp(&copy.Correction, &r.Correction, sizeof(COLORREC)), 0);
    EXPECT_EQ(copy.SizeUnit, "cc");
    r.Clear();
    EXPECT_EQ(r.SizeIndex, 0);
    EXPECT_EQ(r.BaseIndex, 0);
    EXPECT_EQ(r.Colorants[5], 0u);
    EXPECT_EQ(r.Correction.Size, 384u);
    EXPECT_EQ(r.Correction.Quantity[4], 0u);
    EXPECT_EQ(r.Correction.Dye[4][0], 0);
}

TEST(CalcJobFiles, ByteForByte)
{
    CMatchRequest r;
    r.BaseIndex = 2;
    r.BaseFixed = 0;
    // Taken before BaseFixed is set, because both base cases share this request: index 2 is
    // written as -1 while the base is free and as 2 once fixed.
    std::string free = ActBaseText(r);
    r.BaseFixed = 1;
    // Group and product numbers are padded to two digits, and an empty or blank one becomes 00.
    // Colour and quantity lists close with -1; the flag of ActQuantText chooses two decimals (12.5
    // gives 12.50) or whole numbers (12.9 gives 12).
    struct Case {
        std::string got, want;
    } cases[] = {
        {GetInfoText(2, false), "GETINFO=2\n"},
        {GetInfoText(0, true), "GETINFO=0\nTIPOOUTPUT=1;\n"},
        {ProdText("3", "12"), "GRUPPO=03\nPRODOTTO=12\n"},
        {ProdText("", " "), "GRUPPO=00\nPRODOTTO=00\n"},
        {PezText(1), "PEZZATURA=1,"},
        {TipoCalcText(), "TIPOCALCOLO=1"},
        {free, "ACTUALBASE=-1,"},
        {ActBaseText(r), "ACTUALBASE=2,"},
        {ActColText({0, 3}), "ACTUALCOLORS=0,3,-1,"},
        {ActQuantText({12.5, 3}, true), "QUANTITA=12.50,3.00,-1,"},
        {ActQuantText({96, 7}, false), "QUANTITA=96,7,-1,"},
        // Truncated toward zero; an amount past any integer type is written
        // from its value, not converted.
        {ActQuantText({-0.5, 12.9, 1e19}, false), "QUANTITA=0,12,10000000000000000000,-1,"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// A step of 20 is kept: (700 - 400) / 20 + 1 = 16 points. A sample reaching past 400..700 is cut
// to that range, so 36 points become 31, and one that does not cover it gives null.
TEST(CalcJobFiles, SampleKeptOrResampled)
{
    SPECTRE* by20 = Make(400, 700, 20);
    SPECTRE* wide = Make(380, 730, 10);
    SPECTRE* a = SampleForCalculator(by20);
    SPECTRE* b = SampleForCalculator(wide);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(SpectreCount(a), 16);
    EXPECT_EQ(SpectreText(SpectreValues(a), 3), "SPETTRO=10.00,11.00,12.00,-1,");
    EXPECT_EQ(b->first, 400);
    EXPECT_EQ(b->step, 10);
    EXPECT_EQ(SpectreCount(b), 31);
    EXPECT_DOUBLE_EQ(SpectreValues(b)[0], 12.0); // 400 nm is the third value of 380..730
    SPECTRE* narrow = Make(420, 680, 10);
    EXPECT_EQ(SampleForCalculator(narrow), nullptr);
    for (SPECTRE** s : {&by20, &wide, &a, &b, &narrow})
        SpectreFree(s);
}

// Code 0 means no error, and an empty file or a line without an equals sign reads the same way.
// The description comes back with a line break and brackets, ready to append to a message.
TEST(CalcAnswers, ErrorFile)
{
    EXPECT_EQ(ParseErrorDat("").code, 0);
    EXPECT_EQ(ParseErrorDat("Tinvar Error cod. = 0.\nDescription = \n").code, 0);
    CalcError e = ParseErrorDat("Tinvar Error cod. = 13.\r\nDescription = no formula\r\n");
    EXPECT_EQ(e.code, 13);
    EXPECT_EQ(e.detail, "\n( no formula)");
    EXPECT_EQ(ParseErrorDat("no equals sign\n").code, 0);
}

TEST(CalcAnswers, ProductInformation)
{
    CProductRec p;
    p.m_dFraction = 100;
    // Headings switch the list that the following index=text lines go to. A bare 2.5 counts as
    // litres and is stored as 2500, while 500 cc stays 500. A base loses its leading word BASE and
    // is trimmed and upper-cased; a colorant keeps just its first word, and a line without an
    // equals sign adds nothing.
    ApplyProductInfo("UM=192\nPEZZATURE\n0=2.5\n1=500 cc\n\nBASI\n0=Base P\n1=BASE TR Transparent   \n"
                     "COLORANTI\n0=tw Titanium white\n1=YO\nno value line\n",
                     p);
    EXPECT_EQ(p.CalcUnitDivisor, 192);
    ASSERT_EQ(p.CalcSizeCount, 2);
    EXPECT_EQ(p.CalcSizes[0], 2500u);
    EXPECT_EQ(p.CalcSizes[1], 500u);
    EXPECT_EQ(p.CalcSizeUnit, "L");
    ASSERT_EQ(p.CalcBaseCount, 2);
    EXPECT_EQ(p.CalcBases[0], "P");
    EXPECT_EQ(p.CalcBases[1], "TR TRANSPARENT");
    ASSERT_EQ(p.CalcColorantCount, 2);
    EXPECT_EQ(p.CalcColorants[0], "TW");

    CProductRec kg;
    kg.m_dFraction = 384.7;
    ApplyProductInfo("PEZZATURE\n0=1 kg\n", kg);
    EXPECT_EQ(kg.CalcUnitDivisor, 384); // no UM line: the fraction
    EXPECT_EQ(kg.CalcSizes[0], 1000u);
    EXPECT_EQ(kg.CalcSizeUnit, "KG");

    // More entries than slots are ignored.
    std::string many = "COLORANTI\n";
    for (int i = 0; i < 40; ++i)
        many += std::to_string(i) + "=C" + std::to_string(i) + "\n";
    CProductRec full;
    ApplyProductInfo(many, full);
    EXPECT_EQ(full.CalcColorantCount, 32);
}

// The calculator counts 1/UM of its own unit (OUNCE cc); the formula holds
// steps of the product's unit. Both ways, for a product in 0.01 cc, in
// 0.1 cc, and by weight (grams either side).
TEST(CalcAnswers, AmountsInTheProductsUnits)
{
    // First row: 25 / 192 x 31.24 is 4.068 cc, times 100 gives 407 steps; back, 4.07 / 31.24 x 192
    // is 25.01, so 25. With OUNCE the way back rounds (12.98 gives 13), without it the fraction is
    // cut (0.13 x 192 = 24.96 gives 24). By weight neither UM nor OUNCE takes part.
    struct Case {
        bool weight;
        double unit, fraction;
        const char* info;
        const char* amount;
        DWORD quantity;
        double back; // the quantity as the calculator's amount again
    };
    const Case cases[] = {
        {false, 1, 100, "UM=192\nOUNCE=31.24\n", "25", 407, 25},     // 4.07 cc
        {false, 1, 10, "UM=192\nOUNCE=31.24\n", "192", 312, 192},    // one ounce
        {false, 1, 100, "UM=384\nOUNCE=29.5735\n", "13", 100, 13},   // 1.00 cc
        {false, 1, 100, "UM=192\n", "25", 13, 24},                   // no size named: the product's unit
        {true, 1, 100, "UM=192\nOUNCE=31.24\n", "4.070", 407, 4.07}, // grams
    };
    for (const Case& c : cases) {
        CProductRec p;
        p.m_bWeight = c.weight;
        p.m_dUnit = c.unit;
        p.m_dFraction = c.fraction;
        ApplyProductInfo(std::string(c.info) + "PEZZATURE\n0=1 L\n", p);
        EXPECT_EQ(CalcAmountToFormula(c.amount, p), c.quantity) << c.info << c.amount;
        EXPECT_DOUBLE_EQ(FormulaToCalcAmount(double(c.quantity), p), c.back) << c.info << c.amount;
    }
}

// The first word of the fourth field is compared with the product code regardless of case; the
// first two fields become its group and product number. The result counts the products found, so
// UNKNOWN adds nothing.
TEST(CalcAnswers, ProductList)
{
    CProductRec a, b;
    a.m_strCode = "INTMATT";
    b.m_strCode = "ENAMEL";
    std::vector<CProductRec*> list{&a, &b};
    EXPECT_EQ(ApplyProductList("0;0;DEMO;intmatt Interior matt;DEMO.KSF;\n0;2;DEMO;ENAMEL Alkyd;DEMO.KSF;\n"
                               "0;7;DEMO;UNKNOWN x;DEMO.KSF;\nshort;line\n",
                               list),
              2);
    EXPECT_EQ(a.CalcGroup(), "0");
    EXPECT_EQ(b.CalcProduct(), "2");
}

TEST(CalcAnswers, Progress)
{
    long total = 0;
    EXPECT_FALSE(ParseTotPerm("", total));
    EXPECT_TRUE(ParseTotPerm("PERMUTAZIONI=1820\n", total));
    EXPECT_EQ(total, 1820);
    bool done = false, curve = false;
    long n = 0;
    // Uninitialised until the parser runs, so the zero at index 30 has to come from it: the answer
    // gives three values and the rest are filled with 0.
    double values[31];
    ParseActPerm("ACTPERM=12\nSPETTRO TEORICO=1.5;2,5;3\n", done, n, curve, values);
    EXPECT_TRUE(done && curve);
    EXPECT_EQ(n, 12);
    EXPECT_DOUBLE_EQ(values[1], 2.5);
    EXPECT_DOUBLE_EQ(values[30], 0);
}

TEST(CalcAnswers, FirstMatchFormula)
{
    CProductRec p = CalcProduct();
    CMatchRequest r;
    CFormulaRec f;
    // Seven colorants meet five slots: a first match drops the surplus and still returns 0, unlike
    // a correction, which returns -213. Without OUNCE an amount is in 192ths of the unit: 384 /
    // 192 x 100 = 200 steps.
    std::string text = "MAX_SIZE=1000;cc\nACT_SIZE=980;cc\nQUALITA=OK\nNUMERO PIGMENTI=7\nBASE USATA=1,BASE D\n";
    for (int i = 0; i < 7; ++i)
        text += "C" + std::to_string(i) + "=" + std::to_string(192 * (i + 1)) + "\n";
    text += "METAL=0\nDELTAE=0.42\nMET=1.5\n";
    EXPECT_EQ(ApplyFormulaDat(text, 1, p, r, f, "dE", "Met"), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RecText(f.m_Color.Dye[i]), "C" + std::to_string(i));
        EXPECT_EQ(f.m_Color.Quantity[i], DWORD(100 * (i + 1))); // 192ths of a cc into hundredths
    }
    EXPECT_EQ(RecText(f.m_Color.Base), "D");
    EXPECT_EQ(r.BaseIndex, 1);
    EXPECT_EQ(r.MaxSize, 1000);
    EXPECT_EQ(r.SizeUnit, "cc");
    EXPECT_EQ(f.m_strNote, "dE: 0.42\r\nMet: 1.50");
}

TEST(CalcAnswers, CorrectionFormula)
{
    CProductRec p = CalcProduct(true);
    CMatchRequest r;
    CFormulaRec f;
    std::strcpy(f.m_Color.Dye[0], "C0");
    f.m_Color.Quantity[0] = 50;
    std::strcpy(f.m_Color.Dye[1], "C1");
    f.m_Color.Quantity[1] = 10;
    r.Correction = f.m_Color;
    for (DWORD& q : r.Correction.Quantity)
        q = 0;
    // Weight: grams x fraction / unit; a second amount goes to the rescaled formula.
    EXPECT_EQ(ApplyFormulaDat("C1=0.25,0.5\nC3=1.00,2.00\nMAX_SIZE=900;gr\n", 2, p, r, f, "dE", "Met"), 0);
    // A correction adds: 0.25 x 100 = 25 goes on top of the 10 already there, while the second
    // amount, 50, lands on a zero. C3 is in neither record yet and takes the first free slot, 2,
    // in both.
    EXPECT_EQ(f.m_Color.Quantity[1], 35u);
    EXPECT_EQ(r.Correction.Quantity[1], 50u);
    EXPECT_EQ(RecText(f.m_Color.Dye[2]), "C3");
    EXPECT_EQ(f.m_Color.Quantity[2], 100u);
    EXPECT_EQ(RecText(r.Correction.Dye[2]), "C3");
    EXPECT_EQ(r.Correction.Quantity[2], 200u);

    for (int i = 3; i < 5; ++i)
        std::strcpy(f.m_Color.Dye[i], "FULL");
    // All five slots are taken, so NEW fails. Earlier lines are not undone: C0 has become 50 + 10
    // = 60, and the C1 line after the failure is not reached.
    EXPECT_EQ(ApplyFormulaDat("C0=0.10\nNEW=1\nC1=5\n", 2, p, r, f, "dE", "Met"), -213);
    EXPECT_EQ(f.m_Color.Quantity[0], 60u); // lines before the sixth colorant count
    EXPECT_EQ(f.m_Color.Quantity[1], 35u);
}

TEST(MatchData, RoundTripAndRefusals)
{
    CProductRec p = CalcProduct();
    CMatchRequest r;
    r.BaseIndex = 1;
    r.SizeIndex = 1;
    r.Colorants[0] = r.Colorants[3] = 1;
    r.Colorants[9] = 1; // beyond the product's colorants: not written
    SPECTRE* s = Make(400, 700, 20);
    std::string data = BuildMatchData(r, p.CalcColorantCount, s);
    SpectreFree(&s);
    // Field order: the leading 1 of the calculator's data, base index, size index, number of
    // colorants, their indexes, then first, last and step of the sample and its values.
    EXPECT_EQ(data.substr(0, 29), "1;1;1;2;0;3;400;700;20;10.00;");
    MatchData m;
    ASSERT_EQ(ParseMatchData(data, p, m), 0);
    EXPECT_EQ(m.colorants, (std::vector<int>{0, 3}));
    ASSERT_EQ(m.values.size(), 16u);
    EXPECT_DOUBLE_EQ(m.values[15], 25);

    EXPECT_EQ(ParseMatchData("", p, m), -17);
    std::string many = "1;0;0;0;400;700;10;";
    for (int i = 0; i < 70; ++i)
        many += "1;";
    // Empty data has its own code, -17; data that is there but cannot be used gives -18. Size 2 is
    // the first index past CalcProduct's two sizes, and colorant 4 the first past its four.
    const char* bad[] = {
        "2;0;0;0;400;700;10;",   // not a calculator's
        "1;0;0;1;4;400;700;10;", // colorant index beyond the list
        "1;5;0;0;400;700;10;",   // base beyond the list
        "1;0;2;0;400;700;10;",   // size beyond the list
        "1;0;0;0;400;700;0;",    // step 0
        "1;0;0;0;400;700;-10;",  // negative step
    };
    for (const char* b : bad)
        EXPECT_EQ(ParseMatchData(b, p, m), -18) << b;
    EXPECT_EQ(ParseMatchData(many, p, m), -18);
}

TEST(ExternalFiles, SfmAndAnswer)
{
    SPECTRE* s = Make(380, 730, 10, 50);
    SpectreValues(s)[2] = 400;  // 400 nm: beyond 16 bits once times 100
    SpectreValues(s)[3] = -400; // 410 nm
    std::string sfm = SfmBytes(s);
    SpectreFree(&s);
    // Four leading bytes and 31 values of two bytes: wavelengths outside 400..700 are left out, so
    // 400 nm starts at offset 4. Values are in hundredths, low byte first: 5400 is 0x1518, stored
    // as 18 15.
    ASSERT_EQ(sfm.size(), 66u);
    EXPECT_EQ(sfm.substr(0, 4), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(sfm.substr(4, 2), "\xff\x7f");                 // clamped to 32767
    EXPECT_EQ(sfm.substr(6, 2), std::string("\x00\x80", 2)); // -32768
    EXPECT_EQ(sfm.substr(8, 2), "\x18\x15");                 // 420 nm: 54 x 100 = 5400
    EXPECT_EQ(SfmBytes(nullptr), "");

    OlvaroAnswer a;
    EXPECT_FALSE(ParseOlvaroDat("", a));
    // The header announces three lines but two follow, so code that walks the lines has to go by
    // lines.size(), not by count. A code ends at its first blank.
    ASSERT_TRUE(ParseOlvaroDat("X;3;Y;2400;\r\n0;0;P;0;\r\n1;1;YO  x;500;\r\n", a));
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.size, 2400);
    ASSERT_EQ(a.lines.size(), 2u); // ends early with the file
    EXPECT_EQ(a.lines[1].code, "YO");
    EXPECT_EQ(a.lines[1].amount, 500);
    // The fourth and fifth fields are hundredths, written without trailing zeros: 142 gives 1.42
    // and 50 gives 0.5.
    EXPECT_EQ(ExternalNote("A;B;0;142;50;", "dE", "Met"), "dE=1.42 Met=0.5");
}

TEST(ExternalFiles, BasesFromTabList)
{
    std::vector<std::string> b =
        BasesOfProduct("INTMATT\tP\r\nintmatt\tM\r\nENAMEL\tW\r\nINTMATT\tP\r\nbad line\r\n", "INTMATT");
    EXPECT_EQ(b, (std::vector<std::string>{"P", "M"}));
}

// A PRODOTTO line opens a block and closes the one before. The code is its first word, and the
// pair in brackets gives calculator group and product; without brackets, as for OTHER, the group
// stays empty. A size of 750 is taken as thousandths and becomes 0.75, while 2.5 stands.
TEST(PartnerExport, Blocks)
{
    std::string text = "head line\n"
                       "PRODOTTO=NEWPROD New product;(7/12);1;100;VOLUME\n"
                       "COLORANTI=YO;BK\tRO\n"
                       "PEZZATURE=2.5;750\n"
                       "C1;P;1;;50;1;2;YO;10\n"
                       "PRODOTTO=OTHER;x;1;1;WEIGHT\n"
                       "C2;P;4;;50;1;2;YO;10\n"
                       "C3;P;1000;;50;1;2;YO;10\n";
    std::vector<partner::Block> blocks = partner::ParseExport(text);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].code, "NEWPROD");
    EXPECT_EQ(blocks[0].calcGroup, "7");
    EXPECT_EQ(blocks[0].calcProduct, "12");
    EXPECT_EQ(blocks[0].unitText, "L");
    EXPECT_EQ(blocks[0].colorants, (std::vector<std::string>{"YO", "BK", "RO"}));
    EXPECT_EQ(blocks[0].sizes, (std::vector<std::string>{"2.5", "0.75"}));
    EXPECT_EQ(blocks[0].colors.size(), 1u);
    EXPECT_EQ(blocks[1].unitText, "KG");
    EXPECT_TRUE(blocks[1].calcGroup.empty());
    EXPECT_EQ(blocks[1].colors.size(), 2u); // colour lines up to the end are the block's
    EXPECT_FALSE(blocks[1].cut);

    // A block is cut when the text ends before its first colour line, here after PRODOTTO and
    // after COLORANTI.
    for (const char* cut : {"PRODOTTO=A;x\n", "PRODOTTO=A;x\nCOLORANTI=YO\n"}) {
        blocks = partner::ParseExport(cut);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_TRUE(blocks[0].cut) << cut;
    }
    // Tab, carriage return and line feed each become one blank, so a text cannot split a
    // tab-separated line into more columns or lines.
    EXPECT_EQ(partner::OneColumn("a\tb\r\nc"), "a b  c");
}
