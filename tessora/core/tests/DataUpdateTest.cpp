// The data update on real files: Prices.mdb and Measure.mdb created and
// seeded, PRICES.DAT, MEASURE.DAT and SAMPLE.DAT imported without losing
// anything when they fail, damaged databases left alone.
#include "tessora/core/DaoDatabaseEx.h"

#include "platform/prompt.h"

#include "tessora/core/tests/DbTestFolder.h"

namespace fs = std::filesystem;

namespace {

class DataUpdateTest : public DbTestFolder {
protected:
    void SetUp() override
    {
        DbTestFolder::SetUp();
        if (!CopyDemo())
            GTEST_SKIP() << "TESSORA_SOURCE_DIR not set";
    }
    long Prices(const std::string& where = "1=1")
    {
        return app.m_pPriceDb->QueryValue("SELECT count(*) FROM Prices WHERE " + where).m_l;
    }
    double Price(const char* code, const char* base, int size, int list)
    {
        return app.m_pPriceDb
            ->QueryValue("SELECT Price" + std::to_string(list) + " FROM Prices WHERE Code=? AND Base=? AND Size=?",
                         {dao::COleVariant::FromText(code), dao::COleVariant::FromText(base),
                          dao::COleVariant::FromLong(size)})
            .m_d;
    }
    plat::ScriptedPrompts prompts;
};

} // namespace

TEST_F(DataUpdateTest, FirstStartCreatesAndSeedsEveryGroupWithColorants)
{
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_TRUE(Exists("DATABASE/Prices.mdb"));
    ASSERT_TRUE(Exists("DATABASE/CUSTOM/Measure.mdb"));
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Version FROM Main").m_l, 1);
    // Each colour group of the demo has its colorants (group 0 has none):
    // they are seeded with the products of their group by base and size.
    EXPECT_EQ(Prices("Code='' AND Size=0 AND \"Group\"=1"), 16);
    EXPECT_EQ(Prices("Code='' AND Size=0 AND \"Group\"=2"), 16);
    EXPECT_EQ(Prices("Code='INTMATT'"), 4 * 5);
    EXPECT_EQ(Prices("Code='EXTACRYL'"), 3 * 4);
    EXPECT_EQ(Prices("Code='ENAMEL'"), 2 * 3);
    EXPECT_EQ(Prices("Price1<>0"), 0);
    EXPECT_EQ(app.m_pMeasureDb->QueryValue("SELECT Version FROM Main").m_l, 1);
    EXPECT_TRUE(prompts.Asked().empty());

    // A second update uses the databases as they are.
    app.m_pPriceDb->Execute("DELETE FROM Prices WHERE Code='INTMATT'");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices("Code='INTMATT'"), 0);
}

TEST_F(DataUpdateTest, PricesDatReplacesThePriceTables)
{
    Write("DATABASE/PRICES.DAT", "Retail\tTrade\r\n"
                                 "INTMATT\tP\t1000\t1\t6,50\t5.5\r\n"
                                 "EXTACRYL\tD\t4000\t1\r\n"        // four fields: all prices 0
                                 "INTMATT\tP\t1000\t2\t99\r\n"     // wrong group
                                 "NOSUCH\tP\t1000\t1\t99\r\n"      // unknown product
                                 "\tTW\t0\t1\t40\r\n"              // colorant price
                                 "\tTW\t0\t2\t41\r\n"
                                 "\r\n");
    Write("DATABASE/PRICES.BAK", "old");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(Exists("DATABASE/PRICES.DAT"));
    EXPECT_FALSE(Exists("DATABASE/PRICES.BAK"));
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc2 FROM Main").m_s, "Trade");
    EXPECT_EQ(Prices(), 3);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 6.5);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 2), 5.5);
    EXPECT_DOUBLE_EQ(Price("EXTACRYL", "D", 4000, 12), 0);
    EXPECT_DOUBLE_EQ(Price("", "TW", 0, 1), 40);

    // Only the first line: both tables emptied, one Main row.
    Write("DATABASE/PRICES.DAT", "A\tB\tC\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices(), 0);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT count(*) FROM Main").m_l, 1);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc3 FROM Main").m_s, "C");
}

TEST_F(DataUpdateTest, EachPricesDatLineIsOneRowMatchedOnItsSize)
{
    Write("DATABASE/PRICES.DAT", "Retail\r\n"
                                 "INTMATT\tP\t1000\t1\t1\t2\r\n"
                                 "INTMATT\tP\t2500\t1\t7\t8\r\n"
                                 "INTMATT\tP\t1000\t1\t3\r\n" // again: all twelve prices replaced
                                 "INTMATT\tP\t0\t1\t9\r\n"    // size 0 is a size of its own
                                 "INTMATT\tTW\t0\t1\t1\r\n"
                                 "\tTW\t0\t1\t40\r\n"); // a blank code matches the row of any code
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices(), 4);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "TW", 0, 1), 40);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 3);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 2), 0);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 2500, 1), 7);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 2500, 2), 8);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 0, 1), 9);
    EXPECT_EQ(Prices("Product IS NULL AND System IS NULL AND \"Group\"=1"), 4);
}

TEST_F(DataUpdateTest, UnreadablePricesDatLosesNothing)
{
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(Prices(), 1);
    // A PRICES.DAT that opens but cannot be read (here a folder): the rows
    // stay and so does the "file".
    fs::create_directory(work + "DATABASE/PRICES.DAT");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices(), 1);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT count(*) FROM Main").m_l, 1);
    EXPECT_TRUE(Exists("DATABASE/PRICES.DAT"));
}

