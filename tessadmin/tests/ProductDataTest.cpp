// The product and colorant line records, the regional number form and the
// partner database reader (on generated Jet files).
#include "tessadmin/Installation.h"
#include "tessadmin/KitChroma.h"
#include "tessadmin/PartnerDb.h"
#include "tessadmin/Regional.h"
#include "tessadmin/TessoraColbase.h"
#include "tessadmin/TessoraProd.h"
#include "tessadmin/modMain.h"
#include "tessadmin/tests/KitTestSupport.h"

#include "platform/testing/JetFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <fstream>

using namespace modMain;

namespace {

// Joins the fields with tabs and pads with empty ones up to `total` columns, which makes total - 1
// tabs: one field and a total of 3 give the field and two tabs. More fields than `total` are not
// cut.
std::string Tabs(std::initializer_list<std::string> fields, int total)
{
    std::string line;
    int n = 0;
    for (const std::string& f : fields) {
        line += (n ? "\t" : "") + f;
        ++n;
    }
    for (; n < total; ++n)
        line += "\t";
    return line;
}

// Sets the decimal separator for one scope. The end of the scope puts back the point, not the
// earlier value, so a nested use inside a comma scope would leave the outer one changed.
struct Separator {
    explicit Separator(char c) { regional::SetDecimalSeparator(c); }
    ~Separator() { regional::SetDecimalSeparator('.'); }
};

} // namespace

TEST(KitProductLine, ReadAndWriteLines)
{
    // A record has 28 columns, so an empty one is written as 27 tabs.
    EXPECT_EQ(TessoraProd().WriteToLine(), std::string(27, '\t'));
    // Fields lose their plain blanks at both ends, but the byte A0, a no-break space, is kept. A
    // line without a tab is not taken as a record at all.
    const struct {
        std::string line, written;
    } cases[] = {
        {" 123 \tX", Tabs({"123", "X"}, 28)},
        {Tabs({"A", "B", "C"}, 30) + "\textra", Tabs({"A", "B", "C"}, 28)}, // beyond 28 is dropped
        {"no tab at all", std::string(27, '\t')},                           // unchanged: stays empty
        {"", std::string(27, '\t')},
        {"\xe9t\xe9\t \xa0x ", Tabs({"\xe9t\xe9", "\xa0x"}, 28)}, // Windows-1252 bytes pass as they are
    };
    for (const auto& c : cases) {
        // A fresh record for each case, since a line that is not accepted leaves the record as it
        // was.
        TessoraProd p;
        p.ReadFromLine(c.line);
        EXPECT_EQ(p.WriteToLine(), c.written) << c.line;
    }
    // A tab or line break inside a field would shift the columns.
    TessoraProd p;
    p.Cod1 = "A\tB";
    p.Name3 = "two\r\nlines";
    // Each such character becomes one blank, so the line break, being two characters, turns into
    // two.
    EXPECT_EQ(p.WriteToLine(), Tabs({"A B", "", "two  lines"}, 28));

    TessoraProd full;
    full.Cod1 = "1";
    full.Name3 = "n";
    full.Group20 = "0";
    full.Unit22 = "31.2";
    full.Fraction23 = "192";
    // A record counts as empty as soon as a required field is missing, not only when all are
    // blank. Taking away the fraction is enough, although the code, name, group and unit are still
    // set.
    EXPECT_FALSE(full.IsEmpty());
    full.Fraction23.clear();
    EXPECT_TRUE(full.IsEmpty());
}

// The comparison of codes skips a prefix that ends at the first point and ignores case: "K.1.2"
// equals "1.2", but "X123" has no point and is compared whole.
TEST(KitProductLine, CodesByEdition)
{
    KitFixture f;
    TessoraProd p;
    for (const auto& [own, code, equal] :
         {std::tuple{"X.123", "123", true}, std::tuple{"123", "123", true}, std::tuple{"X123", "123", false},
          std::tuple{"K.1.2", "1.2", true}, std::tuple{"k.ab", "AB", true}}) {
        p.Cod1 = own;
        EXPECT_EQ(p.IsEqualCod(code), equal) << own << " " << code;
    }
    // This edition accepts letters even in the strict check; the cases below show the other
    // edition's narrower rule.
    EditionFlags = EF_TESSORA;
    EXPECT_TRUE(TessoraProd::IsValidCode("12A", true));
    EditionFlags = EF_CORVANE;
    // Strict means digits only, and an empty code passes. Not strict means that the code must
    // begin with a digit, so "1X" is valid while "X1" and the empty code are not.
    for (const auto& [code, strict, valid] :
         {std::tuple{"0123", true, true}, std::tuple{"", true, true}, std::tuple{"12A", true, false},
          std::tuple{"1X", false, true}, std::tuple{"", false, false}, std::tuple{"X1", false, false}})
        EXPECT_EQ(TessoraProd::IsValidCode(code, strict), valid) << code << strict;
}

