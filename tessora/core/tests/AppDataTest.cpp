// Products, colorants and the application look-ups: the loaders on good and
// damaged rows, colour flags, archive list, log files, and the demo
// installation's colour data.
#include "tessora/core/ColorArchive.h"
#include "tessora/core/TessoraApp.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Small input files are written into a fresh temporary folder, a CTessoraApp is pointed at that
// folder, and its loaders and look-ups are checked against the records and the logs they leave.
// The order in a test matters: write the file, run the loader, then look up, because the look-ups
// answer from the lists that the last successful load left in the app. Tests on the shipped colour
// data use the same fixture with the demo folders copied over it. An INI file that is written
// directly, past the profile functions, needs a cache flush before the app reads it.
const char kProdHeader[] = "COD\tCOD_VC\tDESCR\tFLAGS\tCONFEZIONI\t\t\t\t\tfiller\t\t\t\t\tFORMULAZIONE\t\t\t\t\tGRUPPO\t"
                           "UM_DESCR\tUM\tFRAZIONE\tFILE\tPOSIZ_COLORANTI\tCOL_PERC\tCATEGORIA\tMARCHIO";

// A PROD.DAT row of 28 columns with the given values in place.
std::string ProdRow(const std::string& code, const std::string& flags = "", const std::string& um = "1",
                    const std::string& perc = "0", const std::string& group = "1", const std::string& size1 = "1")
{
    // The positions follow the header: five can sizes at 4 to 8, five formulations at 14 to 18,
    // GRUPPO at 19, UM at 21, FRAZIONE at 22 and COL_PERC at 25. Columns not set here stay empty
    // but still count, so moving one value shifts no other.
    std::vector<std::string> c(28);
    c[0] = code;
    c[1] = code + "VC";
    c[2] = "Product " + code;
    c[3] = flags;
    c[4] = size1;
    c[5] = "2,5";
    // The spaces are deliberate: the loaded formulation must come out as "F1".
    c[14] = " F1 ";
    c[15] = "F2";
    c[19] = group;
    c[20] = "L";
    c[21] = um;
    c[22] = "100";
    c[25] = perc;
    c[26] = "Interior";
    c[27] = "TSR";
    std::string out;
    // The tab goes in front of a field and not after it, so 28 fields give 27 tabs and no trailing
    // one. A test can therefore add "\tX28" and get exactly one more column.
    for (std::size_t i = 0; i < c.size(); ++i)
        out += (i ? "\t" : "") + c[i];
    return out;
}

