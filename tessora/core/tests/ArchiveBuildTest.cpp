// Colour tables and formula files into archives, the exports, and the dBASE
// conversion, on files made by the test.
#include "tessora/core/ArchiveBuild.h"
#include "tessora/core/ArchiveExport.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/DbfFormulas.h"

#include "platform/dbase.h"
#include "platform/profile.h"

#include "tessora/core/tests/DbTestFolder.h"

#include <utime.h>

namespace fs = std::filesystem;

namespace {

// Small tables and formula files are turned into archives in the test's folder, and the archives
// are then read back and compared record by record. The builders return 1 when they have written
// an archive and 0 when they have not, and they explain skipped or refused input in a log that
// stays open for the whole test. Several builds in one test go to the same archive, so a record
// count also shows whether the old contents were replaced, extended or left alone.
class ArchiveBuildTest : public DbTestFolder {
protected:
    // An archive that does not open gives an empty list, so callers check the size before they
    // index. Spectres are not fetched: ArchiveReadNext steps over an unread one to the next
    // record.
    std::vector<COLORREC> Records(const std::string& archive)
    {
        std::vector<COLORREC> out;
        ARCHIVE* ar = ArchiveOpen(work + archive);
        if (!ar)
            return out;
        COLORREC r;
        while (ArchiveReadNext(ar, &r))
            out.push_back(r);
        ArchiveClose(ar);
        return out;
    }
    // Whatever the table is called, the target is BIN/T.BIN, so a second call in a test meets the
    // archive of the first.
    int Build(const std::string& table, const std::string& text, int flags = BUILD_ARCHIVE)
    {
        Write(table, text);
        return BuildColorArchive(flags, work + "BIN/T.BIN", work + table, log, &app.m_Monitor);
    }
    void SetUp() override
    {
        DbTestFolder::SetUp();
        // The builders write to this handle while Log reads the file by name, so it is opened once
        // here and kept until TearDown.
        log = std::fopen((work + "MAKEDB.LOG").c_str(), "w+b");
    }
    void TearDown() override
    {
        std::fclose(log);
        DbTestFolder::TearDown();
    }
    std::string Log()
    {
        // Lines still in the stream's buffer are not in the file yet; without the flush a check
        // could miss a message just written.
        std::fflush(log);
        return Read("MAKEDB.LOG");
    }
    std::FILE* log = nullptr;
};

} // namespace

TEST_F(ArchiveBuildTest, TableKinds)
{
    // QUALITY counts only before the heading is complete.
    ASSERT_EQ(Build("T.TXT", "DATA=CIELAB1976\r\nQUALITY=MANUAL\r\nVERSION=1\r\nQUALITY=NONE\r\nSTART\r\n"
                              "1000\tGreen beige\t5432\t-120\t870\r\n\t\t1\t1\t1\r\nEND\r\nX\tafter end\t1\t1\t1\r\n"),
              1);
    // One record remains of three rows: the row without a code is dropped, and what follows END is
    // not read. DATA and VERSION complete the heading, so the QUALITY=NONE after them has no
    // effect.
    auto r = Records("BIN/T.BIN");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Quality, COLORREC_QUALITY_MANUAL);
    EXPECT_DOUBLE_EQ(r[0].Lab[0], 54.32);
    EXPECT_GT(r[0].LCH[1], 0);
    EXPECT_EQ(RecText(r[0].Name), "Green beige");

    // A table without a heading is recognised by its shape: a code and 39 values separated by
    // semicolons make a spectral colour.
    std::string spectral = "S1";
    for (int i = 0; i < 39; ++i)
        spectral += ";50";
    ASSERT_EQ(Build("S.TXT", spectral + "\r\n" + spectral.replace(0, 2, "S2") + "\r\n"), 1);
    r = Records("BIN/T.BIN");
    // Two and not three: the build replaced the CIELAB archive made just before.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Flags & COLORREC_FLAG_EXTRA, COLORREC_FLAG_EXTRA);
    EXPECT_EQ(r[0].ExtraData, 272u);

    // VERSION and DATA may come in either order. White has to reach an L* near 100, which shows
    // that the values were converted and not stored as they came.
    ASSERT_EQ(Build("R.TXT", "VERSION=1\r\nDATA=RGB255\r\nSTART\r\nW\tWhite\t255\t255\t255\r\nEND\r\n"), 1);
    EXPECT_GT(Records("BIN/T.BIN")[0].Lab[0], 95);
}

