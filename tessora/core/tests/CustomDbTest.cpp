// The custom-formula database on real SQLite files: a formula written whole
// in one transaction, read back, edited, deleted; the version check.
#include "tessora/core/CustomDbDyes.h"
#include "tessora/core/CustomDbFormula.h"
#include "tessora/core/CustomDbMain.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/FormulaRec.h"

#include "tessora/core/tests/DbTestFolder.h"

using dao::COleVariant;

namespace {

class CustomDbTest : public DbTestFolder {
protected:
    void SetUp() override
    {
        DbTestFolder::SetUp();
        path = work + "Custom.mdb";
        ASSERT_TRUE(CCustomDbRecordset::CreateDatabase(path));
        db.m_strPath = path;
        db.m_strErrorLog = work + "dbExErrors.log";
        ASSERT_TRUE(db.Open());
    }
    long Count(const char* table)
    {
        return db.QueryValue(std::string("SELECT count(*) FROM ") + table).m_l;
    }
    static CFormulaRec Sample()
    {
        CFormulaRec f;
        f.m_nVersion = 2;
        f.m_dUnit = 2.0;
        f.m_dFraction = 48.0;
        f.m_strCustomer = "Rossi";
        f.m_strPack = "1 L";
        SetRecText(f.m_Color.Code, "1000");
        SetRecText(f.m_Color.Name, "Green beige");
        SetRecText(f.m_Color.Base, "P");
        f.m_Color.Lab[0] = 54.32;
        f.m_Color.BaseQuantity = 1000;
        SetRecText(f.m_Color.Dye[0], "AXX");
        f.m_Color.Quantity[0] = 10;
        SetRecText(f.m_Color.Dye[1], "B"); // code with quantity 0: stored
        SetRecText(f.m_Color.Dye[2], " ");  // blank code with a quantity: not stored
        f.m_Color.Quantity[2] = 7;
        return f;
    }
    std::string path;
    CDaoDatabaseEx db;
};

} // namespace

TEST_F(CustomDbTest, WriteReadEditRoundTrip)
{
    CFormulaRec f = Sample();
    long id = f.WriteToDb(&db, 0, 0, "IMPORT.TXT");
    ASSERT_GT(id, 0);
    EXPECT_EQ(Count("Formula"), 1);
    EXPECT_EQ(Count("Color"), 1);
    EXPECT_EQ(Count("Dyes"), 2);

    CFormulaRec back;
    ASSERT_TRUE(back.ReadFromDb(&db, 0, id));
    EXPECT_EQ(back.m_nVersion, 2);
    EXPECT_EQ(back.m_dFraction, 48.0);
    EXPECT_EQ(back.m_strCustomer, "Rossi");
    EXPECT_EQ(RecText(back.m_Color.Name), "Green beige");
    EXPECT_DOUBLE_EQ(back.m_Color.Lab[0], 54.32);
    EXPECT_EQ(RecText(back.m_Color.Dye[0]), "AXX");
    EXPECT_EQ(back.m_Color.Quantity[0], 10u);
    EXPECT_EQ(RecText(back.m_Color.Dye[1]), "B");
    EXPECT_EQ(RecText(back.m_Color.Dye[2]), "");
    EXPECT_EQ(back.m_Color.Quantity[2], 0u);

    // Written again under its id: the same rows, the colorants replaced.
    f.m_Color.Quantity[0] = 20;
    SetRecText(f.m_Color.Dye[1], "");
    EXPECT_EQ(f.WriteToDb(&db, 0, id, "IMPORT.TXT"), id);
    EXPECT_EQ(Count("Formula"), 1);
    EXPECT_EQ(Count("Color"), 1);
    EXPECT_EQ(Count("Dyes"), 1);
    // A second formula gets its own key even when the first is not the last row.
    long id2 = Sample().WriteToDb(&db, 0, 0, nullptr);
    EXPECT_EQ(id2, id + 1);
    ASSERT_TRUE(back.ReadFromDb(&db, 0, id));
    EXPECT_EQ(back.m_Color.Quantity[0], 20u);
    EXPECT_EQ(RecText(back.m_Color.Dye[1]), ""); // the stale slot was cleared
}