// The fixture gives a test its own folder and its own app, so the files, lists and logs of one
// test are not seen by the next.
class DataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters in place, so it needs a writable
        // buffer; the path is then taken from that same string.
        std::string t = (fs::temp_directory_path() / "tessora-data-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(t.data()));
        work = t + "/";
        fs::create_directories(work + "DATABASE/En");
        fs::create_directories(work + "BIN");
        // The work folder must be known before LoadFolders derives the other paths from it. The
        // language carries its slash, which makes the colorant table DATABASE/En/COLBASE.DAT.
        app.SetWorkDir(work);
        app.m_strLanguage = "En/";
        app.LoadFolders(); // DATABASE/, BIN/ and their files, by default
    }
    void TearDown() override
    {
        // The error_code form reports a failed removal without throwing, so clean-up cannot end
        // the test run.
        std::error_code ec;
        fs::remove_all(work, ec);
        // The flush takes no app, so the cache is shared by the whole process and has to be
        // emptied between tests.
        plat::ProfileFlushCache();
    }
    void Write(const std::string& path, const std::string& text)
    {
        // Binary mode keeps "\r\n" and "\n" exactly as the test spells them. The stream is a
        // temporary and closes at the end of the statement, so the loader that runs next sees the
        // complete file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    std::string Read(const std::string& path)
    {
        // A file that does not open reads as an empty string. A check that some text is absent
        // from a log therefore also passes when there is no log at all.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string work;
    CTessoraApp app;
};

TEST_F(DataTest, ProductsFromProdDat)
{
    // The file mixes both line endings and holds two lines that are not products: an empty one and
    // a row whose code is a single space. Both are passed over, which leaves INT and EXT.
    Write(work + "DATABASE/PROD.DAT", std::string(kProdHeader) + "\r\n" + ProdRow("INT", "XW", "", "250") + "\r\n" +
                                          "\r\n" + ProdRow(" ", "") + "\n" + ProdRow("EXT", "w", "0", "", "2") + "\n");
    ASSERT_TRUE(app.LoadProducts());
    ASSERT_EQ(app.GetProductCount(), 2);
    const CProductRec* p = app.GetProduct(0);
    EXPECT_EQ(p->m_nIndex, 0);
    EXPECT_EQ(p->m_strCode, "INT");
    EXPECT_EQ(p->m_strCodeVC, "INTVC");
    EXPECT_TRUE(p->m_bWeight);
    EXPECT_EQ(p->m_dUnit, 1.0); // blank UM
    EXPECT_EQ(p->m_dFraction, 100.0);
    // COL_PERC is stored in hundredths: 250 in the row becomes 2.5.
    EXPECT_EQ(p->m_dColorantPerc, 2.5);
    // Can sizes stay text, so the decimal comma is kept as written.
    EXPECT_EQ(p->m_strSizes[1], "2,5");
    EXPECT_EQ(p->m_strFormulation[0], "F1");
    EXPECT_TRUE(p->HasCalcGroup());
    EXPECT_EQ(p->m_strTrademark, "TSR");
    const CProductRec* q = app.GetProduct(1);
    EXPECT_FALSE(q->m_bWeight); // lower-case w is not the weight flag
    // A UM of "0" is taken as the number 0; the default of 1 is for a blank field.
    EXPECT_EQ(q->m_dUnit, 0.0);
    EXPECT_EQ(q->m_nGroup, 2);
    EXPECT_EQ(q->m_nIndex, 1);
    // Valid indexes end at count - 1; the next one gives null instead of a stray pointer.
    EXPECT_EQ(app.GetProduct(2), nullptr);

    // A missing file keeps the list.
    fs::remove(work + "DATABASE/PROD.DAT");
    // A missing file counts as success here, unlike in LoadColorants, which returns 0 for it. Both
    // leave the earlier list in place.
    EXPECT_TRUE(app.LoadProducts());
    EXPECT_EQ(app.GetProductCount(), 2);
}

TEST_F(DataTest, OddProductRowsLoadAndAreLogged)
{
    // A supplier's file in a slightly other shape loads every row; what was
    // odd is written to LOADDATA.LOG.
    std::string row = ProdRow("OK1");
    // The cut falls in front of the second formulation, so fields 0 to 14 remain, while GRUPPO, UM
    // and all that follows are absent.
    std::string shortRow = ProdRow("SHORT").substr(0, ProdRow("SHORT").find("\tF2")); // 15 columns
    std::string extra = ProdRow("WIDE");
    for (int i = 28; i < 34; ++i)
        extra += "\tX" + std::to_string(i); // 34 columns
    std::string rows[] = {
        row,
        shortRow,
        extra,
        ProdRow("UM", "", "12.5abc"),               // UM by its leading number
        ProdRow("PERC", "", "1", "x"),              // COL_PERC 0
        ProdRow("GRP", "", "1", "0", "one"),        // GRUPPO 0
        ProdRow("GAL", "", "1", "0", "1", "1/4 GAL"), // a can size is text
        std::string(2000, 'A'),                     // cut, not dropped
    };
    std::string text = std::string(kProdHeader) + "\n";
    for (const std::string& r : rows)
        text += r + "\n";
    Write(work + "DATABASE/PROD.DAT", text);
    ASSERT_TRUE(app.LoadProducts());
    ASSERT_EQ(app.GetProductCount(), 8);
    EXPECT_EQ(app.GetProduct(1)->m_strCode, "SHORT");
    EXPECT_EQ(app.GetProduct(1)->m_strFormulation[0], "F1");
    // Absent columns take the same values as blank ones: group 0 and a UM of 1.
    EXPECT_EQ(app.GetProduct(1)->m_nGroup, 0);
    EXPECT_EQ(app.GetProduct(1)->m_dUnit, 1.0);
    // The trademark is field 27, inside the 32 fields that are read, so the six surplus columns do
    // not disturb it.
    EXPECT_EQ(app.GetProduct(2)->m_strTrademark, "TSR");
    EXPECT_EQ(app.GetProduct(3)->m_dUnit, 12.5);
    EXPECT_EQ(app.GetProduct(4)->m_dColorantPerc, 0.0);
    EXPECT_EQ(app.GetProduct(5)->m_nGroup, 0);
    EXPECT_EQ(app.GetProduct(6)->m_strSizes[0], "1/4 GAL");
    // Of the 2000 characters the first 1023 are kept. Without a tab in the line, they all belong
    // to the code.
    EXPECT_EQ(app.GetProduct(7)->m_strCode.size(), 1023u);
    const std::string log = Read(work + "LOADDATA.LOG");
    for (const char* what : {"line 4: more than 32 fields", "UM \"12.5abc\" is not a number, read as 12.5",
                             "COL_PERC \"x\"", "GRUPPO \"one\" is not a whole number, read as 0", "line 9: longer"})
        EXPECT_NE(log.find(what), std::string::npos) << what << "\n" << log;
    for (const char* quiet : {"line 2:", "line 3:", "line 8:"})
        EXPECT_EQ(log.find(quiet), std::string::npos) << quiet << "\n" << log;
}

// LOADDATA.LOG holds the last run's problems: what earlier runs wrote goes,
// what this run writes stays together.
TEST_F(DataTest, LoadDataLogKeepsTheLastRunOnly)
{
    Write(work + "LOADDATA.LOG", "an earlier run's line\n");
    // The first problem logged by this app replaces the file and the second is added to it.
    // Clearing on each call would lose the first line; not clearing at all would keep the earlier
    // run's.
    app.LogDataProblem("first of this run");
    app.LogDataProblem("second of this run");
    const std::string log = Read(work + "LOADDATA.LOG");
    EXPECT_EQ(log.find("an earlier run"), std::string::npos) << log;
    EXPECT_NE(log.find("first of this run"), std::string::npos) << log;
    EXPECT_NE(log.find("second of this run"), std::string::npos) << log;
}

TEST_F(DataTest, ColorantsFromColbaseDat)
{
    Write(work + "DATABASE/En/COLBASE.DAT", "COD\tDESCR\tL\tA\tB\tFLAGS\tDENS\tGRUPPO\tTESTO\r\n"
                                            "BLU01\tBlue\t3500\t-100\t-4000\tP\t1200\t1\tnote\r\n"
                                            "GREY\tGrey\t5000\t0\t0\tw\t1450,5\t2\t\r\n"
                                            "TW\tWhite\t9600\t0\t100\tWP\t2050\t1\t\r\n"
                                            "\tno code\t1\t1\t1\t\t1\t1\t\r\n"
                                            "SHORT\tshort\t1\t1\t1\t\t1\t3\r\n"
                                            "LONG\tlong\t1\t1\t1\t\t1\t1\tt\tmore\r\n"
                                            "NUM1\tbad L\t5O00\t0\t0\t\t1000\t1\t\r\n"
                                            "NUM2\tbad density\t5000\t0\t0\t\t1.2x\t1\t\r\n"
                                            "NUM3\tbad group\t5000\t0\t0\t\t1000\tB\t\r\n");
    app.m_Gamma = {2.2, 2.2, 2.2}; // a calibrated display
    ASSERT_EQ(app.LoadColorants(), 8);
    int index = 0;
    // The search ignores case, and the second argument receives the position in the list.
    const CColorantRec* blue = app.FindColorant("blu01", &index);
    ASSERT_TRUE(blue);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(blue->GetCode(), "BLU01");
    EXPECT_EQ(blue->m_dDensity, 1.2);
    EXPECT_EQ(blue->m_bFlagP, 1);
    EXPECT_EQ(blue->m_bFlagW, 0);
    EXPECT_EQ(blue->m_strText, "note");
    // A b* of -40 is strongly blue, so this catches swapped colour channels without tying the test
    // to exact screen values.
    EXPECT_GT(GetBValue(blue->m_crColor), GetRValue(blue->m_crColor));
    const CColorantRec* grey = app.FindColorant("GREY");
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->m_bFlagW, 0); // lower case is not tested
    // The decimal comma is read as a point: "1450,5" is 1450.5 thousandths, that is 1.4505.
    EXPECT_DOUBLE_EQ(grey->m_dDensity, 1.4505);
    // L* 50 is a mid grey on the screen.
    EXPECT_NEAR(GetRValue(grey->m_crColor), GetGValue(grey->m_crColor), 3);
    EXPECT_NEAR(GetGValue(grey->m_crColor), GetBValue(grey->m_crColor), 3);
    EXPECT_GT(GetGValue(grey->m_crColor), 90);
    EXPECT_LT(GetGValue(grey->m_crColor), 150);
    EXPECT_EQ(app.FindColorant("TW")->m_bFlagW, 1);
    // Rows of another shape load: no text column, a tenth field ignored,
    // numbers by their leading digits, a group that is no number 0.
    EXPECT_EQ(app.FindColorant("SHORT")->m_nGroup, 3);
    EXPECT_EQ(app.FindColorant("LONG")->m_strText, "t");
    // The L field holds a letter O after the 5, so reading stops at 5 and the scale makes it 5 /
    // 100 = 0.05.
    EXPECT_DOUBLE_EQ(app.FindColorant("NUM1")->m_dLab[0], 0.05);
    // Reading "1.2x" gives 1.2, and the scale of a thousandth makes it 0.0012. The unit is applied
    // to damaged numbers too.
    EXPECT_DOUBLE_EQ(app.FindColorant("NUM2")->m_dDensity, 0.0012);
    EXPECT_EQ(app.FindColorant("NUM3")->m_nGroup, 0);
    EXPECT_EQ(app.FindColorant("nothing", &index), nullptr);
    // A failed search overwrites the index from the earlier hit with -1, so a caller cannot go on
    // using an old position.
    EXPECT_EQ(index, -1);

    // Group 1 holds BLU01, TW, LONG, NUM1 and NUM2. NUM3 has fallen to group 0, GREY is in 2 and
    // SHORT in 3.
    EXPECT_EQ(app.CountColorantsOfGroup(1), 5);
    // The second argument counts from 0 within the group, in file order: BLU01 is 0 and TW is 1,
    // although TW is third in the full list.
    EXPECT_EQ(app.GetColorantOfGroup(1, 1)->m_strCode, "TW");
    EXPECT_EQ(app.GetColorantOfGroup(2, 0)->m_strCode, "GREY");

    const std::string log = Read(work + "LOADDATA.LOG");
    for (const char* what : {"line 7: more than 9 fields", "L* \"5O00\"", "density \"1.2x\"", "group \"B\""})
        EXPECT_NE(log.find(what), std::string::npos) << what << "\n" << log;
    EXPECT_EQ(log.find("line 6:"), std::string::npos) << log;

    // A file that cannot be opened keeps the list.
    fs::remove(work + "DATABASE/En/COLBASE.DAT");
    // The return value is the number loaded by this call and not the size of the list, which still
    // holds the earlier 8.
    EXPECT_EQ(app.LoadColorants(), 0);
    EXPECT_EQ(app.GetColorantCount(), 8);
}