TEST(KitProductLine, FromAPartnerRow)
{
    KitFixture f;
    f.WriteWork("DATABASE/MARCHI.INI", "[Descr]\r\nOLV=Olvaro\r\nTSR=Tessora\r\n");
    Put(f.dir, "work/TessAdmin/Conversion.ini", "[TSR]\r\nPrefix=K.\r\n");
    // Trademarks and prefixes are read here, so both files have to be written before this call.
    ASSERT_TRUE(LoadInstallation());
    auto fields = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"Cod_Prodotto", "CodMarchio", "Desc_Prodotto"});
    // The row shares the list of field names and holds only the values, which must stand in the
    // same order as the names.
    PartnerRow row(fields);
    row.values = {PartnerValue::FromText("4711B"), PartnerValue::FromText("tsr"), PartnerValue::FromText("Wall")};
    std::vector<PartnerValue> packings;
    // Six sizes, out of order and with both decimal signs, for a record that has room for five.
    for (const char* s : {"14", "0.5", "5", "2.5", "1", "0,75"})
        packings.push_back(PartnerValue::FromText(s));

    for (char sep : {'.', ','}) {
        Separator regional(sep);
        TessoraProd p;
        p.UpdateFromDB(row, packings);
        // The final letter of "4711B" is dropped, and "tsr" finds the trademark TSR despite the
        // case, whose prefix "K." goes in front. File name and description are built from this
        // finished code.
        EXPECT_EQ(p.Cod1, "K.4711");
        EXPECT_EQ(p.File24, "K.4711.TXT");
        EXPECT_EQ(p.Name3, "K.4711 Wall");
        const std::string half = sep == ',' ? "0,5" : "0.5";
        // Sizes are sorted as numbers, 0.5, 0.75, 1, 2.5, 5, 14, and then written with the current
        // separator, whichever sign the partner used.
        EXPECT_EQ(p.Conf5, half);
        EXPECT_EQ(p.Conf6, sep == ',' ? "0,75" : "0.75");
        EXPECT_EQ(p.Conf7, "1");
        EXPECT_EQ(p.Conf8, sep == ',' ? "2,5" : "2.5");
        EXPECT_EQ(p.Conf9, "5"); // 14 is the sixth: dropped
        EXPECT_EQ(p.Group20, "0");
        // This value is the same in both passes: the default unit is fixed text and does not
        // follow the separator.
        EXPECT_EQ(p.Unit22, "31.20");
        EXPECT_EQ(p.Fraction23, "192");
        EXPECT_EQ(p.UMdesc21, "L");
        EXPECT_EQ(p.Trademark28, "tsr");
    }
    // A loaded line keeps its unit and the columns the partner lacks.
    TessoraProd loaded;
    loaded.ReadFromLine(Tabs({"K.4711", "VC", "old", "WP"}, 28));
    loaded.Unit22 = "29.57";
    loaded.ColPerc26 = "150";
    loaded.UpdateFromDB(row, {});
    // The default unit fills only an empty field, so an update does not replace the one the line
    // already had.
    EXPECT_EQ(loaded.Unit22, "29.57");
    EXPECT_EQ(loaded.CodVC2, "VC");
    EXPECT_EQ(loaded.Flags4, "WP");
    EXPECT_EQ(loaded.ColPerc26, "150");
    EXPECT_EQ(loaded.Conf5, "");
    // A trademark not in the table, a description that is null.
    row.values = {PartnerValue::FromText("4711B"), PartnerValue::FromText("OLV"), PartnerValue::Null()};
    TessoraProd q;
    q.UpdateFromDB(row, {});
    // OLV is a known trademark, but Conversion.ini has no section for it, so the code gets no
    // prefix.
    EXPECT_EQ(q.Cod1, "4711");
    // A null description counts as empty text, and the blank that joins it to the code remains.
    EXPECT_EQ(q.Name3, "4711 ");
    // With the trademarks marked as absent, even TSR, which has a prefix, adds none.
    HasTrademarks = false;
    row.values[1] = PartnerValue::FromText("TSR");
    q.UpdateFromDB(row, {});
    EXPECT_EQ(q.Cod1, "4711");
}