TEST_F(CustomDbTest, ReadDyesClearsEverySlotAndTakesFiveRows)
{
    COLORREC rec{};
    for (int i = 0; i < 5; ++i) {
        SetRecText(rec.Dye[i], "OLD");
        rec.Quantity[i] = 99;
    }
    db.Execute("INSERT INTO Dyes (IDColor, Dye, Quantity) VALUES (?, ?, ?)",
               {COleVariant::FromLong(7), COleVariant::FromText("N1"), COleVariant::FromLong(1)});
    CCustomDbDyes dyes(&db, 0);
    ASSERT_TRUE(dyes.ReadDyes(7, &rec));
    EXPECT_EQ(RecText(rec.Dye[0]), "N1");
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(RecText(rec.Dye[i]), "") << i;
        EXPECT_EQ(rec.Quantity[i], 0u) << i;
    }
    for (int i = 0; i < 6; ++i)
        db.Execute("INSERT INTO Dyes (IDColor, Dye, Quantity) VALUES (?, ?, ?)",
                   {COleVariant::FromLong(7), COleVariant::FromText("D" + std::to_string(i)), COleVariant::FromLong(i)});
    ASSERT_TRUE(dyes.ReadDyes(7, &rec));
    EXPECT_EQ(RecText(rec.Dye[4]), "D3");
}

TEST_F(CustomDbTest, FailedWriteLeavesNothingBehind)
{
    // A Dyes table without its Quantity column: the colorants cannot be
    // written, and neither the Formula nor the Color row may stay.
    db.Execute("DROP TABLE Dyes");
    db.Execute("CREATE TABLE Dyes (IDColor LONG, Dye TEXT(255))");
    CFormulaRec f = Sample();
    EXPECT_EQ(f.WriteToDb(&db, 0, 0, "X"), 0);
    EXPECT_EQ(Count("Formula"), 0);
    EXPECT_EQ(Count("Color"), 0);
    EXPECT_NE(Read("dbErrors.log").find("CCustomDbDyes::WriteDyes"), std::string::npos);
}

TEST_F(CustomDbTest, VersionsProductsAndDeletes)
{
    CFormulaRec f = Sample();
    long id = f.WriteToDb(&db, 0, 0, nullptr);
    // Version 3 is not read and leaves the formula as it was.
    db.Execute("UPDATE Formula SET Version=3");
    CFormulaRec untouched;
    untouched.m_strNote = "keep";
    EXPECT_FALSE(untouched.ReadFromDb(&db, 0, id));
    EXPECT_EQ(untouched.m_strNote, "keep");

    // Fraction 0 with a known product takes the product's unit system.
    db.Execute("UPDATE Formula SET Version=1, Fraction=0, ProdCode=?", {COleVariant::FromText("INT")});
    auto p = std::make_unique<CProductRec>();
    p->m_strCode = "INT";
    p->m_dUnit = 3;
    p->m_dFraction = 96;
    p->m_bWeight = TRUE;
    app.m_Products.push_back(std::move(p));
    CFormulaRec r;
    ASSERT_TRUE(r.ReadFromDb(&db, 0, id));
    EXPECT_EQ(r.m_nProduct, 0);
    EXPECT_EQ(r.m_dFraction, 96.0);
    EXPECT_TRUE(r.m_bWeight);
    // Unknown product: fraction 1, the stored unit stays.
    db.Execute("UPDATE Formula SET ProdCode='int'");
    ASSERT_TRUE(r.ReadFromDb(&db, 0, id));
    EXPECT_EQ(r.m_nProduct, -1);
    EXPECT_EQ(r.m_dFraction, 1.0);
    EXPECT_EQ(r.m_dUnit, 2.0);

    CCustomDbFormula rs(&db, 0);
    db.Execute("DELETE FROM Color");
    EXPECT_FALSE(rs.DeleteFormula(id)); // no colour row: the formula stays
    EXPECT_EQ(Count("Formula"), 1);
    long id2 = Sample().WriteToDb(&db, 0, 0, nullptr);
    EXPECT_TRUE(rs.DeleteFormula(id2));
    EXPECT_EQ(Count("Formula"), 1);
    EXPECT_EQ(Count("Dyes"), 2); // only the orphans of the first formula's colour

    CCustomDbMain main(&db, 0);
    EXPECT_TRUE(main.VerifyVersion());
    db.Execute("UPDATE Main SET Version=2");
    EXPECT_FALSE(main.VerifyVersion());
    db.Execute("DELETE FROM Main");
    EXPECT_FALSE(main.VerifyVersion());
}

