// The custom formula list's rows and filters, the import of waiting files
// and the export, on a real Custom.mdb and real files.
#include "tessora/core/CustomDbRecordset.h"
#include "tessora/core/CustomFormulas.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/FormulaRec.h"

#include "tessora/core/tests/DbTestFolder.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs the custom formula list, import and export against a Custom.mdb made new for each fixture
// test and held open until its end. Add stores small formulas and hands back their keys, and Ids
// turns a set of filters into the keys listed, in list order. The import test puts its waiting
// files in the database's own folder, and the export tests write to other folders under work. The
// ordering test needs no database and stands outside the fixture.
class CustomFormulasTest : public DbTestFolder {
protected:
    void SetUp() override
    {
        DbTestFolder::SetUp();
        folder = work + "DATABASE/CUSTOM/";
        // The folder has to exist before the database file can be made in it.
        fs::create_directories(folder);
        ASSERT_TRUE(CCustomDbRecordset::CreateDatabase(folder + "Custom.mdb"));
        db.m_strPath = folder + "Custom.mdb";
        db.m_strErrorLog = work + "dbExErrors.log";
        ASSERT_TRUE(db.Open());
    }
    void TearDown() override
    {
        // The database is closed before the base class takes down what it set up, the reverse of
        // the order in SetUp.
        db.Close();
        DbTestFolder::TearDown();
    }
    // Stores a formula as a new row (key 0) and returns the key it was given. A failure is
    // reported with EXPECT_NE because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    long Add(const char* product, const char* code, const char* tin, const char* customer, const char* date)
    {
        CFormulaRec f;
        f.m_nVersion = 2;
        f.m_strProduct = product;
        SetRecText(f.m_Color.Code, code);
        SetRecText(f.m_Color.Dye[0], "BK");
        f.m_Color.Quantity[0] = 10;
        f.m_strPack = tin;
        f.m_strCustomer = customer;
        f.m_strDate = date;
        long id = f.WriteToDb(&db, -1, 0, nullptr);
        EXPECT_NE(id, 0);
        return id;
    }
    // The five filters are, by place, product, code, tin, customer and date. The keys keep the
    // order of the list, so a test can check sorting and filtering at once.
    std::vector<long> Ids(const std::array<std::string, 5>& filters)
    {
        std::vector<long> ids;
        for (const auto& r : custom::ListFormulas(db, filters))
            ids.push_back(r.id);
        return ids;
    }
    std::string folder;
    CDaoDatabaseEx db;
};

} // namespace

TEST(CustomFormulaOrder, TinsAndDates)
{
    EXPECT_LT(custom::CompareNumberText("0.75", "2,5"), 0);
    // Compared as numbers: as text, "10" would come before "2.5".
    EXPECT_LT(custom::CompareNumberText("2.5", "10"), 0);
    // A difference of 0.0001 counts as equal.
    EXPECT_EQ(custom::CompareNumberText("1.0001", "1"), 0);
    // The month decides before the day: 12 February precedes 7 March although 12 is greater than
    // 7.
    EXPECT_LT(custom::CompareDayMonthYear("12/2/2001", "7/3/2001"), 0);
    EXPECT_GT(custom::CompareDayMonthYear("1/1/2002", "31/12/2001"), 0);
    EXPECT_LT(custom::CompareDayMonthYear("1/1", "1/1/2001"), 0);
    // A fixed time for dates that cannot be read. Such a date takes this value, so it can be
    // checked exactly.
    std::time_t now = 12345;
    EXPECT_LT(custom::DateValue("12/2/2001", now), custom::DateValue("7-3-2001", now));
    EXPECT_EQ(custom::DateValue("12/2", now), now);
    EXPECT_EQ(custom::DateValue("", now), now);
    // The date's parts as the token splitter gives them: a trailing
    // separator adds no part, a leading one an empty first part.
    const auto midnight = [](int d, int m, int y) {
        std::tm tm{};
        tm.tm_mday = d, tm.tm_mon = m - 1, tm.tm_year = y - 1900, tm.tm_isdst = -1;
        return std::mktime(&tm);
    };
    struct DateCase {
        const char* text;
        std::time_t value;
    };
    // A date needs exactly three parts. One trailing slash still leaves three, but two slashes or
    // a further x make four, and a leading slash puts an empty part first: those give now. Blanks
    // around the parts are dropped, and a backslash parts them too.
    for (const DateCase& c :
         {DateCase{"12/2/2001/", midnight(12, 2, 2001)}, DateCase{" 12 - 2 \\ 2001", midnight(12, 2, 2001)},
          DateCase{"12/2/2001//", now}, DateCase{"/12/2/2001", now}, DateCase{"12/2/2001/x", now}})
        EXPECT_EQ(custom::DateValue(c.text, now), c.value) << c.text;
    EXPECT_EQ(custom::CompareDayMonthYear("12/2/2001/", "12/2/2001"), 0);
    CManListRow a, b;
    a.id = 1;
    b.id = 2;
    a.date = "12/2/2001";
    a.dateValue = custom::DateValue(a.date, now);
    b.dateValue = custom::DateValue("7/3/2001", now);
    EXPECT_LT(a.Compare(b, 4), 0);
    EXPECT_LT(a.Compare(b, 0), 0); // equal products: by id
    a.product = "b";
    b.product = "B";
    // 'b' is 98 and 'B' is 66, so the lower-case product comes later even though its id is
    // smaller.
    EXPECT_GT(a.Compare(b, 0), 0); // byte by byte
}