TEST(KitColorantLine, ReadWriteAndLab)
{
    // Colorant lines have nine columns and follow the same rules as product lines: blanks cut,
    // extra columns dropped, and a line without a tab ignored.
    const struct {
        std::string line, written;
    } cases[] = {
        {"C1\tBlue", Tabs({"C1", "Blue"}, 9)},
        {" C1 \t B \t 1 \t 2 \t 3 \t W \t 1000 \t 0 \t V ", "C1\tB\t1\t2\t3\tW\t1000\t0\tV"},
        {"1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11", "1\t2\t3\t4\t5\t6\t7\t8\t9"},
        {"", std::string(8, '\t')},
        {"text", std::string(8, '\t')},
    };
    for (const auto& c : cases) {
        TessoraColbase r;
        r.ReadFromLine(c.line);
        EXPECT_EQ(r.WriteToLine(), c.written) << c.line;
    }
    TessoraColbase r;
    r.ReadFromLine("C1\tBlue");
    // The line was read, but without a group the record still counts as empty. Setting the group,
    // the eighth column, completes it.
    EXPECT_TRUE(r.IsEmpty());
    r.SetGroup(7);
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.WriteToLine(), "C1\tBlue\t\t\t\t\t\t7\t");
    EXPECT_TRUE(r.IsEqualCod("c1"));
    r.Name2 = "a\tb";
    EXPECT_EQ(r.WriteToLine(), "C1\ta b\t\t\t\t\t\t7\t");

    KitFixture f;
    SetChromaLibrary(TESSADMIN_CHROMA_LIBRARY);
    auto fields = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"CodiceColorante", "Descrizione", "r", "G", "b", "PesoSpecifico"});
    // Runs one partner row through the update and joins the three colour values and the weight
    // with blanks. A null weight therefore leaves a blank at the end of the result.
    const auto lab = [&](std::vector<PartnerValue> values) {
        PartnerRow row(fields);
        row.values = std::move(values);
        TessoraColbase c;
        c.UpdateFromDB(row);
        return c.L3 + " " + c.a4 + " " + c.b5 + " " + c.WSpec7;
    };
    using V = PartnerValue;
    const V code = V::FromText("X"), name = V::FromText("n");
    EXPECT_EQ(lab({code, name, V::FromNumber(0), V::FromNumber(0), V::FromNumber(0), V::Null()}), "0 0 0 ");
    // One missing component makes the whole colour black, although red is at its full value; the
    // weight is still taken over.
    EXPECT_EQ(lab({code, name, V::FromNumber(255), V::Null(), V::FromNumber(0), V::FromNumber(1250)}), "0 0 0 1250");
    // A component above 255 is treated as 255, while a negative one, as the next check shows,
    // makes the colour black.
    EXPECT_EQ(lab({code, name, V::FromNumber(300), V::FromNumber(10), V::FromNumber(10), V::Null()}),
              lab({code, name, V::FromNumber(255), V::FromNumber(10), V::FromNumber(10), V::Null()}));
    EXPECT_EQ(lab({code, name, V::FromNumber(-1), V::FromNumber(10), V::FromNumber(10), V::Null()}), "0 0 0 ");
    // Lightness 100 is stored in hundredths as "10000". Only that part is compared, as the other
    // two values of white may differ slightly from zero.
    EXPECT_EQ(
        lab({code, name, V::FromNumber(255), V::FromNumber(255), V::FromNumber(255), V::FromNumber(1.5)}).substr(0, 6),
        "10000 ");
    {
        Separator comma(',');
        // The components arrive as text here and are read as numbers too. The weight is a number
        // and is written with the comma.
        EXPECT_EQ(lab({code, name, V::FromText("0"), V::FromText("0"), V::FromText("0"), V::FromNumber(1650.5)}),
                  "0 0 0 1650,5");
    }
    // Without the colour library every colour is black, and nothing breaks.
    SetChromaLibrary("/nonexistent/libovChroma.so");
    // White is asked for on purpose: it would give a lightness of 10000 if the library were still
    // in use.
    EXPECT_EQ(lab({code, name, V::FromNumber(255), V::FromNumber(255), V::FromNumber(255), V::Null()}), "0 0 0 ");
    const double white[3] = {100, 0, 0};
    EXPECT_EQ(KitLabToRGB(white), 0u);
    // The library path is shared state, so it is put back before the next use.
    SetChromaLibrary(TESSADMIN_CHROMA_LIBRARY);
    const uint32_t rgb = KitLabToRGB(white);
    // Looks at the three colour bytes in turn. The limit of 240 leaves room for rounding, so no
    // exact white is required.
    for (int shift : {0, 8, 16})
        EXPECT_GT((rgb >> shift) & 0xFF, 240u);
}

