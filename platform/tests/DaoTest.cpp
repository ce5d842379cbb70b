// The database layer over SQLite: schema as declared, typed values by field
// name, dynaset editing, transactions and damaged files.
#include "platform/dao.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>

using namespace dao;

namespace {

std::vector<CDaoTableDefInfo> Schema()
{
    return {{"Prices",
             {{"Id", FieldType::Long, 0, true, "", true},
              {"Code", FieldType::Text, 8, false, "", true},
              {"Size", FieldType::Long, 0, false, "0", true},
              {"Small", FieldType::Short, 0, false, "0", true},
              {"Price", FieldType::Double, 0, false, "0", true},
              {"When", FieldType::Date, 0, false, "Now()", true},
              {"Note", FieldType::Memo, 0, false, "", true}}}};
}

class DaoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.Path() + "Prices.mdb";
        CDaoDatabase::Create(path, Schema());
        db.Open(path);
    }
    plat::test::TempDir dir;
    std::string path;
    CDaoDatabase db;
};

} // namespace

TEST_F(DaoTest, SchemaReadsBackWithTypesSizesAndDefaults)
{
    CDaoTableDefInfo t = db.GetTableDefInfo("Prices");
    ASSERT_EQ(t.m_Fields.size(), 7u);
    EXPECT_TRUE(t.m_Fields[0].m_bCounter);
    EXPECT_EQ(t.m_Fields[1].m_nType, FieldType::Text);
    EXPECT_EQ(t.m_Fields[1].m_lSize, 8);
    EXPECT_EQ(t.m_Fields[3].m_nType, FieldType::Short);
    EXPECT_EQ(t.m_Fields[5].m_nType, FieldType::Date);
    EXPECT_EQ(t.m_Fields[6].m_nType, FieldType::Memo);
    EXPECT_THROW(CDaoDatabase::Create(path, Schema()), CDaoException); // never over an existing file
}

// A table set opened to add a row reads no row of the table: adding costs
// the same into a large table as into an empty one. Walked afterwards, the
// set is what it was: the rows it was opened on, then those it added.
TEST_F(DaoTest, AddingThroughATableSetReadsNoRowOfTheTable)
{
    db.BeginTrans();
    for (int i = 0; i < 3000; ++i)
        db.Execute("INSERT INTO Prices (Code, Size) VALUES ('OLD', ?)", {COleVariant::FromLong(i)});
    db.CommitTrans();
    long rowsRead = 0;
    sqlite3_trace_v2(
        db.Handle(), SQLITE_TRACE_ROW,
        [](unsigned, void* count, void*, void*) {
            ++*static_cast<long*>(count);
            return 0;
        },
        &rowsRead);
    CDaoRecordset rs(&db);
    rs.Open(dbOpenTable, "Prices");
    for (int i = 0; i < 2; ++i) {
        rs.AddNew();
        rs.SetFieldValue("Code", COleVariant::FromText("NEW"));
        rs.Update();
    }
    EXPECT_LT(rowsRead, 100); // the table's description, not its 3,000 rows
    sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr);

    EXPECT_EQ(rs.GetRecordCount(), 3002);
    EXPECT_EQ(rs.GetFieldValue("Size").m_l, 0);
    rs.MoveLast();
    EXPECT_EQ(rs.GetFieldValue("Code").m_s, "NEW");
    rs.MovePrev();
    EXPECT_EQ(rs.GetFieldValue("Code").m_s, "NEW");
    rs.MovePrev();
    EXPECT_EQ(rs.GetFieldValue("Size").m_l, 2999);
    rs.Close();

    // A filtered set added to: the new row joins its end even when the
    // filter would not have it; an empty set stays at its end.
    rs.m_strFilter = "Code=?";
    rs.m_FilterParams = {COleVariant::FromText("NONE")};
    rs.Open(dbOpenDynaset, "Prices");
    rs.AddNew();
    rs.SetFieldValue("Code", COleVariant::FromText("OTHER"));
    rs.Update();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetRecordCount(), 1);
    rs.MoveFirst();
    EXPECT_EQ(rs.GetFieldValue("Code").m_s, "OTHER");
    rs.Close();
    // A filter the table cannot take still fails at the opening.
    rs.m_strFilter = "NoSuchColumn=?";
    EXPECT_THROW(rs.Open(dbOpenDynaset, "Prices"), CDaoException);
}

