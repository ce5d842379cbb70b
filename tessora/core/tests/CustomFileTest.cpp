// Custom formula files: what one shop writes, another reads back.
#include "tessora/core/ArchiveExport.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/ProductRec.h"

#include "tessora/core/tests/DbTestFolder.h"

#include <filesystem>

namespace {

// Checks that a CFormulaRec survives a trip through a text file, and what the reader makes of
// files it did not write itself. Each test puts its files in the fixture's work folder, reads them
// into fresh records and compares the fields. SampleFormula supplies the record for the plain
// round trip, while the other tests use hand-written text and the demo archive. Where a loop gives
// one file name new text, it calls plat::ProfileFlushCache before reading that name again.
class CustomFileTest : public DbTestFolder {};

// The values are chosen so that a loss shows: decimals, a negative number, a gap between
// colorants, a note of two lines, and a product given only by its description.
CFormulaRec SampleFormula()
{
    CFormulaRec f;
    f.m_nVersion = 2;
    f.m_Color.Quality = COLORREC_QUALITY_NORMAL;
    f.m_Color.Lab[0] = 50.5;
    f.m_Color.Lab[1] = -3.25;
    f.m_Color.Lab[2] = 12;
    f.m_Color.LCH[0] = 50.5;
    f.m_Color.LCH[1] = 12.43;
    f.m_Color.LCH[2] = 104.8;
    SetRecText(f.m_Color.Code, "RAL 1015");
    SetRecText(f.m_Color.Name, "Light ivory");
    SetRecText(f.m_Color.Base, "P");
    SetRecText(f.m_Color.Dye[0], "AXX");
    f.m_Color.Quantity[0] = 120;
    // Dye[1] is skipped on purpose, so KX goes out from index 2 and has to come back at index 1
    // with its 7.
    SetRecText(f.m_Color.Dye[2], "KX");
    f.m_Color.Quantity[2] = 7;
    SetRecText(f.m_Color.BaseUnit, "L");
    f.m_Color.BaseQuantity = 2500;
    f.m_Color.Flags = 0x2;
    f.m_nProduct = -1;
    f.m_strProduct = "Facade paint of another shop";
    f.m_dUnit = 0.5;
    f.m_dFraction = 48;
    f.m_bWeight = TRUE;
    f.m_strPack = "2.5 L";
    f.m_strCustomer = "Rossi";
    f.m_strDate = "17/12/2026";
    f.m_strNote = "first line\r\nsecond";
    f.m_nAlgorithm = 3;
    f.m_strMatchData = "md";
    return f;
}

} // namespace

TEST_F(CustomFileTest, WrittenFormulaReadsBackWhole)
{
    const std::string file = work + "F.TXT";
    const CFormulaRec out = SampleFormula();
    ASSERT_TRUE(out.WriteCustomFile(file));

    // A fresh record, so that a sample value found in it can only have come from the file.
    CFormulaRec in;
    ASSERT_TRUE(in.ReadCustomFile(file));
    EXPECT_EQ(in.m_nVersion, 2);
    EXPECT_EQ(in.m_Color.Quality, COLORREC_QUALITY_NORMAL);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(in.m_Color.Lab[i], out.m_Color.Lab[i]);
        EXPECT_DOUBLE_EQ(in.m_Color.LCH[i], out.m_Color.LCH[i]);
    }
    EXPECT_EQ(RecText(in.m_Color.Code), "RAL 1015");
    EXPECT_EQ(RecText(in.m_Color.Name), "Light ivory");
    EXPECT_EQ(RecText(in.m_Color.Base), "P");
    // Colorants come back in file order, without the empty place between.
    EXPECT_EQ(RecText(in.m_Color.Dye[0]), "AXX");
    EXPECT_EQ(in.m_Color.Quantity[0], 120u);
    EXPECT_EQ(RecText(in.m_Color.Dye[1]), "KX");
    EXPECT_EQ(in.m_Color.Quantity[1], 7u);
    EXPECT_EQ(RecText(in.m_Color.BaseUnit), "L");
    EXPECT_EQ(in.m_Color.BaseQuantity, 2500u);
    EXPECT_EQ(in.m_Color.Flags, 0x2u);
    EXPECT_EQ(in.m_nProduct, -1);
    EXPECT_EQ(in.m_strProduct, "Facade paint of another shop");
    EXPECT_DOUBLE_EQ(in.m_dUnit, 0.5);
    EXPECT_DOUBLE_EQ(in.m_dFraction, 48);
    EXPECT_TRUE(in.m_bWeight);
    EXPECT_EQ(in.m_strPack, "2.5 L");
    EXPECT_EQ(in.m_strCustomer, "Rossi");
    EXPECT_EQ(in.m_strDate, "17/12/2026");
    EXPECT_EQ(in.m_strNote, "first line|second"); // one line in the file, nothing lost
    EXPECT_EQ(in.m_nAlgorithm, 3);
    EXPECT_EQ(in.m_strMatchData, "md");

    // Quality 0 over the older file takes its CIELAB line away.
    CFormulaRec unmeasured = out;
    unmeasured.m_Color.Quality = 0;
    ASSERT_TRUE(unmeasured.WriteCustomFile(file));
    // The text of the file is searched, not a record read from it, so a line left over from the
    // first write would be found.
    EXPECT_EQ(Read("F.TXT").find("ColoreLAB"), std::string::npos);
}

