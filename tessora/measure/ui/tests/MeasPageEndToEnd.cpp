// The measuring page in the real program, offscreen, on a copy of the demo
// installation with the simulated instrument, opened from the
// spectrophotometer page: three readings, one dropped, the average saved to
// Measure.mdb with the CIELAB of its curve and listed first.
#include "e2e/harness/DemoTest.h"

#include "chroma/ovChroma.h"
#include "platform/dao.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class MeasPageEndToEnd : public e2e::DemoTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_MEASPAGE_PICTURES", root + "/pictures"));
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    // Clicks a button of the page and waits for the page's reading count.
    void Press(int id, int readings)
    {
        const int m = Mark();
        ASSERT_TRUE(Ask(QString("ctl page %1 click").arg(id)).startsWith("visible=1 enabled=1"));
        ASSERT_TRUE(WaitTrace(QString("READINGS %1").arg(readings), 20000, m));
    }
};

} // namespace

TEST_F(MeasPageEndToEnd, ThreeReadingsOneDroppedTheAverageSaved)
{
    ASSERT_TRUE(e2e::ReadText(work + "/TESSORA.INI").contains("Instrument=RANDOM"));
    ASSERT_TRUE(WaitTrace("MACHINES startup done", 60000));
    // The main window's instrument command, then the spectrophotometer
    // page's new measurement.
    ASSERT_TRUE(WaitAnswer("eval 2000 document.getElementById('2038') ? 'yes' : 'no'", "yes"));
    ASSERT_EQ(Ask("click 2000 2038"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CSpecMenuChild"));
    ASSERT_EQ(Ask("command 3401"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CMeasChild"));
    EXPECT_TRUE(Ask("ctl page 3501").startsWith("visible=1 enabled=0"));
    for (int n = 1; n <= 3; ++n)
        ASSERT_NO_FATAL_FAILURE(Press(3500, n));
    Ask("grab measure-page.png");
    ASSERT_NO_FATAL_FAILURE(Press(3501, 2));

    // Saved from the toolbar, the description typed into dialog 167.
    EXPECT_EQ(Ask("enter CTextDlg Wall sample"), "OK");
    const int m = Mark();
    EXPECT_EQ(Ask("click 2001 2023"), "OK");
    ASSERT_TRUE(WaitTrace("MEASURE SAVED", 20000, m));
    // The page makes way for the stored measurements, the new one first.
    ASSERT_TRUE(WaitAnswer("state", "page=CSpecChild"));
    const QString rows = AnswerWith("rows page 3800", "Wall sample");
    EXPECT_TRUE(rows.section(" | ", 0, 0).contains("Wall sample")) << rows.toStdString();

    const QString path = work + "/DATABASE/CUSTOM/Measure.mdb";
    ASSERT_TRUE(QFile::exists(path));
    dao::CDaoDatabase db;
    db.Open(path.toStdString(), false, true);
    dao::CDaoRecordset rs(&db);
    rs.Open(dao::dbOpenDynaset, "SELECT * FROM Measures WHERE \"Desc\"='Wall sample'");
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldValue("Type").m_l, 0);
    EXPECT_EQ(rs.GetFieldValue("nmFrom").m_l, 400);
    EXPECT_EQ(rs.GetFieldValue("nmTo").m_l, 700);
    EXPECT_EQ(rs.GetFieldValue("nmStep").m_l, 10);
    std::vector<double> block(4 + 31);
    auto* s = reinterpret_cast<SPECTRE*>(block.data());
    s->size = int32_t(16 + 31 * sizeof(double));
    s->first = 400;
    s->last = 700;
    s->step = 10;
    double* values = block.data() + 2;
    for (int i = 0; i < 31; ++i) {
        const dao::COleVariant v = rs.GetFieldValue("nm" + std::to_string(400 + 10 * i));
        ASSERT_EQ(v.m_type, dao::COleVariant::Double) << i;
        values[i] = v.m_d;
        EXPECT_GT(values[i], 0);
    }
    LabValue xyz{}, lab{};
    ASSERT_TRUE(ovSpectreToXYZ(&xyz, s));
    ovXYZToLab(&lab, &xyz);
    EXPECT_NEAR(rs.GetFieldValue("LabL").m_d, lab.L, 1e-6);
    EXPECT_NEAR(rs.GetFieldValue("Laba").m_d, lab.a, 1e-6);
    EXPECT_NEAR(rs.GetFieldValue("Labb").m_d, lab.b, 1e-6);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
    db.Close();
}