TEST_F(CustomDbTest, WrapperTypedFieldsAndLog)
{
    dao::CDaoDatabase::Create(work + "T.mdb", {{"T",
                                                {{"L", dao::FieldType::Long, 0, false, "0", true},
                                                 {"S", dao::FieldType::Text, 255, false, "", true},
                                                 {"N", dao::FieldType::Double, 0, false, "", true}}}});
    CDaoDatabaseEx t;
    t.m_strPath = work + "T.mdb";
    t.m_strErrorLog = work + "ex.log";
    ASSERT_TRUE(t.Open());
    CDaoRecordsetEx rs(&t);
    rs.Open(dao::dbOpenTable, "T");
    rs.AddNew();
    EXPECT_TRUE(rs.SetFieldValue("S", std::string(300, 'x').c_str()));
    EXPECT_FALSE(rs.SetFieldValue("Missing", 1L));
    rs.Update();
    rs.Close();
    rs.Open(dao::dbOpenTable, "T");
    std::string s;
    EXPECT_TRUE(rs.GetFieldValue("S", &s));
    EXPECT_EQ(s.size(), 255u);
    long l = 5;
    EXPECT_FALSE(rs.GetFieldValue("S", &l)); // a text read as a long
    EXPECT_EQ(l, 0);
    double d = 9;
    EXPECT_TRUE(rs.GetFieldValue("N", &d)); // null: TRUE and 0
    EXPECT_EQ(d, 0.0);
    rs.Close();
    std::string log = Read("ex.log");
    EXPECT_NE(log.find("\tSetFieldValue\tMissing\t0x"), std::string::npos) << log;

    // Compact with a stale temporary copy; Backup beside the file.
    Write("T.mdb.tmp", "stale");
    EXPECT_TRUE(t.Compact());
    EXPECT_TRUE(t.IsOpen());
    EXPECT_FALSE(Exists("T.mdb.tmp"));
    EXPECT_TRUE(t.Backup());
    int backups = 0;
    for (const auto& e : std::filesystem::directory_iterator(work))
        if (e.path().filename().string().rfind("T.", 0) == 0 && e.path().extension() == ".mdb" &&
            e.path().filename().string().size() == std::string("T.991231235959.mdb").size())
            ++backups;
    EXPECT_EQ(backups, 1);
    // Compact leaves the database as it found it: closed stays closed, and
    // read-only is read-only again.
    t.Close();
    EXPECT_TRUE(t.Compact());
    EXPECT_FALSE(t.IsOpen());
    ASSERT_TRUE(t.Open(TRUE));
    EXPECT_TRUE(t.Compact());
    EXPECT_TRUE(t.IsOpen());
    EXPECT_FALSE(t.CanUpdate());
    ASSERT_TRUE(t.Open());
    // On a missing file both answer FALSE and leave the open database open.
    t.m_strPath = work + "gone.mdb";
    EXPECT_FALSE(t.Compact());
    EXPECT_FALSE(t.Backup());
    EXPECT_TRUE(t.IsOpen());
    // A failed open logs "Open".
    EXPECT_FALSE(t.Open());
    EXPECT_NE(Read("ex.log").find("\tCDaoDatabaseEx::Open\tOpen\t"), std::string::npos);
}