TEST(KitRegional, NumbersInBothForms)
{
    // Point and comma are both accepted as the decimal sign whatever the current separator, but
    // only one of them in a text. Thousands marks, exponents, inner blanks and a lone point are no
    // numbers; blanks at the ends and a leading sign are fine.
    for (const auto& [text, number, whole] :
         {std::tuple{"5", true, true}, std::tuple{" -2,5 ", true, false}, std::tuple{"0.75", true, false},
          std::tuple{"1.000,5", false, false}, std::tuple{"", false, false}, std::tuple{"abc", false, false},
          std::tuple{"1e3", false, false}, std::tuple{".", false, false}, std::tuple{"+12", true, true},
          std::tuple{"12 3", false, false}})
        EXPECT_TRUE(regional::IsNumber(text) == number && regional::IsWholeNumber(text) == whole) << text;
    for (char sep : {'.', ','}) {
        Separator s(sep);
        const std::string d(1, sep);
        EXPECT_EQ(regional::General(0.75), "0" + d + "75");
        EXPECT_EQ(regional::General(5), "5");
        EXPECT_EQ(regional::General(1650.5), "1650" + d + "5");
        // The product is about 5234.5 and is written with two decimals and no thousands mark.
        EXPECT_EQ(regional::Fixed2(52.345 * 100), "5234" + d + "50");
        // The value rounds to zero, and the result must not show a minus sign.
        EXPECT_EQ(regional::Fixed2(-0.001), "0" + d + "00");
    }
}