TEST_F(DataUpdateTest, MeasurementsAndSamplesImported)
{
    Write("MEASURE.DAT", "1\t0\t2026-03-01 10:20:30\tWall\t50\t1\t2\t400\t700\t10\t5;6;7\r\n"
                         "\r\n"
                         "2\t0\tnot a date\tDoor\t0\t0\t0\t400\t700\t20\t50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50\r\n");
    Write("SAMPLE.DAT", "9\t1\t01/02/2026 08:00\tSample\t60\t0\t0\t400\t700\t10\t\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    CDaoDatabaseEx& m = *app.m_pMeasureDb;
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures WHERE Type=0").m_l, 2);
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures WHERE Type=1").m_l, 1);
    EXPECT_EQ(m.QueryValue("SELECT Date FROM Measures WHERE \"Desc\"='Wall'").m_date.minute, 20);
    EXPECT_EQ(m.QueryValue("SELECT nm420 FROM Measures WHERE \"Desc\"='Wall'").m_d, 7.0);
    // L*, a*, b* all 0: computed from the flat 50 % spectre.
    double l = m.QueryValue("SELECT LabL FROM Measures WHERE \"Desc\"='Door'").m_d;
    EXPECT_GT(l, 70);
    EXPECT_LT(l, 80);
    EXPECT_FALSE(Exists("MEASURE.DAT"));
    EXPECT_FALSE(Exists("SAMPLE.DAT"));

    // A row that cannot be stored (405 nm has no column): the file stays and
    // none of its rows is half-imported.
    Write("MEASURE.DAT", "1\t0\t\tOk\t50\t1\t2\t400\t700\t10\t5\r\n"
                         "2\t0\t\tOdd grid\t50\t1\t2\t405\t505\t10\t5\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_TRUE(Exists("MEASURE.DAT"));
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures").m_l, 3);
}

TEST_F(DataUpdateTest, DamagedDatabaseIsLeftAloneAndUpdateGoesOn)
{
    Write("DATABASE/Prices.mdb", "Standard Jet DB - not something we can read");
    Write("DATABASE/PRICES.DAT", "Retail\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Read("DATABASE/Prices.mdb"), "Standard Jet DB - not something we can read");
    EXPECT_TRUE(Exists("DATABASE/PRICES.DAT"));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("Prices.mdb exists but cannot be opened"), std::string::npos);
    std::string log = Read("dbExErrors.log");
    size_t opens = 0;
    for (size_t p = 0; (p = log.find("\tCDaoDatabaseEx::Open\tOpen\t", p)) != std::string::npos; ++p)
        opens += log.substr(p, log.find('\n', p) - p).find("Prices.mdb") != std::string::npos ? 1 : 0;
    EXPECT_EQ(opens, 3u); // tried three times
    EXPECT_TRUE(Exists("DATABASE/CUSTOM/Measure.mdb")); // the next database still made
}

TEST_F(DataUpdateTest, NoColorantsAnswersFalseBeforeAnyDatabase)
{
    Write("DATABASE/En/COLBASE.DAT", "COD\tDESCR\tL\tA\tB\tFLAGS\tDENS\tGRUPPO\tTESTO\r\n");
    EXPECT_FALSE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(Exists("DATABASE/Prices.mdb"));
}

TEST_F(DataUpdateTest, ColourTablesBuiltAndLoggedProblemsShown)
{
    Write("UPDATE/COLORS/SEASON.TXT", "VERSION=1\r\nDATA=CIELAB1976\r\nSTART\r\nS1\tOne\t5000\t100\t-200\r\nEND\r\n");
    Write("UPDATE/IMPORT/BROKEN.TXT", "no heading and no list\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_TRUE(Exists("BIN/COLORS/SEASON.BIN"));
    EXPECT_FALSE(Exists("BIN/IMPORT/BROKEN.BIN"));
    EXPECT_NE(Read("MAKEDB.LOG").find("not valid (VERSION or DATA)"), std::string::npos);
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_EQ(prompts.Asked().back().dialog, "CErrorsDlg");
}

TEST_F(DataUpdateTest, CompactDatabaseKeepsTheFileWhenCompactionFails)
{
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    app.CloseDatabases();
    std::string path = work + "DATABASE/Prices.mdb";
    EXPECT_TRUE(app.CompactDatabase(path));
    EXPECT_TRUE(Exists("DATABASE/Prices.mdb.bak"));
    Write("DATABASE/Broken.mdb", "junk that is no database at all");
    EXPECT_FALSE(app.CompactDatabase(work + "DATABASE/Broken.mdb"));
    EXPECT_EQ(Read("DATABASE/Broken.mdb"), "junk that is no database at all");
    EXPECT_NE(Read("dbErrors.log").find("CTessoraApp::CompactDatabase"), std::string::npos);
}

TEST_F(DataUpdateTest, ExportSwitchesOnTheCommandLine)
{
    // Table export of one product, to the database folder.
    app.m_args = {"Tessora", "/EXPORT", "/PROD:EXTACRYL"};
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_TRUE(Exists("DATABASE/EXTACRYL.TXT"));
    EXPECT_FALSE(Exists("DATABASE/INTMATT.TXT"));

    // Custom formula files of that product, one per colour; an unknown type
    // exports nothing.
    app.CloseDatabases();
    app.m_args = {"Tessora", "/EXPORT", "/TYPE:1", "/PROD:EXTACRYL"};
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(work + "DATABASE/CUSTOM"))
        if (e.path().extension() == ".TXT") {
            EXPECT_EQ(e.path().filename().string().rfind("EXTACRYL_", 0), 0u) << e.path();
            ++files;
        }
    EXPECT_GT(files, 0u);

    app.CloseDatabases();
    app.m_args = {"Tessora", "/EXPORT", "/TYPE:7"};
    fs::remove(work + "DATABASE/EXTACRYL.TXT");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(Exists("DATABASE/EXTACRYL.TXT"));
}