TEST_F(ArchiveBuildTest, FailedBuildKeepsTheOldArchiveAndStaysOutOfDate)
{
    ASSERT_EQ(Build("T.TXT", "1;50;1;2\r\n2;60;3;4\r\n"), 1);
    std::string before = Read("BIN/T.BIN");
    // Invalid files: a semicolon list with a zero a*, and a heading without START.
    for (const char* bad : {"1;50;0;2\r\n", "VERSION=1\r\nDATA=CIELAB1976\r\n1\t2\t3\t4\t5\r\n",
                            "VERSION=2\r\nDATA=CIELAB1976\r\nA;B\r\n"}) {
        // Each bad table is newer input for an existing archive, so a build is attempted and
        // fails. The archive has to stay the same byte for byte.
        EXPECT_EQ(Build("T.TXT", bad, BUILD_ARCHIVE | BUILD_IF_OLDER), 0) << bad;
        EXPECT_EQ(Read("BIN/T.BIN"), before) << bad;
        // Without BUILD_ARCHIVE the call only asks whether a build is due. The answer 1 after a
        // failure means that the next run will try again.
        EXPECT_EQ(BuildColorArchive(BUILD_IF_OLDER, work + "BIN/T.BIN", work + "T.TXT", log, nullptr), 1) << bad;
    }
    EXPECT_NE(Log().find("not valid (VERSION or DATA)"), std::string::npos);
    EXPECT_NE(Log().find("not valid (no START section)"), std::string::npos);
    // A good table is built; then it is up to date.
    EXPECT_EQ(Build("T.TXT", "1;50;1;2\r\n", BUILD_ARCHIVE | BUILD_IF_OLDER), 1);
    // Here 0 means that there was nothing to do, so a caller cannot tell it from a failed build by
    // the return value alone.
    EXPECT_EQ(BuildColorArchive(BUILD_ARCHIVE | BUILD_IF_OLDER, work + "BIN/T.BIN", work + "T.TXT", log, nullptr), 0);
}

TEST_F(ArchiveBuildTest, DescriptionSeparatorAndColorExport)
{
    Write("TESSORA.INI", "[Options]\r\nDarvestDescrSep=#\r\n");
    // The INI file was written past the profile functions, so a cached state would hide the new
    // separator.
    plat::ProfileFlushCache();
    fs::create_directories(work + "BIN/COLORS");
    Write("C.TXT", "1000#Green beige;54,32;-1,2;8,7\r\n");
    ASSERT_EQ(BuildColorArchive(BUILD_ARCHIVE, work + "BIN/COLORS/C.BIN", work + "C.TXT", log, nullptr), 1);
    auto r = Records("BIN/COLORS/C.BIN");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(RecText(r[0].Code), "1000");
    EXPECT_EQ(RecText(r[0].Name), "Green beige");
    ASSERT_EQ(ExportColorArchive(app.m_strBinDir, "COLORS/", "C", ColorListSeparator(app.m_strIniFile)), 1);
    // The separator set for reading is used for writing too. Decimal commas come back as points,
    // and the line ends in a semicolon. The export lies beside the archive, apart from the source
    // table of the same name.
    EXPECT_EQ(Read("BIN/COLORS/C.TXT"), "1000#Green beige;54.32;-1.2;8.7;\n");
}

