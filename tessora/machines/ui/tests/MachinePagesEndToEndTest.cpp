// Tessora-e2e offscreen on a copy of the demo installation with the balance
// as the current machine: the tinting tile opens the tinting page on the
// DEMO dispenser (its page, the switched links, the choice of another
// dispenser, the purge of all), its canister page, and the balance is
// current again once the page closes; the configuration page's canister
// set-up.
#include "e2e/harness/DemoRun.h"
#include "platform/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

class MachinePagesEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "machines_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        work = tmp.path() + "/work";
        ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
        trace = tmp.path() + "/trace.txt";
        env = e2e::DemoEnvironment(tmp.path());
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Trace of the program:\n%s\n", Trace().toUtf8().constData());
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    QString Trace() const { return e2e::ReadText(trace); }
    int Mark() const { return int(Trace().size()); }
    bool WaitTrace(const QString& text, int from = 0, int ms = 30000)
    {
        return e2e::WaitForText(trace, text, from, ms, &proc);
    }
    QString Ask(const QString& line)
    {
        return e2e::AskControl(sock, tmp.path() + "/run/test.sock", line, 10000, &proc);
    }
    bool WaitAnswer(const QString& line, const QString& part)
    {
        QElapsedTimer t;
        t.start();
        QString got;
        while (t.elapsed() < plat::test::Scaled(30000)) {
            got = Ask(line);
            if (got.contains(part))
                return true;
            QThread::msleep(100);
        }
        ADD_FAILURE() << line.toStdString() << " answered " << got.toStdString();
        return false;
    }
    // Whether the page's link with that id is enabled.
    QString Link(int id)
    {
        return Ask(QString("eval page String(document.getElementById('%1').hasAttribute('href'))").arg(id));
    }

    QTemporaryDir tmp;
    QString work, trace;
    QProcessEnvironment env;
    QProcess proc;
    QLocalSocket sock;
};

// The demo's machines with the balance first (so current at start) and a
// second DEMO dispenser.
QByteArray Machines(const QByteArray& demoIni)
{
    QByteArray dispenser = demoIni.mid(demoIni.indexOf("[Machine 0]"));
    dispenser = dispenser.left(dispenser.indexOf("[Machine 1]")).replace("[Machine 0]", "[Machine 1]");
    return "[Machine 0]\r\nCod=DEMOBALANCE\r\nDescr=Demo balance\r\nUnit=1\r\nFraction=1\r\nWeight=1\r\n"
           "ColGroup=1\r\nCanisters=0\r\n\r\n" +
           dispenser +
           "[Machine 2]\r\nCod=DEMO\r\nDescr=Second demo dispenser\r\nUnit=1\r\nFraction=10\r\nColGroup=1\r\n"
           "Canisters=4\r\n1=TW;1000;100;900\r\n2=BK;1000;100;200\r\n";
}

} // namespace