TEST_F(DataTest, ColorantNumbersThatAreNoNumbers)
{
    // "nan", "inf" and numbers out of range read as 0, never as a value a
    // screen or formula could not use.
    Write(work + "DATABASE/En/COLBASE.DAT", "COD\tDESCR\tL\tA\tB\tFLAGS\tDENS\tGRUPPO\tTESTO\r\n"
                                            "NAN\tnan L\tnan\t0\t0\t\t1000\t1\t\r\n"
                                            "INF\tinf b\t5000\t0\tinf\t\tinf\t1\t\r\n"
                                            "HUGE\thuge density\t6000\t0\t0\t\t1e400\t1\t\r\n");
    // The rows themselves are kept; the unusable fields alone become 0.
    ASSERT_EQ(app.LoadColorants(), 3);
    EXPECT_EQ(app.FindColorant("NAN")->m_dLab[0], 0.0);
    EXPECT_EQ(app.FindColorant("INF")->m_dLab[2], 0.0);
    EXPECT_EQ(app.FindColorant("INF")->m_dDensity, 0.0);
    EXPECT_EQ(app.FindColorant("HUGE")->m_dDensity, 0.0);
    const std::string log = Read(work + "LOADDATA.LOG");
    // 1e400 is beyond the range of a double and is logged in the same words as a text that is no
    // number. It goes to 0, not to the largest double.
    for (const char* what : {"L* \"nan\"", "b* \"inf\"", "density \"1e400\" is not a number, read as 0"})
        EXPECT_NE(log.find(what), std::string::npos) << what << "\n" << log;
}