TEST_F(CustomFileTest, FilesOfOtherShopsAndRefusals)
{
    // The readable case has to stay last: the checks after the loop read G.TXT again as the final
    // round left it. A version of 3 and a missing version are both refused, version 1 is taken.
    struct Case {
        const char* text;
        bool read;
    } cases[] = {
        {"[Tessora]\r\nVersione=3\r\nCodice=X\r\n", false},
        {"[Tessora]\r\nCodice=X\r\n", false},
        {"[Tessora]\r\nVersione=1\r\nCodice=X\r\nColoreLAB=50,5; 10;\r\nPezzRef=2\r\nPezz2=1000\r\n"
         "[Formula]\r\nA=1\r\nB=2\r\nC=3\r\nD=4\r\nE=5\r\nF=6\r\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write("G.TXT", c.text);
        // G.TXT gets new text in each round, so what is cached of the previous text has to go
        // before the read.
        plat::ProfileFlushCache();
        CFormulaRec f;
        EXPECT_EQ(f.ReadCustomFile(work + "G.TXT") != FALSE, c.read);
    }
    CFormulaRec f;
    ASSERT_TRUE(f.ReadCustomFile(work + "G.TXT"));
    // In "50,5; 10;" the comma is a decimal sign and the semicolon parts the values: 50.5, then
    // 10, and 0 for the third, which is not given.
    EXPECT_DOUBLE_EQ(f.m_Color.Lab[0], 50.5);
    EXPECT_DOUBLE_EQ(f.m_Color.Lab[1], 10);
    EXPECT_DOUBLE_EQ(f.m_Color.Lab[2], 0);
    EXPECT_EQ(RecText(f.m_Color.Name), "X"); // no name: the code
    // PezzRef=2 points at the key Pezz2, and its 1000 becomes the base quantity.
    EXPECT_EQ(f.m_Color.BaseQuantity, 1000u);
    EXPECT_EQ(RecText(f.m_Color.Dye[4]), "E"); // the sixth colorant is left out
    EXPECT_DOUBLE_EQ(f.m_dUnit, 1.0);            // no fraction: one to one
    EXPECT_DOUBLE_EQ(f.m_dFraction, 1.0);
    CFormulaRec missing;
    EXPECT_FALSE(missing.ReadCustomFile(work + "none.TXT"));

    // A stray CR inside a text is no part of it, nor is what follows a NUL
    // byte or the field's end (with the blanks before it, as at a line's
    // end): the code read is the code written back, and the copy reads the
    // same.
    struct StrayCase {
        // A std::string and not a C string, because one case carries NUL bytes that must reach the
        // file.
        std::string code;
        const char* read;
    };
    // The literals are split after \x8a because the C of COTTA is a hex digit and would be read as
    // part of the escape. The length 10 counts MISTY, a blank, three NULs and the last byte;
    // without it the string would end at the first NUL. In the third case the two tabs go together
    // with the 4567 behind them.
    for (const StrayCase& k : {StrayCase{"TERRA\r\x8a" "COTTA", "TERRA\x8a" "COTTA"},
                               StrayCase{std::string("MISTY \0\0\0\xf1", 10), "MISTY"},
                               StrayCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ123\t\t4567", "ABCDEFGHIJKLMNOPQRSTUVWXYZ123"}}) {
        SCOPED_TRACE(k.read);
        Write("G.TXT", "[Tessora]\r\nVersione=1\r\nCodice=" + k.code + "\r\nProdotto=T\r\n");
        plat::ProfileFlushCache();
        CFormulaRec stray;
        ASSERT_TRUE(stray.ReadCustomFile(work + "G.TXT"));
        EXPECT_EQ(RecText(stray.m_Color.Code), k.read);
        // Writing the cleaned code to a second file and reading that one shows that cleaning is
        // stable: a second pass changes nothing more.
        ASSERT_TRUE(stray.WriteCustomFile(work + "H.TXT"));
        plat::ProfileFlushCache();
        CFormulaRec copy;
        ASSERT_TRUE(copy.ReadCustomFile(work + "H.TXT"));
        EXPECT_EQ(RecText(copy.m_Color.Code), RecText(stray.m_Color.Code));
    }
}

TEST_F(CustomFileTest, ExportedArchiveGivesOneImportableFilePerColor)
{
    ASSERT_TRUE(CopyDemo());
    ASSERT_TRUE(app.LoadProducts());
    const CProductRec* product = nullptr;
    // The product is looked up by its code, so the test does not depend on its place in the demo's
    // list. The loop ends at the first match, and the assertion below it stops the test before a
    // null product is used.
    for (int i = 0; i < app.GetProductCount() && !product; ++i)
        if (app.GetProduct(i)->m_strCode == "INTMATT")
            product = app.GetProduct(i);
    ASSERT_NE(product, nullptr);
    const std::string archive = work + "BIN/INTMATT.BIN";
    ARCHIVE* ar = ArchiveOpen(archive);
    ASSERT_NE(ar, nullptr);
    // The codes are read straight from the archive as the expected result. Repeated codes are
    // kept, since the number of files is compared with the number of records.
    std::vector<std::string> codes;
    COLORREC rec;
    while (ArchiveReadNext(ar, &rec))
        codes.push_back(RecText(rec.Code));
    ArchiveClose(ar);
    ASSERT_FALSE(codes.empty());

    // The answer expected is 1 however many colours the archive holds, so the files are counted
    // separately.
    ASSERT_EQ(ExportCustomFormulas(archive, product, app.GetCustomDir(product->m_nGroup)), 1);
    const std::string dir = app.GetCustomDir(product->m_nGroup);
    std::vector<std::string> files;
    // Every entry of the folder is counted, so anything in it besides the exported files would
    // fail the test.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files.push_back(e.path().string());
    ASSERT_EQ(files.size(), codes.size());
    CFormulaRec f;
    ASSERT_TRUE(f.ReadCustomFile(files.front()));
    EXPECT_EQ(f.m_nProduct, product->m_nIndex);
    EXPECT_EQ(f.m_strProduct, product->m_strDescr);
    // A directory is listed in no fixed order, so the first file may hold any of the colours: its
    // code is looked for in the whole list, not compared with the first one.
    EXPECT_NE(std::find(codes.begin(), codes.end(), RecText(f.m_Color.Code)), codes.end());

    // A second export names its files apart instead of overwriting.
    ASSERT_EQ(ExportCustomFormulas(archive, product, app.GetCustomDir(product->m_nGroup)), 1);
    // The empty braces are the end iterator. With N colours the folder must now hold 2N files;
    // fewer would mean that the second export wrote over the first.
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(dir), {})), 2 * codes.size());
}
