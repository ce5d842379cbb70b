// The stored measurements page in the real program, offscreen, on a copy of
// the demo installation: it lists the measurements of Measure.mdb newest
// first, finds a quote literally, and switches to the samples.
#include "e2e/harness/DemoTest.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/Measure.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The fixture puts three rows of its own into the copy's database and only then starts the
// program, so the rows are already there when the page first reads it.
class SpecChildEndToEnd : public e2e::DemoTest {
protected:
    void SetUp() override
    {
        // An ASSERT inside a called function only leaves that function. The wrapper makes a
        // failure end SetUp as well, so nothing goes on with a half-made installation.
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_MEASURE_PICTURES", root + "/pictures"));
        ASSERT_NO_FATAL_FAILURE(WriteMeasurements());
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    // Rows of our own in the copy's Measure.mdb (made as the first start
    // makes it when there is none), beside whatever the demo imports.
    void WriteMeasurements()
    {
        const std::string path = (work + "/DATABASE/CUSTOM/Measure.mdb").toStdString();
        QDir().mkpath(work + "/DATABASE/CUSTOM");
        CDaoDatabaseEx db;
        db.m_strPath = path;
        db.m_strErrorLog = (root + "/measure-errors.log").toStdString();
        // A database that already exists is kept and only added to. Only a new one gets its tables
        // and the Version row.
        if (!QFile::exists(QString::fromStdString(path))) {
            dao::CDaoDatabase::Create(path, MeasureTables());
            ASSERT_TRUE(db.Open());
            db.Execute("INSERT INTO Main (Version) VALUES (1)");
        } else {
            ASSERT_TRUE(db.Open());
        }
        struct Row {
            const char* desc;
            long type;
            double level, L, a, b;
        } rows[] = {{"E2E kitchen wall", 0, 70, 88, 1, 12},
                    {"E2E door \"oak\"", 0, 40, 52, 14, 30},
                    {"E2E batch sample", 1, 55, 70, -20, 10}};
        for (const Row& r : rows) {
            CMeasure m;
            m.Type = r.type;
            m.Desc = r.desc;
            // All three rows carry the same date, so the test's expectation that the door precedes
            // the wall rests on the order of writing, not on the date.
            m.Date = dao::COleDateTime{2026, 12, 1, 9, 30, 0};
            ASSERT_TRUE(m.SpectreAlloc(400, 700, 10));
            // The first ten values, 400 to 490 nm, lie 10 above the rest: the kitchen wall gets 80
            // there and 70 from 500 nm on.
            for (size_t i = 0; i < m.m_Values.size(); ++i)
                m.m_Values[i] = r.level + (i < 10 ? 10.0 : 0.0);
            m.LabL = r.L;
            m.Laba = r.a;
            m.Labb = r.b;
            ASSERT_TRUE(m.Write(&db));
        }
        // Closed before Start, so the program opens a finished file.
        db.Close();
    }
};

} // namespace

TEST_F(SpecChildEndToEnd, ListsSearchesAndSwitchesKind)
{
    ASSERT_TRUE(WaitTrace("MACHINES startup done", 60000));
    ASSERT_EQ(Ask("openpage CSpecChild"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CSpecChild"));
    QString rows = AnswerWith("rows page 3800", "E2E");
    EXPECT_TRUE(rows.contains("E2E kitchen wall")) << rows.toStdString();
    // Newest first.
    EXPECT_LT(rows.indexOf("E2E door \"oak\""), rows.indexOf("E2E kitchen wall")) << rows.toStdString();
    // The page opens on type 0, and the batch sample was written as type 1.
    EXPECT_FALSE(rows.contains("E2E batch sample"));
    EXPECT_TRUE(Ask("ctl page 3805").contains("visible=1"));
    Ask("grab stored-measurements.png");

    // The search text is a single double quote, which only the door's description among our rows
    // contains.
    EXPECT_TRUE(Ask("ctl page 3807 text \"").startsWith("visible=1"));
    EXPECT_TRUE(Ask("ctl page 3806 click").startsWith("visible=1"));
    EXPECT_TRUE(WaitAnswer("rows page 3800", "1 "));
    rows = Ask("rows page 3800");
    EXPECT_TRUE(rows.startsWith("1 ")) << rows.toStdString();
    EXPECT_TRUE(rows.contains("E2E door \"oak\"")) << rows.toStdString();

    // The box is emptied first, because "E2E batch sample" has no quote in it and a leftover
    // search would not match it.
    EXPECT_TRUE(Ask("ctl page 3807 text ").startsWith("visible=1"));
    // No click on 3806 follows: choosing the kind must refill the list by itself.
    EXPECT_TRUE(Ask("ctl page 3805 select 1").startsWith("visible=1"));
    rows = AnswerWith("rows page 3800", "E2E batch sample");
    EXPECT_TRUE(rows.contains("E2E batch sample")) << rows.toStdString();
    EXPECT_FALSE(rows.contains("E2E kitchen wall")) << rows.toStdString();
}