TEST_F(CustomFormulasTest, FiltersListNewestFirst)
{
    long a = Add("Facade", "RAL 1015", "10", "Rossi", "12/2/2001");
    long b = Add("Facade", "RAL \"9010\"", "0.75", "Bianchi", "7/3/2001");
    long c = Add("Enamel", "RAL 1015", "2,5", "Rossi", "1/1/2000");
    // A filter of one blank leaves nothing out. Newest means last stored, not latest date: c comes
    // first although its date, in 2000, is the oldest.
    EXPECT_EQ(Ids({" ", "", "", "", ""}), (std::vector<long>{c, b, a}));
    EXPECT_EQ(Ids({"Facade", "", "", "", ""}), (std::vector<long>{b, a}));
    EXPECT_EQ(Ids({"", "RAL \"9010\"", "", "", ""}), (std::vector<long>{b}));
    // Filters apply together and lose their outer blanks: code and customer alone would give both
    // a and c, and the date leaves c.
    EXPECT_EQ(Ids({"", "RAL 1015", "", " Rossi ", "1/1/2000"}), (std::vector<long>{c}));
    // Quotes in a filter are part of the text looked for, so this matches no code instead of every
    // row.
    EXPECT_EQ(Ids({"", "x' OR '1'='1", "", "", ""}), (std::vector<long>{}));
    // Tins are sorted by number, with comma and point alike; the dates below go by year, month and
    // day.
    EXPECT_EQ(custom::DistinctValues(db, 2), (std::vector<std::string>{"0.75", "2,5", "10"}));
    EXPECT_EQ(custom::DistinctValues(db, 4), (std::vector<std::string>{"1/1/2000", "12/2/2001", "7/3/2001"}));
    EXPECT_EQ(custom::DistinctValues(db, 0), (std::vector<std::string>{"Enamel", "Facade"}));
}

