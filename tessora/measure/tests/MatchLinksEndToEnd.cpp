// The matching links in the real program, offscreen, on a copy of the demo
// installation: the start-up asks the real MatchCalc for its products, and
// the configuration page takes in the demo partner export.
#include "e2e/harness/DemoTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class MatchLinksEndToEnd : public e2e::DemoTest {
protected:
    MatchLinksEndToEnd() { answerMs = 20000; }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        env.insert("TESSORA_RUN_DIALOGS", "CUpdateSourceDlg");
        env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_MATCH_PICTURES", root + "/pictures"));
        ASSERT_NO_FATAL_FAILURE(Start());
    }
};

} // namespace

TEST_F(MatchLinksEndToEnd, StartUpAsksTheCalculatorForItsProducts)
{
    ASSERT_TRUE(WaitTrace("LISTS ", 60000));
    EXPECT_TRUE(QFile::exists(work + "/MCALC/INFO.LST"));
    EXPECT_EQ(e2e::ReadText(work + "/MCALC/GETINFO.DAT"), "GETINFO=2\n");
    EXPECT_TRUE(e2e::ReadText(work + "/MCALC/INFO.LST").contains("INTMATT"));
}

TEST_F(MatchLinksEndToEnd, PartnerImportFromTheConfigurationPage)
{
    ASSERT_TRUE(WaitTrace("MACHINES startup done", 60000));
    int m = int(Trace().size());
    EXPECT_EQ(Ask("clickhref 2000 EVENT:CMD.2036"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CConfigChild"));
    ASSERT_TRUE(WaitTrace("LOADED -1 ", 20000, m));
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.3103"), "OK");
    ASSERT_TRUE(WaitAnswer("ctl dialog 1", "visible=1"));
    EXPECT_TRUE(Ask("ctl dialog 1006 click").startsWith("visible="));
    EXPECT_TRUE(Ask("ctl dialog 1064 text " + work + "/PARTNER").startsWith("visible="));
    // The new product goes to the first colorant system.
    EXPECT_EQ(Ask("pick CNewProductDlg 0"), "OK");
    m = int(Trace().size());
    EXPECT_TRUE(Ask("ctl dialog 1 click").startsWith("visible="));
    ASSERT_TRUE(WaitTrace("PARTNER IMPORT 1", 30000, m));
    const QString t = Trace().mid(m);
    EXPECT_TRUE(t.contains("DIALOG CNewProductDlg")) << t.toStdString();
    EXPECT_TRUE(t.contains("Colorants unknown to this installation: ZZ9")) << t.toStdString();
    EXPECT_TRUE(t.contains("colour P-503 has more than five colorants")) << t.toStdString();
    EXPECT_TRUE(t.contains("Operation completed.")) << t.toStdString();

    const QString prod = e2e::ReadText(work + "/DATABASE/PROD.DAT");
    EXPECT_TRUE(prod.contains("WOODSTAIN\tWOODSTAIN\tWOODSTAIN Wood stain\t")) << prod.toStdString();
    EXPECT_FALSE(prod.contains("FACADE"));
    EXPECT_TRUE(QFile::exists(work + "/BIN/WOODSTAIN.BIN"));
    // Something was left out: the export stays for another go.
    EXPECT_TRUE(QFile::exists(work + "/PARTNER/EXPORT.TXT"));
    Ask("grab partner-import.png");
}
