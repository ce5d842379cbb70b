// The demo's stored measurements and the quality control page in the real
// program (Tessora-e2e, offscreen) on a fresh copy of the demo installation.
// TESSORA_QUALITY_PICTURES keeps the page's picture in that folder.
#include "e2e/harness/DemoTest.h"

#include "platform/dao.h"

#include <QDir>
#include <QFile>

namespace {

class QualityEndToEnd : public e2e::DemoTest {
protected:
    void SetUp() override
    {
        DemoTest::SetUp();
        if (qEnvironmentVariableIsSet("TESSORA_QUALITY_PICTURES"))
            env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_QUALITY_PICTURES"));
        pictures = env.value("TESSORA_TEST_PICTURES");
        QDir().mkpath(pictures);
        // The two charts, registered as the installation registers them.
        const QString bin = qEnvironmentVariable("TESSORA_BIN_DIR");
        for (const char* lib : {"/libovDeltaGauge.so", "/libovCurveView.so"}) {
            QProcess reg;
            reg.setProcessEnvironment(env);
            reg.start(bin + "/regsvr", {bin + lib});
            ASSERT_TRUE(reg.waitForFinished(20000));
            ASSERT_EQ(reg.exitCode(), 0);
        }
    }
    QString pictures;
};

TEST_F(QualityEndToEnd, FirstStartImportsTheDemoMeasurementsAndTheQualityPageJudgesThem)
{
    ASSERT_TRUE(QFile::exists(work + "/MEASURE.DAT"));
    ASSERT_TRUE(QFile::exists(work + "/SAMPLE.DAT"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok"));
    // Imported whole: the files are gone, the rows are there with curves.
    EXPECT_FALSE(QFile::exists(work + "/MEASURE.DAT"));
    EXPECT_FALSE(QFile::exists(work + "/SAMPLE.DAT"));
    {
        dao::CDaoDatabase db;
        ASSERT_NO_THROW(db.Open((work + "/DATABASE/CUSTOM/Measure.mdb").toStdString(), false, true));
        EXPECT_EQ(db.QueryValue("SELECT count(*) FROM Measures WHERE Type=0").m_l, 5);
        EXPECT_EQ(db.QueryValue("SELECT count(*) FROM Measures WHERE Type=1").m_l, 7);
        EXPECT_EQ(db.QueryValue("SELECT \"Desc\" FROM Measures WHERE IdMeas=1").m_s, "1086 Stone Rose");
        EXPECT_EQ(db.QueryValue("SELECT \"Desc\" FROM Measures WHERE IdMeas=6").m_s, "1086 Stone Rose batch 1");
        EXPECT_EQ(db.QueryValue("SELECT count(*) FROM Measures WHERE nm400>0 AND nm700>0 AND nmStep=10").m_l, 12);
        EXPECT_NEAR(db.QueryValue("SELECT LabL FROM Measures WHERE IdMeas=1").m_d, 88.142, 1e-6);
    }

    // The standard and its first batch (too blue): the page, its button.
    ASSERT_TRUE(WaitAnswer("state", "started=1"));
    EXPECT_EQ(Ask("quality 1 99"), "ERR no such measurement");
    EXPECT_EQ(Ask("quality 1 6"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CQualityChild"));
    EXPECT_TRUE(WaitAnswer("ctl page 3702", "visible=1 enabled=1 checked=0 text=Correction"));
    EXPECT_TRUE(WaitAnswer("ctl page 3700", "visible=1"));
    EXPECT_TRUE(WaitAnswer("ctl page 3701", "visible=1"));
    QThread::msleep(500);
    EXPECT_EQ(Ask("grab quality-page.png"), "OK");
    EXPECT_TRUE(QFile::exists(pictures + "/quality-page.png"));

    // On to the correction: the run ends with 3702.
    int m = Mark();
    Ask("ctl page 3702 click");
    EXPECT_TRUE(WaitTrace("QUALITY 3702", 0, m));
    EXPECT_TRUE(WaitAnswer("state", "page=none"));

    // Another standard and batch; the main window's back command ends the
    // run with -1.
    m = Mark();
    EXPECT_EQ(Ask("quality 4 10"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CQualityChild"));
    EXPECT_EQ(Ask("clickhref 2002 EVENT:CMD.2011"), "OK");
    EXPECT_TRUE(WaitTrace("QUALITY -1", 0, m));
    EXPECT_TRUE(WaitAnswer("state", "page=none"));
}

} // namespace