TEST(KitPartnerDatabase, JetFilesThroughTheReader)
{
    plat::test::TempDir dir;
    const std::string db = dir / "Max.mdb";
    ASSERT_TRUE(plat::test::MakeJetFile(db, R"({"tables":[
        {"name":"Prodotti","columns":[["Cod_Prodotto","text",20],["CodMarchio","text",10],["Desc_Prodotto","text",80]],
         "rows":[["20","OLV","Twenty"],["3","OLV",null],[null,"OLV","none"],["b","TSR","\u00e9t\u00e9"],["A","TSR","a"]]},
        {"name":"Latt_Prodotti","columns":[["CodiceProdotto","text",20],["CodiceLattaggio","text",10]],
         "rows":[["20","5"],["3","1"],["20","0,5"],["20",null],["x' OR '1'='1","9"]]},
        {"name":"Coloranti","columns":[["CodiceColorante","text",10],["Riferimento","long"],["PesoSpecifico","double"]],
         "rows":[["C2",2,1.25],["C1",1,null]]}]})"));
    std::string error;
    std::unique_ptr<PartnerDatabase> partner = OpenPartnerDatabase(db, "tivon", error);
    ASSERT_TRUE(partner) << error;
    std::vector<PartnerRow> rows;
    ASSERT_TRUE(partner->Select("Prodotti", "Cod_Prodotto", rows, error)) << error;
    std::vector<std::string> codes;
    // Field names are found without regard to case, so three spellings of the same name reach one
    // column.
    for (const PartnerRow& r : rows)
        codes.push_back(r.IsNull("cod_prodotto") ? "<null>" : r.Text("Cod_prodotto"));
    // Text order as the engine sorts: nulls first, letters without case.
    EXPECT_EQ(codes, (std::vector<std::string>{"<null>", "20", "3", "A", "b"}));
    // Third in the sorted order is code "3", whose description is null in the file.
    EXPECT_TRUE(rows[2].IsNull("Desc_Prodotto"));
    EXPECT_EQ(rows[4].Text("Desc_Prodotto"), "\xe9t\xe9"); // Windows-1252
    std::vector<PartnerValue> packings;
    ASSERT_TRUE(partner->Packings("20", packings, error));
    // Three rows belong to product 20, one of them with a null size. The reader passes them on in
    // file order and leaves the sorting and skipping to its callers.
    ASSERT_EQ(packings.size(), 3u);
    EXPECT_EQ(packings[1].text, "0,5");
    EXPECT_TRUE(packings[2].null);
    // The code is a value compared, not query text.
    ASSERT_TRUE(partner->Packings("x' OR '1'='1", packings, error));
    // The table has one row with exactly this odd code, and only that row may come back.
    EXPECT_EQ(packings.size(), 1u);
    // If the text became part of the query, this condition would match every row; compared as a
    // value it matches none.
    ASSERT_TRUE(partner->Packings("' OR 1=1 --", packings, error));
    EXPECT_TRUE(packings.empty());
    ASSERT_TRUE(partner->Select("Coloranti", "Riferimento", rows, error));
    // This field is a number, so the rows come back by reference and C1 precedes C2, although C2
    // stands first in the file.
    EXPECT_EQ(rows[0].Text("CodiceColorante"), "C1");
    EXPECT_TRUE(rows[0].IsNull("PesoSpecifico"));
    EXPECT_DOUBLE_EQ(rows[1].Get("PesoSpecifico").number, 1.25);
    long reference = 0;
    EXPECT_TRUE(rows[1].WholeNumber("Riferimento", reference));
    EXPECT_EQ(reference, 2);

    // A missing table or field is an error, never a crash.
    EXPECT_FALSE(partner->Select("Nothing", "X", rows, error));
    EXPECT_FALSE(partner->Select("Coloranti", "Nothing", rows, error));
    EXPECT_NE(error.find("Nothing"), std::string::npos);

    // Files that are no database, or a damaged one.
    dir.Write("text.mdb", "not a database");
    std::ifstream in(db, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Keeps the first 4096 bytes and 100 more, so the file begins correctly and then breaks off.
    dir.Write("cut.mdb", bytes.substr(0, 4096 + 100));
    std::string damaged = bytes;
    // The first two blocks of 4096 bytes stay intact, so the file still looks like a database at
    // its start; behind them every seventh byte is overwritten.
    for (size_t i = 2 * 4096; i < damaged.size(); i += 7)
        damaged[i] = char(0xA5);
    dir.Write("damaged.mdb", damaged);
    for (const char* name : {"missing.mdb", "text.mdb", "cut.mdb", "damaged.mdb"}) {
        std::unique_ptr<PartnerDatabase> bad = OpenPartnerDatabase(dir / name, "tivon", error);
        // Either outcome is accepted. If the file opens, the reads may fail but must return; if it
        // is refused, there must be a message, and it may not repeat the second argument of the
        // call.
        if (bad) {
            bad->Select("Prodotti", "Cod_Prodotto", rows, error);
            bad->Packings("20", packings, error);
        } else {
            EXPECT_FALSE(error.empty()) << name;
            EXPECT_EQ(error.find("tivon"), std::string::npos);
        }
    }
}

TEST(KitPartnerDatabase, TheGeneratorWritesWhatMdbToolsRead)
{
    plat::test::TempDir dir;
    const std::string db = dir / "Max.mdb";
    ASSERT_TRUE(plat::test::RunJetGenerator({"--demo", db}));
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    // Qt keeps references to argc and argv, so they are locals that outlive the application
    // object.
    QCoreApplication app(argc, argv);
    QProcess p;
    // An outside program reads the file, so a mistake shared by the generator and the kit's own
    // reader would show up here.
    p.start("mdb-export", {QString::fromStdString(db), "Coloranti"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The first line fixes the names and the order of the columns, which the row checks below
    // depend on.
    EXPECT_TRUE(out.startsWith("CodiceColorante,Descrizione,Riferimento,r,G,b,PesoSpecifico\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"YO\",\"Yellow oxide\",3,200,150,40,1650.5\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"BL\",\"Phthalo blue\",5,20,50,160,\n")); // a null weight
    // The same process object is started again, which is possible because the first run has
    // finished. The option -1 prints one table name per line.
    p.start("mdb-tables", {"-1", QString::fromStdString(db)});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "Prodotti\nLatt_Prodotti\nColoranti\n");
}