TEST_F(ArchiveBuildTest, FormulaLayouts)
{
    CProductRec prod;
    prod.m_strCode = "P";
    // FIX: R=2,5 kg; the base quantity column overrides it.
    std::string fixLine = "100   P   AXX    10BXX     5" + std::string(27, ' ');
    std::string fixLine2 = fixLine;
    fixLine2.replace(0, 3, "200");
    fixLine2 += "1.5";
    Write("F.TXT", "FORMAT=FIX\r\nR=2,5 kg\r\n" + fixLine + "\r\n" + fixLine2 + "\r\nshort\r\n");
    ASSERT_EQ(ImportFormulaFile(BUILD_ARCHIVE, work + "BIN/P.BIN", work + "F.TXT", log, nullptr, &prod, nullptr), 1);
    auto r = Records("BIN/P.BIN");
    // The line "short" is too short for the layout and gives no record.
    ASSERT_EQ(r.size(), 2u);
    // Base quantities are kept in thousandths: 2,5 becomes 2500 and the column's 1.5 becomes 1500.
    EXPECT_EQ(r[0].BaseQuantity, 2500u);
    EXPECT_EQ(RecText(r[0].BaseUnit), "KG");
    EXPECT_EQ(RecText(r[0].Dye[1]), "BXX");
    EXPECT_EQ(r[0].Quantity[1], 5u);
    EXPECT_EQ(r[1].BaseQuantity, 1500u);

    // TAB for a weight product: decimal quantities scaled by FRAZIONE / UM.
    prod.m_strFlags = "W";
    prod.m_dUnit = 1;
    prod.m_dFraction = 1000;
    Write("T.TXT", "FORMAT=TAB\r\nR=1 L\r\nC1\tP\tAXX\t0,25\t\t\t\t\t\t\t\t\t\t\tNamed\r\n");
    ASSERT_EQ(ImportFormulaFile(BUILD_ARCHIVE, work + "BIN/P.BIN", work + "T.TXT", log, nullptr, &prod, nullptr), 1);
    r = Records("BIN/P.BIN");
    ASSERT_EQ(r.size(), 1u);
    // 0.25 * 1000 / 1 = 250. Without the W flag the fraction would not be scaled up.
    EXPECT_EQ(r[0].Quantity[0], 250u);
    EXPECT_EQ(RecText(r[0].Name), "Named");

    // Keyword lines: unknown dyes skipped and logged; R=1 LT gives L.
    prod.m_strFlags.clear();
    Write("K.TXT", "FORMUL=K1;BASE=P\r\nCOLORS=AXX;BXX\r\nQUANT=3;4\r\nR=1 LT\r\n"
                   "FORMUL=K2;BASE=P\r\nCOLORS=ZZZ\r\nQUANT=1\r\nR=1\r\n"
                   "FORMUL=K3;BASE=BASE D\r\nCOLORS=AXX\r\nQUANT=9\r\n");
    // The null pointer ends the list; the importer is given no count.
    const char* known[] = {"AXX", "BXX", nullptr};
    ASSERT_EQ(ImportFormulaFile(BUILD_ARCHIVE | BUILD_APPEND, work + "BIN/P.BIN", work + "K.TXT", log, nullptr, &prod,
                                known),
              1);
    r = Records("BIN/P.BIN");
    // BUILD_APPEND keeps the earlier record. K1 and K3 are added, while K2 is left out for its
    // unknown colorant ZZZ.
    ASSERT_EQ(r.size(), 3u); // appended to the TAB record
    EXPECT_EQ(RecText(r[1].Code), "K1");
    EXPECT_EQ(RecText(r[1].BaseUnit), "L");
    EXPECT_EQ(r[1].BaseQuantity, 1000u);
    // The word "BASE" in front is dropped from the value, so "BASE D" is stored as "D".
    EXPECT_EQ(RecText(r[2].Base), "D");
    EXPECT_NE(Log().find("Skip K2 in "), std::string::npos);
    // A missing R is noted in the log but does not cost the formula its place in the archive.
    EXPECT_NE(Log().find("Formula K3 w/out R in "), std::string::npos);
}

// A quantity too big for its field (a damaged or foreign file) stops at the
// field's top instead of wrapping round to some small number.
TEST_F(ArchiveBuildTest, AbsurdQuantitiesStopAtTheFieldsTop)
{
    CProductRec prod;
    prod.m_strCode = "P";
    const std::string fixLine = "100   P   AXX    10BXX     5" + std::string(27, ' ') + "9999999";
    struct Case {
        const char* name;
        std::string text;
    };
    // The three texts reach the same field by different routes. The second cuts the line at 55
    // characters, so that no column overrides its R line.
    for (const Case& c : {Case{"fixed column", "FORMAT=FIX\r\nR=2,5 kg\r\n" + fixLine + "\r\n"},
                          Case{"reference line", "FORMAT=FIX\r\nR=9999999 L\r\n" + fixLine.substr(0, 55) + "\r\n"},
                          Case{"keyword line", "FORMUL=K1;BASE=P\r\nCOLORS=AXX\r\nQUANT=3\r\nR=9999999 LT\r\n"}}) {
        SCOPED_TRACE(c.name);
        Write("Q.TXT", c.text);
        ASSERT_EQ(ImportFormulaFile(BUILD_ARCHIVE, work + "BIN/P.BIN", work + "Q.TXT", log, nullptr, &prod, nullptr), 1);
        auto r = Records("BIN/P.BIN");
        ASSERT_EQ(r.size(), 1u);
        // 9999999 * 1000 exceeds 4294967295, the most that 32 bits hold. Wrapping round would have
        // left 1410064408, which looks like a plausible amount.
        EXPECT_EQ(r[0].BaseQuantity, 0xFFFFFFFFu);
    }
}