TEST_F(DataTest, GroupTrademarkAndCustomFolders)
{
    // Without a table the code serves as its own name, so a screen still has something to show.
    EXPECT_EQ(app.GetTrademarkName("TSR"), "TSR"); // no MARCHI.INI
    Write(work + "DATABASE/MARCHI.INI", "[Descr]\r\nTSR=Tessora Coatings\r\n");
    Write(work + "DATABASE/En/COLGROUP.INI", "[COLGROUP]\r\n3=Wood\r\n");
    // The look-up above may have left the missing file's state in the cache; without the flush the
    // new INI files could go unseen.
    plat::ProfileFlushCache();
    // Keys match without regard to case: "tsr" finds TSR.
    EXPECT_EQ(app.GetTrademarkName("tsr"), "Tessora Coatings");
    EXPECT_EQ(app.GetColorGroupName(3), "Wood");
    // An unknown group gives an empty name and not its number, unlike an unknown trademark.
    EXPECT_EQ(app.GetColorGroupName(4), "");

    EXPECT_EQ(app.GetCustomDir(3), work + "DATABASE/CUSTOM/");
    WritePrivateProfileString("Options", "GroupDir", "1", app.m_strProfile.c_str());
    // With GroupDir set, the group number becomes a subfolder. No flush is needed, as the option
    // was written through the profile functions themselves.
    EXPECT_EQ(app.GetCustomDir(3), work + "DATABASE/CUSTOM/3/");
    // A negative group has no subfolder even with GroupDir on, so no folder called "-1" comes
    // about.
    EXPECT_EQ(app.GetCustomDir(-1), work + "DATABASE/CUSTOM/");
}

