// Measurement records on a real Measure.mdb: written, read back with and
// without their curve, deleted by id and by kind; damaged rows, a row gone
// after listing and a database that does not open give FALSE and a log line.
#include "tessora/core/Measure.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using dao::COleVariant;

namespace {

// Gives each test a new database in its own folder, with the error log beside it so that tests can
// look up what a failed call reported.
class MeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "tessora-meas-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(t.data()));
        dir = t + "/";
        db.m_strPath = dir + "Measure.mdb";
        db.m_strErrorLog = dir + "errors.log";
        dao::CDaoDatabase::Create(db.m_strPath, MeasureTables());
        ASSERT_TRUE(db.Open());
    }
    void TearDown() override
    {
        // Closed first, so the database is no longer in use when its folder is removed.
        db.Close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Empty while nothing has been logged, since a missing file reads as no text.
    std::string Log()
    {
        std::ifstream in(db.m_strErrorLog, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    long Count(const std::string& where = "1=1")
    {
        return db.QueryValue("SELECT count(*) FROM Measures WHERE " + where).m_l;
    }
    // A measurement on a flat 400..700 nm curve of `level` percent.
    static CMeasure Flat(const char* desc, long type, double level, int step = 10)
    {
        CMeasure m;
        m.Type = type;
        m.Desc = desc;
        m.LabL = 11;
        m.Laba = 22;
        m.Labb = 33;
        // 400 to 700 in steps of 10 makes 31 values. EXPECT is used because ASSERT cannot return
        // from a function that gives back a value.
        EXPECT_TRUE(m.SpectreAlloc(400, 700, step));
        for (double& v : m.m_Values)
            v = level;
        return m;
    }
    std::string dir;
    CDaoDatabaseEx db;
};

} // namespace

TEST_F(MeasureTest, RoundTripWithSpectreGivesTheCurveAndItsColor)
{
    for (int step : {10, 20}) {
        CMeasure m = Flat("Wall", 0, 50, step);
        // One value differs from the rest, so a curve read back shifted by a column would be
        // noticed.
        m.m_Values[1] = 60;
        m.Date = dao::COleDateTime{2026, 3, 1, 10, 20, 30};
        ASSERT_TRUE(m.Write(&db));
        ASSERT_GT(m.IdMeas, 0);

        CMeasure back;
        ASSERT_TRUE(back.Read(&db, m.IdMeas, TRUE));
        EXPECT_EQ(back.IdMeas, m.IdMeas);
        EXPECT_EQ(back.Desc, "Wall");
        EXPECT_EQ(back.Date, m.Date);
        EXPECT_EQ(back.m_nFirst, 400);
        EXPECT_EQ(back.m_nLast, 700);
        EXPECT_EQ(back.m_nStep, step);
        ASSERT_EQ(back.m_Values.size(), m.m_Values.size());
        EXPECT_EQ(back.m_Values[1], 60);
        // The stored 11, 22, 33 are not the curve's colour: the curve wins.
        EXPECT_GT(back.LabL, 70);
        EXPECT_LT(back.LabL, 80);

        // Without the curve there is nothing to compute from, and the stored colour comes back as
        // written.
        CMeasure plain;
        ASSERT_TRUE(plain.Read(&db, m.IdMeas, FALSE));
        EXPECT_EQ(plain.LabL, 11);
        EXPECT_EQ(plain.Labb, 33);
        EXPECT_FALSE(plain.HasSpectre());
    }
}

// A measurement without a curve can be written, but a reader who asks for the curve gets FALSE and
// not an empty one.
TEST_F(MeasureTest, RoundTripWithoutSpectreReadsOnlyWithoutIt)
{
    CMeasure m;
    m.Desc = "No curve";
    m.LabL = 40;
    ASSERT_TRUE(m.Write(&db));
    CMeasure back;
    EXPECT_TRUE(back.Read(&db, m.IdMeas, FALSE));
    EXPECT_EQ(back.LabL, 40);
    EXPECT_FALSE(back.Read(&db, m.IdMeas, TRUE)); // its empty grid is refused
    EXPECT_FALSE(back.HasSpectre());
}

// The id and the kind must both match, and id 0 stands for every row of the kind. Deleting nothing
// still counts as success.
TEST_F(MeasureTest, DeleteByIdAndType)
{
    CMeasure a = Flat("a", 0, 50), b = Flat("b", 0, 50), s1 = Flat("s1", 1, 50), s2 = Flat("s2", 1, 50);
    for (CMeasure* m : {&a, &b, &s1, &s2})
        ASSERT_TRUE(m->Write(&db));

    EXPECT_TRUE(CMeasure::Delete(&db, a.IdMeas, 1)); // id of another kind: nothing
    EXPECT_EQ(Count(), 4);
    EXPECT_TRUE(CMeasure::Delete(&db, a.IdMeas, 0));
    EXPECT_EQ(Count("Type=0"), 1);
    EXPECT_TRUE(CMeasure::Delete(&db, 0, 1)); // every sample, no measurement
    EXPECT_EQ(Count("Type=1"), 0);
    EXPECT_EQ(Count("Type=0"), 1);
}

TEST_F(MeasureTest, NullsReadAsZeroEmptyAndZeroDate)
{
    // Inserted by hand because the nulls have to be in the row itself. Desc is quoted since it is
    // an SQL keyword.
    db.Execute("INSERT INTO Measures (IdMeas, Type, Date, \"Desc\", LabL, Laba, Labb, nmFrom, nmTo, nmStep) "
               "VALUES (7, NULL, NULL, NULL, NULL, 5, NULL, 400, 700, 10)");
    CMeasure m;
    // An old text is put in first to show that a null clears the field and does not leave it as it
    // was.
    m.Desc = "old";
    ASSERT_TRUE(m.Read(&db, 7, FALSE));
    EXPECT_EQ(m.Type, 0);
    EXPECT_EQ(m.Desc, "");
    EXPECT_EQ(m.Date, dao::COleDateTime());
    EXPECT_EQ(m.Laba, 5);
    // The nm columns are null too: a black curve.
    ASSERT_TRUE(m.Read(&db, 7, TRUE));
    EXPECT_EQ(m.m_Values.size(), 31u);
    EXPECT_NEAR(m.LabL, 0, 1e-6);
}

TEST_F(MeasureTest, GridOffTheColumnsIsRefusedBeforeAllocating)
{
    struct Case {
        // The columns run from 400 to 700 nm in steps of 10. The rows start between columns, reach
        // past either end, use steps of 5 or 0, or run backwards. The last would ask for two
        // billion doubles, about 16 GB, so it must be refused before memory is taken.
        int first, last, step;
    } cases[] = {{405, 505, 10}, {400, 710, 10}, {380, 700, 10},    {400, 700, 5},
                 {400, 700, 0},  {700, 400, 10}, {1, 2000000000, 1}};
    for (const Case& c : cases) {
        db.Execute("DELETE FROM Measures");
        db.Execute("INSERT INTO Measures (IdMeas, Type, \"Desc\", nmFrom, nmTo, nmStep) VALUES (3, 0, 'x', ?, ?, ?)",
                   {COleVariant::FromLong(c.first), COleVariant::FromLong(c.last), COleVariant::FromLong(c.step)});
        CMeasure m;
        EXPECT_FALSE(m.Read(&db, 3, TRUE)) << c.first << " " << c.last << " " << c.step;
        EXPECT_TRUE(m.m_Values.empty());
        // The same row still reads without its curve, so a bad grid does not hide the measurement.
        EXPECT_TRUE(m.Read(&db, 3, FALSE));
    }
    // Nor can such a curve be written.
    CMeasure odd;
    // SpectreAlloc accepts this grid; it is Write that turns it down, stores no row and logs the
    // reason.
    ASSERT_TRUE(odd.SpectreAlloc(405, 505, 10));
    db.Execute("DELETE FROM Measures");
    EXPECT_FALSE(odd.Write(&db));
    EXPECT_EQ(Count(), 0);
    EXPECT_NE(Log().find("WriteMeasure"), std::string::npos);
}

// The 304 characters are cut to 128 without an error, so Write returning TRUE does not mean that
// the whole text was kept.
TEST_F(MeasureTest, LongDescriptionIsCutToTheColumn)
{
    CMeasure m;
    m.Desc = std::string(300, 'd') + "'\"%_";
    ASSERT_TRUE(m.Write(&db));
    CMeasure back;
    ASSERT_TRUE(back.Read(&db, m.IdMeas, FALSE));
    EXPECT_EQ(back.Desc, std::string(128, 'd'));
}

TEST_F(MeasureTest, RowDeletedAfterListingFailsAndIsLogged)
{
    CMeasure a = Flat("a", 0, 50);
    ASSERT_TRUE(a.Write(&db));
    // The recordset is opened while the row exists and still stands on it after the delete, so the
    // failure comes from fetching the fields.
    CDaoRecordsetEx rs(&db);
    rs.m_strFilter = "[Type]=?";
    rs.m_FilterParams = {COleVariant::FromLong(0)};
    rs.Open(dao::dbOpenDynaset, "Measures");
    ASSERT_FALSE(rs.IsEOF());
    ASSERT_TRUE(CMeasure::Delete(&db, a.IdMeas, 0));
    CMeasure m;
    EXPECT_FALSE(m.ReadFields(&rs, FALSE));
    EXPECT_FALSE(m.ReadFields(nullptr, FALSE));
    rs.Close();
    EXPECT_FALSE(m.Read(&db, a.IdMeas, FALSE));
    EXPECT_NE(Log().find("GetFieldValue"), std::string::npos);
}

TEST_F(MeasureTest, DatabaseThatCannotOpenGivesFalse)
{
    db.Close();
    {
        // The file is replaced after closing and still exists, so opening fails on its content and
        // not on a missing path.
        std::ofstream(db.m_strPath, std::ios::binary | std::ios::trunc) << "Standard Jet DB - not SQLite";
    }
    EXPECT_FALSE(db.Open());
    CMeasure m = Flat("a", 0, 50);
    EXPECT_FALSE(m.Write(&db));
    EXPECT_FALSE(m.Read(&db, 1, TRUE));
    EXPECT_FALSE(CMeasure::Delete(&db, 0, 0));
    // A null database is answered with FALSE as well.
    EXPECT_FALSE(CMeasure::Delete(nullptr, 0, 0));
    std::string log = Log();
    EXPECT_NE(log.find("ReadMeasure"), std::string::npos);
    EXPECT_NE(log.find("DeleteMeasure"), std::string::npos);
}

// The wavelength range of a text line: at least two values, and a last
// wavelength between steps taken down to the step below it.
TEST(MeasureParseText, WavelengthRangeOfALine)
{
    // The last wavelength is taken down to a whole step: 380 to 730 by 20 ends at 380 + 17 * 20 =
    // 720, with 18 values. 400 to 405 by 10 comes down to 400 alone, one value, and is refused.
    struct Case {
        const char* range; // first, last, step
        bool ok;
        int last;
        size_t values;
    } cases[] = {
        {"400\t700\t10", true, 700, 31}, {"400\t705\t10", true, 700, 31}, {"400\t410\t10", true, 410, 2},
        {"380\t730\t20", true, 720, 18}, {"400\t400\t10", false, 0, 0},   {"400\t405\t10", false, 0, 0},
        {"400\t700\t0", false, 0, 0},    {"700\t400\t10", false, 0, 0},   {"400\t700\t-10", false, 0, 0},
    };
    for (const auto& c : cases) {
        CMeasure m;
        // Three values are given whatever the range asks for, so the size checked below comes from
        // the range and not from the list.
        std::string line = std::string("1\t0\t\tWall\t50\t1\t2\t") + c.range + "\t5;6;7";
        EXPECT_EQ(m.ParseText(line, TRUE) != FALSE, c.ok) << c.range;
        if (!c.ok)
            continue;
        EXPECT_EQ(m.m_nLast, c.last) << c.range;
        EXPECT_EQ(m.m_Values.size(), c.values) << c.range;
        EXPECT_DOUBLE_EQ(m.m_Values[1], 6) << c.range;
    }
}

// What a wider curve keeps of itself on the columns, and what keeps nothing.
TEST(MeasureParseText, ClipToColumnsKeeps400To700)
{
    // A curve is kept if its points fall on the columns. 380 to 730 loses its first two points, so
    // value 2 comes first; 405 to 695 lies inside the range but between the columns, and the
    // others miss it altogether.
    struct Case {
        int first, last, step;
        bool ok;
        int keptFirst, keptLast;
        double firstValue; // the value kept at keptFirst (values count 0, 1, 2...)
    } cases[] = {
        {380, 730, 10, true, 400, 700, 2}, {400, 700, 10, true, 400, 700, 0}, {360, 780, 20, true, 400, 700, 2},
        {300, 390, 10, false, 0, 0, 0},    {405, 695, 10, false, 0, 0, 0},    {710, 780, 10, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CMeasure m;
        ASSERT_TRUE(m.SpectreAlloc(c.first, c.last, c.step));
        // Each value is its own index, so the first one left tells how many were cut in front.
        for (size_t i = 0; i < m.m_Values.size(); ++i)
            m.m_Values[i] = double(i);
        EXPECT_EQ(m.ClipToColumns(), c.ok) << c.first << "-" << c.last;
        if (!c.ok) {
            // A refused curve stays as it was.
            EXPECT_EQ(m.m_nFirst, c.first);
            continue;
        }
        EXPECT_EQ(m.m_nFirst, c.keptFirst);
        EXPECT_EQ(m.m_nLast, c.keptLast);
        // 400 to 700 by 20 leaves 300 / 20 + 1 = 16 values; clipping keeps the step and does not
        // fill in columns.
        EXPECT_EQ(m.m_Values.size(), size_t((c.keptLast - c.keptFirst) / c.step + 1));
        EXPECT_DOUBLE_EQ(m.m_Values.front(), c.firstValue);
    }
}