TEST_F(ArchiveBuildTest, FormulaTabLineReplacesOrAppends)
{
    COLORREC rec{};
    SetRecText(rec.Code, "C1");
    SetRecText(rec.Base, "P");
    SetRecText(rec.Dye[0], "AXX");
    rec.Quantity[0] = 12;
    rec.BaseQuantity = 2500;
    SetRecText(rec.BaseUnit, "L");
    SetRecText(rec.Name, "One");
    ASSERT_EQ(WriteFormulaTabLine(work + "F.TXT", rec, app.FormatColorFlags(&rec)), 1);
    // A new file is given its heading first. Code, base and five colorant pairs fill fields 0 to
    // 11, flags are field 12, the base quantity 13 and the name 14.
    EXPECT_EQ(Read("F.TXT"), "FORMAT=TAB\nR=0\nC1\tP\tAXX\t12\t\t\t\t\t\t\t\t\t\t2.5 L\tOne\n");
    SetRecText(rec.Code, "C2");
    WriteFormulaTabLine(work + "F.TXT", rec, app.FormatColorFlags(&rec));
    // A code that differs only in case is the same formula. Its line is replaced where it stands,
    // ahead of C2, and takes the new spelling.
    SetRecText(rec.Code, "c1");
    rec.Quantity[0] = 13;
    WriteFormulaTabLine(work + "F.TXT", rec, app.FormatColorFlags(&rec));
    EXPECT_EQ(Read("F.TXT"), "FORMAT=TAB\nR=0\nc1\tP\tAXX\t13\t\t\t\t\t\t\t\t\t\t2.5 L\tOne\n"
                             "C2\tP\tAXX\t12\t\t\t\t\t\t\t\t\t\t2.5 L\tOne\n");
    // No temporary file may remain beside the finished one.
    EXPECT_FALSE(Exists("F.TXT.TMP"));
}

TEST_F(ArchiveBuildTest, DbaseFormulasConvertAndMismatchedRowsAreSkipped)
{
    using K = plat::DbaseTable::FieldKind;
    std::vector<plat::DbaseTable::Field> fields = {{"CODE", K::Text, 10, 0}, {"REF", K::Integer, 8, 0},
                                                   {"BASE", K::Text, 10, 0}};
    // The sixteen quantities take columns 3 to 18, which puts FLAG at 19; the row writer below
    // counts on these positions.
    for (int i = 1; i <= 16; ++i)
        fields.push_back({"Q" + std::to_string(i), K::Integer, 6, 0});
    fields.push_back({"FLAG", K::Integer, 4, 0});
    {
        // The inner block ends the table's life before the conversion opens the same file.
        plat::DbaseTable t;
        ASSERT_TRUE(t.Create(work + "F.DBF", fields));
        auto row = [&](int r, const char* code, const char* base, std::vector<int> q, int flag) {
            t.WriteText(r, 0, code);
            t.WriteInteger(r, 1, 1000);
            t.WriteText(r, 2, base);
            // A short list is filled up with zeros, so a row names no more quantities than it
            // needs.
            for (int i = 0; i < 16; ++i)
                t.WriteInteger(r, 3 + i, i < int(q.size()) ? q[size_t(i)] : 0);
            t.WriteInteger(r, 19, flag);
        };
        // Under the 3TO4 patch a three-digit code gains a leading zero and a three-digit base a
        // trailing one: 012 becomes 0012 and 100 becomes 1000. Row 1234 with base A12 passes
        // unchanged.
        row(0, "012", "100", {10, 0}, 3);
        row(1, "BAD", "P", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 0); // position 16 is blank
        row(2, "SIX", "P", {1, 1, 1, 1, 1, 1}, 0);                                // six colorants
        row(3, "1234", "A12", {0, 5}, 0);
        // A row whose code is null yields no formula.
        t.WriteNull(4, 0);
    }
    // Fifteen names and a closing semicolon make sixteen positions, the last one blank. An amount
    // in that position has no colorant, which is why BAD is skipped.
    std::string pos = "\"AXX;BXX;CXX;DXX;EXX;FXX;GXX;HXX;IXX;JXX;KXX;LXX;MXX;NXX;OXX;\"";
    Write("TESSORA.CFG", "[DBF]\r\nPatch=3TO4\r\n");
    plat::ProfileFlushCache();
    ASSERT_EQ(ConvertDbfFormulas(work + "F.DBF", work + "F.TXT", pos, log), 1);
    // Zero amounts drop out and the rest close up, so the 5 in the second position is written
    // first, as BXX. REF 1000 becomes R=1, and MSG appears only for a flag other than 0.
    EXPECT_EQ(Read("F.TXT"), "FORMUL=0012;BASE=1000;\nCOLORS=AXX;\nQUANT=10;;\nR=1;\nMSG=3\n"
                             "FORMUL=1234;BASE=A12;\nCOLORS=BXX;\nQUANT=5;;\nR=1;\n");
    EXPECT_NE(Log().find("Skip BAD"), std::string::npos);
    EXPECT_NE(Log().find("Skip SIX"), std::string::npos);
    EXPECT_EQ(ConvertDbfFormulas(work + "F.DBF", work + "G.TXT", "A;B;C", log), 0); // fewer than 16 codes

    // Through the importer: a .DBF source becomes the product's archive.
    CProductRec prod;
    // The importer takes the sixteen positions from the product, since the table itself holds
    // amounts without colorant names.
    prod.m_strColorantPos = pos;
    ASSERT_EQ(ImportFormulaFile(BUILD_ARCHIVE, work + "BIN/D.BIN", work + "F.DBF", log, nullptr, &prod, nullptr), 1);
    EXPECT_EQ(Records("BIN/D.BIN").size(), 2u);
    Write("X.DBF", "not a table");
    EXPECT_EQ(ImportFormulaFile(BUILD_ARCHIVE, work + "BIN/D.BIN", work + "X.DBF", log, nullptr, &prod, nullptr), 0);
    EXPECT_EQ(Records("BIN/D.BIN").size(), 2u); // the archive stays
}

