// The colour page in the real program, offscreen, on a copy of the demo
// installation: an archive colour with its canisters, list and cans,
// another can through dialog 132, a new formula given two colorants through
// dialog 199, saved and read back, and a dispense on the demo dispenser.
#include "e2e/harness/DemoTest.h"
#include "platform/testing/WaitFor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class ColorWindowEndToEnd : public e2e::DemoTest {
protected:
    ColorWindowEndToEnd() { answerMs = 10000; }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        env.insert("TESSORA_RUN_DIALOGS", "COtherSizeDlg,CQuantityDlg");
        env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_COLOUR_PICTURES", root + "/pictures"));
        // The colorant list is a registered control, as scripts/run.sh does.
        ASSERT_NO_FATAL_FAILURE(RegisterRowPanel());
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    // Clicks a control that opens a dialog, acts on the dialog, and OKs it.
    void InDialog(const QString& opener, const std::vector<QString>& steps)
    {
        ASSERT_TRUE(Ask("ctl page " + opener + " click").startsWith("visible=")) << opener.toStdString();
        ASSERT_TRUE(WaitAnswer("ctl dialog 1", "visible=1")) << opener.toStdString();
        for (const QString& s : steps)
            EXPECT_TRUE(Ask("ctl dialog " + s).startsWith("visible=")) << s.toStdString();
        EXPECT_TRUE(Ask("ctl dialog 1 click").startsWith("visible="));
        ASSERT_TRUE(WaitAnswer("ctl dialog 1", "ERR no such window"));
    }
};

} // namespace

TEST_F(ColorWindowEndToEnd, AColorAFormulaAndADispense)
{
    // An archive colour of the interior matt.
    ASSERT_TRUE(Ask("colour INTMATT").startsWith("OK "));
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    EXPECT_TRUE(Ask("ctl page 2200").startsWith("visible=1"));
    EXPECT_TRUE(Ask("ctl page 2215").startsWith("visible=1"));
    EXPECT_TRUE(Ask("ctl page 2216").startsWith("visible=0"));
    QString rows = Ask("rows page 2119");
    EXPECT_FALSE(rows.startsWith("0")) << rows.toStdString();
    EXPECT_TRUE(Ask("ctl page 2401").contains("text=1 L")) << Ask("ctl page 2401").toStdString();
    EXPECT_TRUE(Ask("ctl page 2123").contains("text=Demo")) << Ask("ctl page 2123").toStdString();
    Ask("grab colour-window.png");

    // Another can, typed in dialog 132: a quarter litre cannot hold the
    // formula exactly, which text 134 says.
    int mark = int(Trace().size());
    InDialog("2400", {"1004 text 0,25"});
    EXPECT_TRUE(WaitTrace("MESSAGE The formula rescaled to 0.25 L", 10000, mark)) << Trace().toStdString();
    EXPECT_TRUE(Ask("ctl page 2400").contains("checked=1 text=0.25 L")) << Ask("ctl page 2400").toStdString();

    // A new formula of group 1 with two colorants, saved and read back.
    ASSERT_EQ(Ask("click 2002 2010"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=none"));
    ASSERT_EQ(Ask("formula 1"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    Ask("ctl page 2101 text End-to-end paint");
    Ask("ctl page 2103 text E2E-1");
    Ask("ctl page 2105 text P");
    InDialog("2200", {"1150 select 0", "1147 text 25"}); // titanium white, 25 g
    InDialog("2201", {"1147 text 4"});                   // carbon black, 4 whole units
    rows = Ask("rows page 2119");
    EXPECT_TRUE(rows.startsWith("2 TW\t")) << rows.toStdString();
    EXPECT_TRUE(Ask("ctl page 2300").contains("enabled=1"));
    // The changed formula offers the save command.
    EXPECT_TRUE(WaitAnswer("eval 2001 document.getElementById('2025').style.visibility", "visible"));
    QThread::msleep(1000); // the toolbar's view paints on its own time
    Ask("grab colour-window-formula.png");
    mark = int(Trace().size());
    ASSERT_EQ(Ask("click 2001 2025"), "OK");
    ASSERT_TRUE(WaitTrace("FORWARD 2025 CColorChild", 10000, mark));
    QFileInfo db(work + "/DATABASE/CUSTOM/Custom.mdb");
    ASSERT_TRUE(WaitAnswer("ctl page 2101", "text=End-to-end paint"));
    QElapsedTimer t;
    t.start();
    while (!db.exists() && t.elapsed() < plat::test::Scaled(10000)) {
        QThread::msleep(100);
        db.refresh();
    }
    ASSERT_TRUE(db.exists());
    QProcess sqlite;
    sqlite.start("python3", {"-c",
                             "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                             "print(c.execute('select count(*) from Dyes').fetchone()[0])",
                             db.filePath()});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), "2");

    // The dispense on the demo dispenser, logged in DISPENSE.LOG.
    mark = int(Trace().size());
    ASSERT_EQ(Ask("click 2001 2020"), "OK");
    ASSERT_TRUE(WaitTrace("FORWARD 2020 CColorChild", 10000, mark));
    // Records of 44 bytes, the name at 8: wait for the formula's and both
    // colorants'.
    QFile log(work + "/DISPENSE.LOG");
    QByteArray records;
    QStringList names;
    t.restart();
    while (!(names.contains("TW") && names.contains("BK") && names.contains("E2E-1")) &&
           t.elapsed() < plat::test::Scaled(20000)) {
        QThread::msleep(100);
        if (log.open(QIODevice::ReadOnly)) {
            records = log.readAll();
            log.close();
        }
        names.clear();
        for (int i = 0; i + 44 <= records.size(); i += 44)
            names << QString::fromLatin1(records.constData() + i + 8, 32).section(QChar(0), 0, 0);
    }
    ASSERT_EQ(records.size() % 44, 0);
    EXPECT_TRUE(names.contains("TW")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("BK"));
    EXPECT_TRUE(names.contains("E2E-1"));
}