TEST_F(DataTest, ColorFlags)
{
    // Only texts 1 and 3 are filled in, the two properties that the flag text below has to name.
    app.m_Messages.SetText(1, "Exterior");
    app.m_Messages.SetText(3, "Primer");
    COLORREC r;
    // Property 20 is set beforehand to show that parsing replaces the old properties, while the
    // spectre mark survives.
    r.Flags = COLORREC_FLAG_EXTRA | ColorPropertyBit(20);
    // Comma, blank and semicolon all separate. Property n is bit 11 + n, so 1 gives 0x1000 and 3
    // gives 0x4000. 21 lies past the last property and "x" has no number, so both are ignored.
    EXPECT_EQ(app.ParseColorFlags(&r, "1, 3;21 x"), COLORREC_FLAG_EXTRA | 0x1000u | 0x4000u);
    EXPECT_EQ(r.Flags, COLORREC_FLAG_EXTRA | 0x1000u | 0x4000u); // the spectre stays marked
    EXPECT_EQ(app.FormatColorFlags(&r), "1;3;");
    EXPECT_EQ(app.GetProductFlagsText(&r), "Exterior. Primer");
    // Quotes, "#" and "=" separate as well. 0 and 21 fall outside 1 to 20, and 20 lands on the top
    // bit, 0x80000000.
    EXPECT_EQ(app.ParseColorFlags(&r, "\"20\"#0=21"), COLORREC_FLAG_EXTRA | 0x80000000u);
    EXPECT_EQ(app.FormatColorFlags(&r), "20;");
    EXPECT_EQ(app.FormatColorFlags(nullptr), "");
    EXPECT_EQ(app.GetProductFlagsText(nullptr), "");
    // A null list returns the flags as they stand; it is not read as an empty list that would
    // clear the properties.
    EXPECT_EQ(app.ParseColorFlags(&r, nullptr), r.Flags);
    // A token counts by its leading integer, as the flag lists were written.
    EXPECT_EQ(app.ParseColorFlags(&r, "2a/5 7"), COLORREC_FLAG_EXTRA | ColorPropertyBit(2) | ColorPropertyBit(7));
}

TEST_F(DataTest, QuantityTextOfTheApplication)
{
    std::string out;
    app.FormatQuantity(out, 37, FALSE);
    EXPECT_EQ(out, "37");
    app.FormatQuantity(out, 37, TRUE, nullptr);
    // The TRUE argument shows the quantity in hundredths: 37 becomes 0.37.
    EXPECT_EQ(out, "0.37");
    CFormulaRec grams;
    grams.m_bWeight = TRUE;
    grams.m_dUnit = 2.0;
    grams.m_dFraction = 8.0;
    app.FormatQuantity(out, 10, FALSE, nullptr, &grams);
    // The weight is quantity * unit / fraction, with two decimals: 10 * 2 / 8 = 2.50.
    EXPECT_EQ(out, "2.50");
    // A product whose units make the weight absurd shows it short, not in
    // hundreds of digits.
    grams.m_dUnit = 1e300;
    // 10 * 1e300 / 1e-5 is 1e306, which would take 307 digits in plain notation.
    grams.m_dFraction = 1e-5;
    app.FormatQuantity(out, 10, FALSE, nullptr, &grams);
    EXPECT_LT(out.size(), 32u) << out;
    grams.m_dUnit = 2.0;
    grams.m_dFraction = 8.0;
    MachineUnits y;
    y.flagY = true;
    // At 192 units to the ounce, 200 units are 1 ounce with 8 left over. A 48th of an ounce is 4
    // units, so those 8 fill 2 in the Y column and leave 0 in the last.
    y.fraction = 192;
    app.FormatQuantity(out, 200, FALSE, &y, &grams); // the machine's units win
    EXPECT_EQ(out, "1\t2\t0");
}