// The weight mark is an upper-case W, as the product list reads it: a TAB
// quantity scales as a weight exactly when the product loads as one.
TEST_F(ArchiveBuildTest, OnlyAnUpperCaseWMakesTabQuantitiesWeights)
{
    // With a fraction of 1000 and a unit of 1, a weight of 3 becomes 3000, and anything else stays
    // 3. "PW" shows that the W may stand anywhere in the flags.
    const std::pair<const char*, unsigned> cases[] = {{"W", 3000u}, {"PW", 3000u}, {"w", 3u}, {"", 3u}};
    Write("T.TXT", "FORMAT=TAB\r\nR=1 L\r\nC1\tP\tAXX\t3\r\n");
    for (auto [flags, quantity] : cases) {
        CProductRec prod;
        prod.m_strCode = "P";
        prod.m_strFlags = flags;
        prod.m_dUnit = 1;
        prod.m_dFraction = 1000;
        ASSERT_EQ(ImportFormulaFile(BUILD_ARCHIVE, work + "BIN/P.BIN", work + "T.TXT", log, nullptr, &prod, nullptr), 1)
            << flags;
        auto r = Records("BIN/P.BIN");
        ASSERT_EQ(r.size(), 1u) << flags;
        EXPECT_EQ(r[0].Quantity[0], quantity) << flags;
    }
}

// The index is written with the archive; it must be the one a reading of the
// archive gives: offsets past spectres, codes in order without regard to
// case, the first of a repeated code, long codes cut to the key.
TEST_F(ArchiveBuildTest, IndexWrittenWithTheArchiveIsTheRebuiltOne)
{
    // All six colours carry a spectre, so the offset of a record depends on the blocks in front of
    // it and not just on the record size.
    std::string table;
    const char* codes[] = {"b2", "A1", "a1", "C3-a-code-longer-than-the-index-key", "B2", "0"};
    for (const char* code : codes) {
        table += code;
        for (int i = 0; i < 39; ++i)
            table += ";" + std::to_string(30 + i);
        table += "\r\n";
    }
    ASSERT_EQ(Build("S.TXT", table), 1);
    ASSERT_EQ(Records("BIN/T.BIN").size(), 6u);
    // Read before the rebuild, which writes to the same file; afterwards there would be nothing
    // left to compare.
    const std::string written = Read("BIN/T.idx");
    ASSERT_TRUE(ArchiveRebuildIndex(work + "BIN/T.BIN"));
    EXPECT_EQ(written, Read("BIN/T.idx"));
    COLORREC r;
    ARCHIVE* ar = ArchiveOpen(work + "BIN/T.BIN");
    ASSERT_TRUE(ar);
    // Six records give four keys: A1 with a1 and b2 with B2 fall together, which leaves those two,
    // the long code and 0.
    EXPECT_EQ(ar->index.size(), 4u);
    ASSERT_TRUE(ArchiveFind(ar, "b2", &r));
    // The record found has the spelling "b2", which comes first in the table, and not the later
    // "B2".
    EXPECT_EQ(RecText(r.Code), "b2");
    ArchiveClose(ar);
}
