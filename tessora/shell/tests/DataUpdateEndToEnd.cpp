// The shop's data through the data update as an operator and a supplier
// meet it: Tessora-e2e on a demo copy, restarted with damaged, cut-short or
// old-program files in place, and given a package of custom formulas; the
// rows and files are checked after each run.
#include "e2e/harness/DemoTest.h"

#include "tessora/core/Measure.h"

#include "platform/dao.h"
#include "platform/testing/JetFixture.h"

#include <QDir>
#include <QFile>

#include <filesystem>

namespace {

class DataUpdateEndToEnd : public e2e::DemoTest {
protected:
    void SetUp() override
    {
        e2e::DemoTest::SetUp();
        // No technician here to run the administration kit the demo offers
        // while it has no machines file.
        QFile cfg(work + "/TESSORA.CFG");
        ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
        QByteArray text = cfg.readAll();
        cfg.close();
        text.replace("TESSADMIN_Inst=TessAdmin\\TessAdmin.exe /INST", "TESSADMIN_Inst=");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write(text);
    }
    // Starts the program again; the trace (appended to) from `from` on.
    void Run(int from)
    {
        ASSERT_TRUE(e2e::StartProgram(program, env));
        ASSERT_TRUE(WaitTrace("DATABASES ", 60000, from)) << Trace().mid(from).toStdString();
    }
    // Ends the run started at `from` once its start-up is through (nothing
    // is written then).
    void Stop(int from)
    {
        ASSERT_TRUE(WaitTrace("MACHINES startup done", 60000, from));
        program.kill();
        program.waitForFinished(10000);
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // One value of a query on a database of the run, read beside it.
    dao::COleVariant Query(const QString& db, const std::string& sql)
    {
        dao::CDaoDatabase d;
        d.Open((work + "/" + db).toStdString(), false, true);
        return d.QueryValue(sql);
    }
    long Count(const QString& db, const std::string& table) { return Query(db, "SELECT count(*) FROM " + table).m_l; }
    int Said(const QString& text, int from = 0) const { return int(Trace().mid(from).count("MESSAGE " + text)); }
};

} // namespace

// A price list cut short and a measurement database that is an empty file:
// the prices stay and the list is kept; the empty file is kept aside and a
// new database made, said once; a measurement wider than 400-700 nm keeps
// that part.
TEST_F(DataUpdateEndToEnd, ACutPriceListAndAnEmptyDatabaseLoseNothing)
{
    Start();
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok"));
    const long prices = Count("DATABASE/Prices.mdb", "Prices");
    ASSERT_GT(prices, 60);
    QByteArray list =
        Read(QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/DATABASE/PRICES.DAT");
    ASSERT_GT(list.size(), 300);
    ASSERT_NO_FATAL_FAILURE(Stop(0));
    Write(work + "/DATABASE/PRICES.DAT", list.left(300));
    Write(work + "/DATABASE/CUSTOM/Measure.mdb", "");
    Write(work + "/MEASURE.DAT", "1\t0\t\tWide\t0\t0\t0\t380\t730\t10\t"
                                 "50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;"
                                 "50;50;50;50;50;50;50;50;50\r\n");
    int m = Mark();
    ASSERT_NO_FATAL_FAILURE(Run(m));
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok", 0, m));
    EXPECT_EQ(Said("The price list ", m), 1);
    EXPECT_EQ(Count("DATABASE/Prices.mdb", "Prices"), prices);
    EXPECT_EQ(Read(work + "/DATABASE/PRICES.DAT"), list.left(300));
    EXPECT_EQ(Said("The file ", m), 1);
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/CUSTOM/Measure.mdb.unusable"));
    EXPECT_EQ(Query("DATABASE/CUSTOM/Measure.mdb", "SELECT nmFrom FROM Measures WHERE \"Desc\"='Wide'").m_l, 400);
    EXPECT_FALSE(QFile::exists(work + "/MEASURE.DAT"));

    // The next start finds a good measurement database: nothing more said.
    ASSERT_NO_FATAL_FAILURE(Stop(m));
    QFile::remove(work + "/DATABASE/PRICES.DAT");
    m = Mark();
    ASSERT_NO_FATAL_FAILURE(Run(m));
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok", 0, m));
    EXPECT_EQ(Said("The file ", m), 0);
    EXPECT_EQ(Said("The price list ", m), 0);
}

// A shop moving from the old program puts its Jet Prices.mdb where ours
// goes: its rows come in, the file is kept aside, and the old file's name is
// never shown as damaged.
TEST_F(DataUpdateEndToEnd, AnOldProgramsPriceDatabaseIsBroughtIn)
{
    Start();
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok"));
    ASSERT_NO_FATAL_FAILURE(Stop(0));
    QFile::remove(work + "/DATABASE/Prices.mdb");
    ASSERT_TRUE(plat::test::MakeJetFile(
        (work + "/DATABASE/Prices.mdb").toStdString(),
        R"({"tables":[{"name":"Main","columns":[["Version","long"],["Desc1","text",64]],"rows":[[1,"Shop list"]]},
            {"name":"Prices","columns":[["Code","text",64],["Base","text",64],["Size","long"],["Group","long"],
             ["Price1","double"]],"rows":[["INTMATT","P",1000,1,7.75],["OLDONE","X",500,1,2.5]]}]})"));
    int m = Mark();
    ASSERT_NO_FATAL_FAILURE(Run(m));
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok", 0, m));
    EXPECT_EQ(Said("The database ", m), 1);
    EXPECT_EQ(Trace().mid(m).count("cannot be opened"), 0);
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/Prices.mdb.old"));
    EXPECT_EQ(Query("DATABASE/Prices.mdb", "SELECT Price1 FROM Prices WHERE Code='OLDONE'").m_d, 2.5);
    EXPECT_EQ(Query("DATABASE/Prices.mdb", "SELECT Desc1 FROM Main").m_s, "Shop list");
}

// A package of custom formulas from the manual page carries a Measure.mdb
// and the old program's Custom.mdb: their rows are added to the shop's, the
// shop's measurements all stay.
TEST_F(DataUpdateEndToEnd, APackagesDatabasesAreAddedNeverCopiedOver)
{
    Start();
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok"));
    ASSERT_TRUE(WaitTrace("MACHINES startup done", 60000));
    const long measures = Count("DATABASE/CUSTOM/Measure.mdb", "Measures");
    ASSERT_GT(measures, 1);

    const QString pkg = root + "/pkg";
    QDir().mkpath(pkg + "/CUSTOM");
    Write(pkg + "/TESSORA.1", "");
    {
        dao::CDaoDatabase::Create((pkg + "/CUSTOM/Measure.mdb").toStdString(), MeasureTables());
        dao::CDaoDatabase theirs;
        theirs.Open((pkg + "/CUSTOM/Measure.mdb").toStdString());
        theirs.Execute("INSERT INTO Measures (Type, \"Desc\", LabL) VALUES (0, 'From the supplier', 55)");
    }
    ASSERT_TRUE(plat::test::MakeJetFile(
        (pkg + "/CUSTOM/Custom.mdb").toStdString(),
        R"({"tables":[{"name":"Formula","columns":[["IDFormula","long"],["ProdCode","text",255],["Customer","text",255]],
             "rows":[[12,"INTMATT","Mrs Rossi"]]},
            {"name":"Color","columns":[["IDColor","long"],["IDFormula","long"],["Code","text",255]],
             "rows":[[5,12,"OLD1"]]}]})"));

    int m = Mark();
    EXPECT_EQ(Ask("clickhref 2000 EVENT:CMD.2034"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CManChild"));
    ASSERT_TRUE(WaitTrace("LOADED -1 ", 0, m));
    EXPECT_EQ(Ask("folder " + pkg), "OK");
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.2605"), "OK");
    ASSERT_TRUE(WaitTrace("MESSAGE Operation completed.", 0, m));
    EXPECT_EQ(Count("DATABASE/CUSTOM/Measure.mdb", "Measures"), measures + 1);
    EXPECT_EQ(Query("DATABASE/CUSTOM/Measure.mdb", "SELECT LabL FROM Measures WHERE \"Desc\"='From the supplier'").m_d,
              55.0);
    EXPECT_EQ(Query("DATABASE/CUSTOM/Custom.mdb",
                    "SELECT c.Code FROM Color c JOIN Formula f ON c.IDFormula=f.IDFormula WHERE f.Customer='Mrs Rossi'")
                  .m_s,
              "OLD1");
}

// A product's price and a colorant's price (size 0) each keep their own
// row; a measurement line whose last wavelength falls between steps is
// stored up to the step below it.
TEST_F(DataUpdateEndToEnd, PricesAndMeasurementsLandOnTheirOwnRows)
{
    Start();
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok"));
    ASSERT_NO_FATAL_FAILURE(Stop(0));
    Write(work + "/DATABASE/PRICES.DAT", "Retail\r\n"
                                         "INTMATT\tP\t1000\t1\t8\r\n"
                                         "\tTW\t0\t1\t50\r\n");
    Write(work + "/MEASURE.DAT", "1\t0\t\tTo 705\t0\t0\t0\t400\t705\t10\t"
                                 "50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;"
                                 "50;50;50;50\r\n");
    int m = Mark();
    ASSERT_NO_FATAL_FAILURE(Run(m));
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok", 0, m));
    EXPECT_EQ(
        Query("DATABASE/Prices.mdb", "SELECT Price1 FROM Prices WHERE Code='INTMATT' AND Base='P' AND Size=1000").m_d,
        8.0);
    EXPECT_EQ(Query("DATABASE/Prices.mdb", "SELECT Price1 FROM Prices WHERE Code='' AND Base='TW' AND Size=0").m_d,
              50.0);
    EXPECT_EQ(Query("DATABASE/CUSTOM/Measure.mdb", "SELECT nmTo FROM Measures WHERE \"Desc\"='To 705'").m_l, 700);
    EXPECT_FALSE(QFile::exists(work + "/MEASURE.DAT"));
}

// A price database held by another program at start-up: said once (which
// file, that nothing was lost, that it is tried again), the price list
// waits; the next start imports it.
TEST_F(DataUpdateEndToEnd, ALockedDatabaseIsSaidOnceAndTriedAgain)
{
    Start();
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok"));
    ASSERT_NO_FATAL_FAILURE(Stop(0));
    Write(work + "/DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6.75\r\n");
    int m = Mark();
    {
        dao::CDaoDatabase other;
        other.Open((work + "/DATABASE/Prices.mdb").toStdString());
        other.Execute("BEGIN EXCLUSIVE");
        ASSERT_NO_FATAL_FAILURE(Run(m));
        other.Execute("ROLLBACK");
    }
    EXPECT_EQ(Trace().mid(m).count("tried again at the next update"), 1);
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/PRICES.DAT"));
    ASSERT_NO_FATAL_FAILURE(Stop(m));
    m = Mark();
    ASSERT_NO_FATAL_FAILURE(Run(m));
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok", 0, m));
    EXPECT_EQ(Said("The database ", m), 0);
    EXPECT_FALSE(QFile::exists(work + "/DATABASE/PRICES.DAT"));
    EXPECT_EQ(Query("DATABASE/Prices.mdb", "SELECT Price1 FROM Prices WHERE Code='INTMATT' AND Size=1000").m_d, 6.75);
}