TEST_F(CustomFormulasTest, ImportStoresGoodFilesAndKeepsTheRest)
{
    Write("DATABASE/CUSTOM/GOOD.TXT", "[Tessora]\r\nVersione=2\r\nCodice=C1\r\nProdDesc=Imported\r\n[Formula]\r\nBK=5\r\n");
    Write("DATABASE/CUSTOM/OLD.txt", "[Tessora]\r\nVersione=3\r\nCodice=C2\r\n");
    Write("DATABASE/CUSTOM/custom.dat", "x");
    Write("DATABASE/CUSTOM/NOTE.DOC", "x");
    int steps = 0;
    // The progress call comes once for each text file, the refused one included: two files, two
    // steps, one stored.
    auto r = custom::ImportTextFiles(app, db, -1, folder, [&](int, int) { ++steps; });
    EXPECT_TRUE(r.versionOk);
    EXPECT_EQ(r.files, 2);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(Exists("DATABASE/CUSTOM/GOOD.TXT"));
    EXPECT_TRUE(Exists("DATABASE/CUSTOM/OLD.txt"));
    // custom.dat is removed although it is not counted as a file; the .DOC is neither counted nor
    // touched.
    EXPECT_FALSE(Exists("DATABASE/CUSTOM/custom.dat"));
    EXPECT_TRUE(Exists("DATABASE/CUSTOM/NOTE.DOC"));
    auto rows = custom::ListFormulas(db, {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].code, "C1");
    EXPECT_EQ(db.QueryValue("SELECT OriginalFile FROM Formula").m_s, "GOOD.TXT");

    // With a database version it does not accept, the import leaves even a good file waiting.
    db.Execute("UPDATE Main SET Version=7");
    Write("DATABASE/CUSTOM/GOOD.TXT", "[Tessora]\r\nVersione=2\r\nCodice=C1\r\n");
    r = custom::ImportTextFiles(app, db, -1, folder);
    EXPECT_FALSE(r.versionOk);
    EXPECT_TRUE(Exists("DATABASE/CUSTOM/GOOD.TXT"));
}

TEST_F(CustomFormulasTest, ExportWritesUniqueNamesAndTheMarker)
{
    long a = Add("Facade", "RAL 1015", "10", "Rossi", "12/2/2001");
    // Same product and code as a, so both want one file name and the second gets "(2)".
    long b = Add("Facade", "RAL 1015", "10", "Rossi", "12/2/2001");
    // The > is dropped from the file name and a formula without a code gets 0, which gives Top_0.
    long c = Add(">Top", "", "1", "", "");
    // Old content two folders deep, to show that the export empties its target all the way down.
    fs::create_directories(work + "OUT/old/sub");
    Write("OUT/old/sub/x", "x");
    auto r = custom::ExportFormulas(app, db, -1, {a, b, c}, work + "OUT");
    ASSERT_TRUE(r.ok) << r.failed;
    EXPECT_EQ(r.written, 3);
    EXPECT_FALSE(Exists("OUT/old"));
    EXPECT_TRUE(Exists("OUT/TESSORA.1"));
    EXPECT_TRUE(Exists("OUT/CUSTOM/Facade_RAL_1015.TXT"));
    EXPECT_TRUE(Exists("OUT/CUSTOM/Facade_RAL_1015(2).TXT"));
    EXPECT_TRUE(Exists("OUT/CUSTOM/Top_0.TXT"));
    CFormulaRec back;
    ASSERT_TRUE(back.ReadCustomFile(work + "OUT/CUSTOM/Facade_RAL_1015(2).TXT"));
    EXPECT_EQ(RecText(back.m_Color.Code), "RAL 1015");
    EXPECT_EQ(back.m_Color.Quantity[0], 10u);
}

TEST_F(CustomFormulasTest, ExportNeverEmptiesAFolderThatMatters)
{
    app.m_strBinDir = work + "BIN/";
    app.m_strDatabaseDir = work + "DATABASE/";
    fs::create_directories(work + "elsewhere");
    // The link leads to an ordinary folder, so it is refused for being a link and not for where it
    // points.
    fs::create_directory_symlink(work + "elsewhere", work + "link");
    for (std::string f : {std::string("/"), work, work + "BIN", work + "DATABASE/", std::string(std::getenv("HOME")),
                          work + "link", std::string("")}) {
        EXPECT_FALSE(custom::IsSafeExportFolder(app, f)) << f;
    }
    EXPECT_TRUE(custom::IsSafeExportFolder(app, work + "OUT"));
    auto r = custom::ExportFormulas(app, db, -1, {}, work + "BIN");
    EXPECT_FALSE(r.ok);
    // The refusal has to come before the emptying, or BIN would be gone by now.
    EXPECT_TRUE(Exists("BIN"));
}