TEST_F(DaoTest, AddEditDeleteByFieldNameWithDefaultsAndNulls)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenTable, "[Prices]");
    EXPECT_TRUE(rs.IsEOF());
    rs.AddNew();
    rs.SetFieldValue("Code", COleVariant::FromText("A'; DROP TABLE Prices; --"));
    rs.Update();
    long first = rs.GetLastInsertedId();
    rs.AddNew();
    rs.SetFieldValue("code", COleVariant::FromText("B"));
    rs.SetFieldValue("Price", COleVariant::FromDouble(2.5));
    rs.Update();
    EXPECT_EQ(rs.GetLastInsertedId(), first + 1);
    rs.Close();

    rs.m_strFilter = "Code=?";
    rs.m_FilterParams = {COleVariant::FromText("A'; DROP TABLE Prices; --")};
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldValue("Size").m_type, COleVariant::Long); // default 0
    EXPECT_EQ(rs.GetFieldValue("Small").m_type, COleVariant::Short);
    EXPECT_EQ(rs.GetFieldValue("Note").m_type, COleVariant::Null);
    COleVariant when = rs.GetFieldValue("When");
    ASSERT_EQ(when.m_type, COleVariant::Date); // default Now()
    EXPECT_GT(when.m_date.year, 2000);
    rs.Edit();
    rs.SetFieldValue("Size", COleVariant::FromLong(5000));
    rs.Update();
    EXPECT_EQ(rs.GetFieldValue("Size").m_l, 5000);
    rs.Delete();
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
    EXPECT_THROW(rs.GetFieldValue("Size"), CDaoException);

    rs.m_strFilter.clear();
    rs.m_FilterParams.clear();
    rs.Open();
    EXPECT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldValue("Price").m_d, 2.5);
    EXPECT_THROW(rs.GetFieldValue("NoSuchField"), CDaoException);
    EXPECT_TRUE(rs.FindFirst("Code", COleVariant::FromText("B")));
    EXPECT_FALSE(rs.FindFirst("Code", COleVariant::FromText("Z")));
}

TEST_F(DaoTest, TransactionsRollBackAndNest)
{
    db.BeginTrans();
    db.Execute("INSERT INTO Prices (Code) VALUES (?)", {COleVariant::FromText("X")});
    db.BeginTrans();
    db.Execute("INSERT INTO Prices (Code) VALUES (?)", {COleVariant::FromText("Y")});
    db.Rollback();
    db.CommitTrans();
    EXPECT_EQ(db.QueryValue("SELECT count(*) FROM Prices").m_l, 1);
    db.BeginTrans();
    db.Execute("DELETE FROM Prices");
    db.Rollback();
    EXPECT_EQ(db.QueryValue("SELECT count(*) FROM Prices").m_l, 1);
    EXPECT_THROW(db.CommitTrans(), CDaoException);
}

TEST_F(DaoTest, ForeignValuesArriveAsWhatTheyAre)
{
    // A text in a long column (a damaged or foreign file) is not a long.
    db.Execute("INSERT INTO Prices (Code, Size) VALUES (?, ?)",
               {COleVariant::FromText("C"), COleVariant::FromText("abc")});
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, "SELECT Size FROM Prices WHERE Code=?");
    EXPECT_EQ(rs.GetRecordCount(), 0); // no parameter bound: NULL matches nothing
    rs.Close();
    rs.m_FilterParams = {COleVariant::FromText("C")};
    rs.Open(dbOpenSnapshot, "SELECT Size FROM Prices WHERE Code=?");
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldValue("Size").m_type, COleVariant::Text);
    EXPECT_FALSE(rs.CanUpdate());
    EXPECT_THROW(rs.AddNew(), CDaoException);
}

// A held statement outlives what empties the statement cache: a schema
// change and more statements than the cache keeps. Texts bind with their
// length; an empty one is a text, not a NULL.
TEST_F(DaoTest, HeldStatementStaysValidWhileTheCacheTurnsOver)
{
    CDaoStatement insert(db, "INSERT INTO Prices (Code, Size) VALUES (?, ?)", true);
    insert.Bind(1, std::string_view("AB;cut", 2));
    insert.Bind(2, 1L);
    insert.Step();
    insert.Reset();
    db.Execute("CREATE TABLE Other (x LONG)");
    for (int i = 0; i < 100; ++i)
        db.QueryValue("SELECT count(*) FROM Prices WHERE Size > " + std::to_string(i));
    insert.Bind(1, std::string_view());
    insert.Bind(2, 2L);
    insert.Step();
    insert.Reset();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, "SELECT Code, Size FROM Prices ORDER BY Size");
    ASSERT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.GetFieldValue("Code").m_s, "AB");
    rs.MoveNext();
    EXPECT_EQ(rs.GetFieldValue("Code").m_type, COleVariant::Text);
    EXPECT_EQ(rs.GetFieldValue("Code").m_s, "");
    EXPECT_EQ(rs.GetFieldValue("Size").m_l, 2);
}

TEST(DaoFiles, MissingDamagedAndCompacted)
{
    plat::test::TempDir dir;
    CDaoDatabase db;
    EXPECT_THROW(db.Open(dir.Path() + "missing.mdb"), CDaoException);
    EXPECT_FALSE(std::ifstream(dir.Path() + "missing.mdb").good()); // never created by Open
    std::ofstream(dir.Path() + "bad.mdb") << "Standard Jet DB, not SQLite at all, some bytes of junk";
    EXPECT_THROW(db.Open(dir.Path() + "bad.mdb"), CDaoException);
    EXPECT_FALSE(db.IsOpen());

    std::string good = dir.Path() + "good.mdb";
    CDaoDatabase::Create(good, Schema());
    db.Open(good);
    db.Execute("INSERT INTO Prices (Code) VALUES (?)", {COleVariant::FromText("K")});
    db.Close();
    CDaoDatabase::CompactDatabase(good, dir.Path() + "copy.mdb");
    db.Open(dir.Path() + "copy.mdb", false, true);
    EXPECT_FALSE(db.CanUpdate());
    EXPECT_EQ(db.QueryValue("SELECT Code FROM Prices").m_s, "K");
    EXPECT_THROW(db.Execute("DELETE FROM Prices"), CDaoException);
}