TEST_F(DataTest, ArchiveListOneLinePerProductAndBase)
{
    // BIN/INT.BIN is the one archive this test makes; NOARC and ../X are products that must add no
    // line to the list.
    Write(work + "DATABASE/PROD.DAT", std::string(kProdHeader) + "\n" + ProdRow("INT") + "\n" + ProdRow("NOARC") +
                                          "\n" + ProdRow("../X") + "\n");
    ASSERT_TRUE(app.LoadProducts());
    int n = 0;
    // "B1" and "b1" are one base, listed in the spelling met first. The empty base is a base of
    // its own and keeps its line, and the order is that of the records.
    for (const char* base : {"B1", "b1", "", "D"}) {
        COLORREC r;
        SetRecText(r.Code, "C" + std::to_string(++n));
        SetRecText(r.Base, base);
        ASSERT_TRUE(ArchiveWriteRecord(work + "BIN/INT.BIN", r));
    }
    ASSERT_TRUE(app.WriteArchiveList());
    EXPECT_EQ(Read(app.m_strBasesFile), "INT\tB1\r\nINT\t\r\nINT\tD\r\n");
}

TEST_F(DataTest, DatabaseErrorLog)
{
    // When the first member is true, the code and its text are shown; when it is false, the last
    // member's text is. The code is written as eight hex digits, so 3022 appears as 0x00000BCE.
    DbErrorInfo both{true, 0x80004005, "Disk full", ""};
    DbErrorInfo codeOnly{true, 3022, "", ""};
    DbErrorInfo own{false, 0, "", "Table not found"};
    DbErrorInfo nothing{true, 0, "", ""};
    app.LogDbError("Place1", &both);
    app.LogDbError("Place2", &codeOnly);
    app.LogDbError("Place3", &own);
    app.LogDbError("Place4", &nothing);
    app.LogDbError("Place5", nullptr);
    const std::string log = Read(work + "dbErrors.log");
    // The expected texts start at the tab before the place, so whatever the log puts in front of
    // it is not compared. The closing newline shows that nothing follows the message.
    for (const char* what : {"\tPlace1\t0x80004005 Disk full\n", "\tPlace2\t0x00000BCE\n", "\tPlace3\tTable not found\n",
                             "\tPlace4\tUnknown error\n", "\tPlace5\tUnknown error\n"})
        EXPECT_NE(log.find(what), std::string::npos) << what;
}