TEST_F(MachinePagesEndToEnd, TheTintingPageItsCanistersAndTheBalanceAfter)
{
    QFile ini(work + "/MACHINES.INI");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray machines = Machines(ini.readAll());
    ini.close();
    ASSERT_TRUE(e2e::WriteFile(work + "/MACHINES.INI", machines));

    ASSERT_TRUE(e2e::StartProgram(proc, env));
    ASSERT_TRUE(WaitTrace("STARTUP", 0, 60000));
    ASSERT_TRUE(WaitTrace("MACHINES open "));
    ASSERT_TRUE(WaitAnswer("state", "machines=DEMOBALANCE,DEMO,DEMO current=0"));

    // The tinting tile: the first dispenser becomes current, its own page.
    int m = Mark();
    ASSERT_TRUE(WaitAnswer("eval 2000 String(document.getElementById('2037').hasAttribute('href'))", "true"));
    EXPECT_EQ(Ask("click 2000 2037"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CTintoChild stack=1"));
    EXPECT_TRUE(WaitTrace("TINTO machine 1 (was 0)", m));
    EXPECT_TRUE(Ask("state").endsWith("current=1"));
    EXPECT_TRUE(WaitTrace("TINTO_DEMO.HTM", m));
    EXPECT_TRUE(WaitAnswer("ctl page 2123", "text=Demo dispenser"));
    // DEMO has agitation and recirculation, no shelf, service window,
    // calibration or timer settings.
    EXPECT_TRUE(WaitAnswer("eval page String(document.getElementById('2951').hasAttribute('href'))", "true"));
    EXPECT_EQ(Link(2950), "true");
    EXPECT_EQ(Link(2953), "true");
    EXPECT_EQ(Link(2901), "false");
    EXPECT_EQ(Link(2904), "false");
    EXPECT_EQ(Link(2905), "false");
    EXPECT_EQ(Link(2954), "false");
    EXPECT_EQ(Link(2906), "true");
    EXPECT_EQ(Ask("grab tinting.png"), "OK");
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
        QFile::copy(tmp.path() + "/pictures/tinting.png", QString::fromLocal8Bit(out) + "/tinting.png");

    // The choice button: the second dispenser, then the first again.
    m = Mark();
    EXPECT_EQ(Ask("pick CMachineChoiceDlg 1"), "OK");
    EXPECT_TRUE(Ask("ctl page 2122 click").startsWith("visible=1 enabled=1"));
    EXPECT_TRUE(WaitAnswer("ctl page 2123", "text=Second demo dispenser"));
    EXPECT_TRUE(Ask("state").endsWith("current=2"));
    m = Mark();
    EXPECT_EQ(Ask("pick CMachineChoiceDlg 0"), "OK");
    Ask("ctl page 2122 click");
    EXPECT_TRUE(WaitAnswer("ctl page 2123", "text=Demo dispenser"));
    EXPECT_TRUE(WaitTrace("TINTO_DEMO.HTM", m));

    // The purge of all: the DEMO machine purges by itself.
    m = Mark();
    EXPECT_TRUE(WaitAnswer("eval page String(document.getElementById('2906').hasAttribute('href'))", "true"));
    EXPECT_EQ(Ask("click page 2906"), "OK");
    EXPECT_TRUE(WaitTrace("TINTO purge self -> 0", m));

    // Its canister page: sixteen canisters of the dispenser.
    m = Mark();
    EXPECT_EQ(Ask("click page 2903"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CCanisterChild stack=2"));
    EXPECT_TRUE(WaitTrace("CANISTERS 16", m));
    EXPECT_TRUE(Ask("ctl page 3050").contains("enabled=1 checked=0 text=TW\\n1"));
    EXPECT_TRUE(Ask("ctl page 3065").contains("text=UM\\n16"));
    EXPECT_TRUE(Ask("ctl page 3001").startsWith("visible=1 enabled=0"));
    EXPECT_TRUE(Ask("ctl page 3052 click").startsWith("visible=1"));
    EXPECT_TRUE(WaitAnswer("ctl page 3052", "checked=1"));
    EXPECT_TRUE(Ask("eval page:2801 1").startsWith("ERR")); // a page without panes of its own
    EXPECT_EQ(Ask("grab canisters.png"), "OK");
    if (const char* out = std::getenv("TESSORA_SCREENSHOT_DIR"))
        QFile::copy(tmp.path() + "/pictures/canisters.png", QString::fromLocal8Bit(out) + "/canisters.png");

    // Back to the tinting page, then out of it: the balance again.
    EXPECT_EQ(Ask("click 2002 2011"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CTintoChild stack=1"));
    EXPECT_TRUE(Ask("state").endsWith("current=1"));
    EXPECT_EQ(Ask("click 2002 2011"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=none"));
    EXPECT_TRUE(WaitAnswer("state", "current=0"));
    EXPECT_TRUE(Trace().contains("TINTO restores machine 0"));

    // From the configuration page the canister page opens in set-up mode,
    // on the dispenser chosen first.
    m = Mark();
    EXPECT_EQ(Ask("clickhref 2000 EVENT:CMD.2036"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CConfigChild stack=1"));
    EXPECT_TRUE(WaitAnswer("eval page String(document.getElementById('3101').hasAttribute('href'))", "true"));
    EXPECT_EQ(Ask("pick CMachineChoiceDlg 1"), "OK");
    EXPECT_EQ(Ask("click page 3101"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CCanisterChild stack=2"));
    EXPECT_TRUE(WaitTrace("CANISTERS 4 set-up", m));
    EXPECT_TRUE(Ask("state").endsWith("current=2"));
    EXPECT_TRUE(Ask("ctl page 3003").startsWith("visible=1 enabled=1"));
    EXPECT_TRUE(Ask("ctl page 3000").startsWith("ERR"));
    EXPECT_TRUE(Ask("ctl page 3053").contains("enabled=1 checked=0 text=\\n4")); // no colorant, set-up mode
    EXPECT_EQ(proc.state(), QProcess::Running);
}