// The demo installation's colour data: what the screens, searches and the
// matching calculator will rely on.
class DemoDataTest : public DataTest {
protected:
    void SetUp() override
    {
        // The base class comes first, since it makes the folders that the demo data is copied
        // into.
        DataTest::SetUp();
        const char* src = std::getenv("TESSORA_SOURCE_DIR");
        if (!src)
            GTEST_SKIP() << "TESSORA_SOURCE_DIR not set";
        demo = std::string(src) + "/data/demo/";
        // The target folders exist already, hence the overwrite option. Working on copies lets a
        // test rewrite a list without touching the shipped data.
        fs::copy(demo + "DATABASE", work + "DATABASE",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy(demo + "BIN", work + "BIN", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    std::string demo;
};

TEST_F(DemoDataTest, ProductsColorantsAndCardsAgree)
{
    ASSERT_TRUE(app.LoadProducts());
    ASSERT_GE(app.GetProductCount(), 3);
    bool byWeight = false;
    for (int i = 0; i < app.GetProductCount(); ++i)
        byWeight = byWeight || app.GetProduct(i)->m_bWeight;
    EXPECT_TRUE(byWeight);
    ASSERT_GE(app.LoadColorants(), 16);
    // The absence of the log shows that neither loader met anything odd, so this has to come after
    // both loads. Its text is printed if it does exist.
    EXPECT_FALSE(fs::exists(work + "LOADDATA.LOG")) << Read(work + "LOADDATA.LOG");

    // Every card colour: its spectre gives its CIELAB, its colorants exist.
    int colors = 0;
    for (const auto& e : fs::directory_iterator(work + "BIN/COLORS")) {
        if (e.path().extension() != ".BIN")
            continue;
        DWORD count = 0;
        ARCHIVE* ar = ArchiveOpen(e.path().string(), &count);
        ASSERT_TRUE(ar);
        EXPECT_TRUE(ar->hasIndex);
        EXPECT_FALSE(ar->name.empty());
        EXPECT_GE(count, 100u);
        COLORREC r;
        while (ArchiveReadNext(ar, &r)) {
            ++colors;
            ASSERT_EQ(r.Flags & COLORREC_FLAG_EXTRA, COLORREC_FLAG_EXTRA);
            // The spectre follows its record in the archive, so it is read here, before
            // ArchiveReadNext moves on.
            std::vector<BYTE> block(r.ExtraData);
            ASSERT_TRUE(ArchiveReadExtra(ar, block.data(), r.ExtraData));
            // The size is settled before the bytes are taken as a SPECTRE below.
            ASSERT_EQ(r.ExtraData, 272u);
            LabValue xyz, lab;
            ASSERT_EQ(ovSpectreToXYZ(&xyz, reinterpret_cast<const SPECTRE*>(block.data())), 1);
            ovXYZToLab(&lab, &xyz);
            EXPECT_NEAR(lab.L, r.Lab[0], 0.01) << r.Code;
            EXPECT_NEAR(lab.a, r.Lab[1], 0.01) << r.Code;
            EXPECT_NEAR(lab.b, r.Lab[2], 0.01) << r.Code;
            for (int i = 0; i < 5; ++i) {
                // An empty first character marks an unused colorant slot, which has nothing to
                // look up.
                if (r.Dye[i][0]) {
                    EXPECT_TRUE(app.FindColorant(r.Dye[i])) << r.Dye[i];
                }
            }
        }
        ArchiveClose(ar);
    }
    // A lower bound, so that an empty or wrongly copied folder cannot pass by checking nothing.
    EXPECT_GE(colors, 500);

    // The bases list the program writes is the one shipped.
    const std::string shipped = Read(work + "BIN/BASES.DAT");
    ASSERT_TRUE(app.WriteArchiveList());
    EXPECT_EQ(Read(app.m_strBasesFile), shipped);
}

// Every demo custom formula that the program takes in, in its own can on
// every demo machine, has each of its colorants in at least one of that
// machine's units: none is dispensed or weighed as nothing.
TEST_F(DemoDataTest, CustomFormulasHaveEveryColorantOnEveryDemoMachine)
{
    fs::copy_file(demo + "MACHINES.INI", work + "MACHINES.INI");
    ASSERT_TRUE(app.LoadProducts());
    ASSERT_GE(app.LoadColorants(), 16);
    app.m_Machines.Load(app.Settings());
    ASSERT_GE(app.m_Machines.Size(), 3);
    int formulas = 0;
    for (const auto& e : fs::directory_iterator(demo + "DATABASE/CUSTOM")) {
        CFormulaRec f;
        if (!f.ReadCustomFile(e.path().string()))
            continue; // one the program refuses, as a newer program's
        ++formulas;
        for (int n = 0; n < app.m_Machines.Size(); ++n) {
            const ConfiguredMachine* m = app.m_Machines.Get(n, false, true);
            ASSERT_TRUE(m);
            DWORD out[5] = {};
            // The formula's own base quantity is passed as the can, so the amounts are converted
            // for the machine without resizing the recipe.
            ASSERT_TRUE(f.ConvertDyes(f.m_Color.BaseQuantity, m->unit, m->fraction, m->weight, out));
            // A slot without a code or with a zero quantity may rightly give 0; a named colorant
            // with a positive amount must not round away to nothing.
            for (int i = 0; i < 5; ++i)
                if (f.m_Color.Dye[i][0] && f.m_Color.Quantity[i] > 0) {
                    EXPECT_GT(out[i], 0u) << e.path().filename() << " " << f.m_Color.Dye[i] << " on " << m->descr;
                }
        }
    }
    // Refused files are not counted, so this fails if the reader starts to turn down the demo
    // formulas themselves.
    EXPECT_GE(formulas, 3);
}

// A hand dispenser's display (ounce and Y columns, then the rest) shows the
// shots its log books: the first two columns of any quantity account for its
// machine units to within one 48th of an ounce.
TEST_F(DemoDataTest, HandDispensersShowTheShotsTheirUnitsCount)
{
    fs::copy_file(demo + "MACHINES.INI", work + "MACHINES.INI");
    app.m_Machines.Load(app.Settings());
    int hand = 0;
    for (int n = 0; n < app.m_Machines.Size(); ++n) {
        const ConfiguredMachine* m = app.m_Machines.Get(n, false, true);
        MachineUnits u;
        // Machine flags are accepted in either case, unlike the product's W.
        u.flagY = m->flags.find_first_of("Yy") != std::string::npos;
        u.flagD = m->flags.find_first_of("Dd") != std::string::npos;
        // Special 1 counts the Y column in eights and shows the rest beside it.
        if (!u.flagY || u.flagD || m->special == 1)
            continue;
        ++hand;
        u.flagYI = m->flags.find_first_of("Ii") != std::string::npos;
        u.unit = m->unit;
        u.fraction = m->fraction;
        u.special = m->special;
        CFormulaRec f;
        // Two full ounces, one unit at a time, cover the step where the Y column returns to zero
        // and the ounce column moves up.
        for (DWORD q = 1; q <= DWORD(2 * m->fraction); ++q) {
            const std::string text = f.FormatQuantity(q, FALSE, &u);
            const auto tab = text.find('\t');
            ASSERT_NE(tab, std::string::npos) << text;
            // atof stops at the tab, so the first call reads the ounces and the second the Y
            // column. "1\t2\t0" gives 1 * 48 + 2 = 50, which equals 200 * 48 / 192 for the same
            // quantity.
            const double shown = std::atof(text.c_str()) * 48 + std::atof(text.c_str() + tab + 1);
            const double counted = q * 48 / m->fraction;
            // The two columns may lag behind the true amount by less than one 48th, the part shown
            // in the rest, but may not exceed it. The small margin absorbs floating-point
            // rounding.
            EXPECT_TRUE(shown <= counted + 1e-9 && counted < shown + 1) << m->descr << " " << q << ": " << text;
            // The first wrong quantity ends the test; a wrong rule would otherwise report nearly
            // the same failure for hundreds of quantities.
            if (HasFailure())
                return;
        }
    }
    EXPECT_GE(hand, 1);
}

TEST_F(DemoDataTest, CardCodesAreFoundInTheProductArchives)
{
    ARCHIVE* card = ArchiveOpen(work + "BIN/COLORS/CLASSIC.BIN");
    ASSERT_TRUE(card);
    COLORREC r;
    std::vector<std::string> codes;
    // The codes are copied out because the same record is filled again by the next read, and later
    // by ArchiveFind.
    while (ArchiveReadNext(card, &r))
        codes.emplace_back(r.Code);
    ArchiveClose(card);
    ARCHIVE* prod = ArchiveOpen(work + "BIN/INTMATT.BIN");
    ASSERT_TRUE(prod);
    ASSERT_TRUE(prod->hasIndex);
    for (const std::string& c : codes) {
        std::vector<BYTE> extra;
        ASSERT_TRUE(ArchiveFind(prod, c.c_str(), &r, &extra)) << c;
        EXPECT_EQ(r.Code, c);
        // The search also delivers the spectre, in the same 272 bytes that the cards store.
        EXPECT_EQ(extra.size(), 272u);
        EXPECT_EQ(r.BaseQuantity, 1000u);
    }
    ArchiveClose(prod);
}

} // namespace

namespace {

// SortColorList is handed no app, so the setting must reach it through state that creating the app
// and setting its work folder put in place. That is why both happen before the first sort.
TEST(ColorSortSetting, OrderFromTheProfile)
{
    std::string t = (fs::temp_directory_path() / "tessora-sort-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(t.data()));
    CTessoraApp app;
    app.SetWorkDir(t + "/");
    WritePrivateProfileString("Options", "CmpColors", "2", app.m_strProfile.c_str());
    COLORREC a, b;
    // The two records are chosen so that the rules disagree: by code 2A precedes 10A, by name A
    // precedes B. Both sorts thus have to move something, and a sort that did nothing would fail.
    SetRecText(a.Code, "10A");
    SetRecText(b.Code, "2A");
    SetRecText(a.Name, "A");
    SetRecText(b.Name, "B");
    COLORREC* list[] = {&a, &b};
    SortColorList(list, 2);
    EXPECT_EQ(list[0], &b); // by code, numbers by value
    // A null value removes the key, so this checks the default and not another setting.
    WritePrivateProfileString("Options", "CmpColors", nullptr, app.m_strProfile.c_str());
    SortColorList(list, 2);
    EXPECT_EQ(list[0], &a); // by name
    fs::remove_all(t);
}

} // namespace
