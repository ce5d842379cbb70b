// Tessora-e2e offscreen on a copy of the demo installation: the weighing and
// manual tinting pages as the colour page opens them, reached through the
// test control's "openformula" and their own panes ("page:2801",
// "page:2802").
#include "e2e/harness/DemoTest.h"
#include "platform/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

class DosingEndToEnd : public e2e::DemoTest {
protected:
    DosingEndToEnd() { traceMs = 30000; }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_DOSING_PICTURES", root + "/pictures"));
        QDir().mkpath(env.value("TESSORA_TEST_PICTURES"));
    }
    void TearDown() override
    {
        DemoTest::TearDown();
        StopProcess(sim);
    }
    static void Write(const QString& path, const QString& text) { ASSERT_TRUE(e2e::WriteFile(path, text.toLatin1())); }
    // sim_mettler on a pseudo-terminal mapped to COM6.
    void StartBalance()
    {
        sim.setProcessEnvironment(env);
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.start(qEnvironmentVariable("TESSORA_BIN_DIR") + "/sim_mettler", {"--com", "6"});
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        ASSERT_TRUE(sim.readLine().startsWith("/dev/"));
    }
    // Puts a load on the simulated pan and waits until the page shows it.
    void Pan(double grams)
    {
        sim.write(QString("w %1\n").arg(grams, 0, 'f', 2).toLatin1());
        ASSERT_TRUE(sim.waitForBytesWritten(2000));
    }
    QString Weight() { return Ask("eval page:2802 document.getElementById('WEIGHT').textContent"); }
    // The weighing list: each line's target and whether it is done.
    struct Row {
        double grams = 0;
        bool done = false;
        QString name;
    };
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        const QString all = Ask("rows page 2800");
        const QStringList parts = all.section(' ', 1).split(" | ");
        for (const QString& r : parts) {
            const QStringList cells = r.split('\t');
            if (cells.size() < 4)
                continue;
            Row row;
            row.grams = cells[1].section(' ', 0, 0).toDouble();
            row.name = cells[2];
            row.done = cells[3] == "$(COL)65280";
            rows.push_back(row);
        }
        return rows;
    }
    int Done()
    {
        int n = 0;
        for (const Row& r : Rows())
            n += r.done ? 1 : 0;
        return n;
    }
    bool WaitDone(int n, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(ms)) {
            if (Done() == n)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Enter as a "KEY." link of the message page sends it, on a page that
    // shows no Enter of its own.
    QString Enter()
    {
        return Ask("eval page:2801 (function(){var a=document.createElement('a');a.href='EVENT:KEY.13';"
                   "document.body.appendChild(a);a.click();return 'sent';})()");
    }
    QByteArray Bytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Waits until the answer to `line` contains `part`; the last answer.
    QString WaitAnswer(const QString& line, const QString& part, int ms = 0) { return AnswerWith(line, part, ms); }

    QProcess sim;
};

} // namespace

TEST_F(DosingEndToEnd, TheTestControlRefusesWhatItCannotOpen)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Ask("openformula CBalanceChild INTMATT").startsWith("ERR usage"));
    EXPECT_TRUE(Ask("openformula CBalanceChild INTMATT X 0").startsWith("ERR usage"));
    EXPECT_EQ(Ask("openformula CColorChild INTMATT X 1000"), "ERR no such page");
    EXPECT_EQ(Ask("openformula CBalanceChild NOSUCH X 1000"), "ERR no product");
    EXPECT_EQ(Ask("openformula CTintoManChild INTMATT NO-SUCH-COLOUR 1000"), "ERR no colour");
    // The main page has no panes of its own.
    EXPECT_EQ(Ask("eval page:2801 1"), "ERR no such window");
    EXPECT_EQ(Ask("eval page: 1"), "ERR no such window");
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(DosingEndToEnd, WeighingOnTheMettlerSimulator)
{
    // The balance alone, 8N1 as a pseudo-terminal carries; quantities in
    // hundredths of a gram.
    Write(work + "/MACHINES.INI", "[Machine 0]\r\nCod=METTLER\r\nDescr=Mettler balance\r\nUnit=1\r\nFraction=100\r\n"
                                  "Weight=1\r\nColGroup=1\r\nCanisters=0\r\nPort=COM6\r\nBaud=4800\r\nBits=8\r\n"
                                  "Parity=0\r\nStop=0\r\nPrecision=0.1\r\n");
    const QByteArray machines = Bytes(work + "/MACHINES.INI");
    ASSERT_NO_FATAL_FAILURE(RegisterRowPanel());
    ASSERT_NO_FATAL_FAILURE(StartBalance());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitTrace("MACHINES loaded METTLER(balance)"));
    // A colour of three colorants, for a can of 1 L.
    const QString code = "T010";
    ASSERT_EQ(Ask("openformula CBalanceChild INTMATT " + code + " 1000"), "OK " + code);
    ASSERT_TRUE(WaitAnswer("state", "page=CBalanceChild").contains("page=CBalanceChild"));
    ASSERT_TRUE(WaitTrace("BALMSG1.HTM"));
    ASSERT_TRUE(WaitTrace("BALDSP1.HTM"));
    std::vector<Row> rows = Rows();
    ASSERT_GE(rows.size(), 3u) << Ask("rows page 2800").toStdString(); // the first step and two colorants
    EXPECT_EQ(Done(), 0);
    ASSERT_TRUE(WaitAnswer("eval page:2802 document.getElementById('WEIGHT').textContent", "0.0 g").contains("g"));

    // Enter starts the first colorant: the balance is tared.
    double pan = 0;
    ASSERT_EQ(Ask("click page:2801 ENTER"), "OK");
    ASSERT_TRUE(WaitDone(1));
    ASSERT_TRUE(WaitTrace("BALMSG2.HTM"));
    rows = Rows();
    const double first = rows[1].grams;
    EXPECT_TRUE(WaitAnswer("eval page:2801 document.getElementById('GR').textContent", QString::number(first, 'f', 1))
                    .contains(QString::number(first, 'f', 1)));
    EXPECT_EQ(WaitAnswer("eval page:2802 document.getElementById('SLIDE').getAttribute('data-wwarn')",
                         QString::number(long(first * 1000 + 1e-6))),
              QString::number(long(first * 1000 + 1e-6)));
    pan += first;
    Pan(pan);
    ASSERT_TRUE(WaitAnswer("eval page:2802 document.getElementById('WEIGHT').textContent",
                           QString::number(first, 'f', 1) + " g")
                    .contains(QString::number(first, 'f', 1)));
    ASSERT_EQ(Ask("click page:2801 ENTER"), "OK");
    ASSERT_TRUE(WaitDone(2)) << Ask("rows page 2800").toStdString();

    // The second colorant overshoots by a third: the question, then REBUILD.
    rows = Rows();
    const double second = rows[2].grams;
    const double over = second * 4 / 3 + 0.2;
    pan += over;
    Pan(pan);
    ASSERT_TRUE(
        WaitAnswer("eval page:2802 document.getElementById('WEIGHT').textContent", QString::number(over, 'f', 1) + " g")
            .contains(QString::number(over, 'f', 1)));
    EXPECT_EQ(WaitAnswer("eval page:2802 getComputedStyle(document.getElementById('STOP')).visibility", "visible"),
              "visible");
    QThread::msleep(1000); // the panes' views paint on their own time
    Ask("grab weighing-page.png");
    int mark = int(Trace().size());
    ASSERT_EQ(Ask("click page:2801 ENTER"), "OK");
    ASSERT_TRUE(WaitTrace("BALMSG3.HTM", 15000, mark));
    EXPECT_GE(WaitAnswer("eval page:2801 document.getElementById('PERC').textContent", "1").toInt(), 130);
    // Enter while the question is open only beeps.
    mark = int(Trace().size());
    ASSERT_EQ(Enter(), "sent");
    EXPECT_TRUE(WaitTrace("BEEP", 10000, mark));
    const size_t before = Rows().size();
    mark = int(Trace().size());
    ASSERT_EQ(Ask("click page:2801 REBUILD"), "OK");
    ASSERT_TRUE(WaitTrace("LINK 2801 REBUILD", 15000, mark));
    QElapsedTimer t;
    t.start();
    while (Rows().size() < before + 1 && t.elapsed() < plat::test::Scaled(10000))
        QThread::msleep(50);
    rows = Rows();
    ASSERT_EQ(rows.size(), before + 1) << Ask("rows page 2800").toStdString();
    // The first colorant is topped up at the end of the list.
    EXPECT_EQ(rows.back().name, rows[1].name);
    EXPECT_FALSE(rows.back().done);

    // Every other line at its target, until the end pages.
    for (size_t i = 3; i < rows.size(); ++i) {
        ASSERT_TRUE(WaitDone(int(i))) << Ask("rows page 2800").toStdString();
        const double target = Rows()[i].grams;
        pan += target;
        Pan(pan);
        ASSERT_TRUE(WaitAnswer("eval page:2802 document.getElementById('WEIGHT').textContent",
                               QString::number(target, 'f', 1) + " g")
                        .contains(QString::number(target, 'f', 1)));
        ASSERT_EQ(Ask("click page:2801 ENTER"), "OK");
    }
    ASSERT_TRUE(WaitTrace("BALMSG5.HTM"));
    ASSERT_TRUE(WaitTrace("BALDSP2.HTM"));
    EXPECT_EQ(Done(), int(rows.size()));
    // Nothing is dispensed by a balance: no log, no levels.
    EXPECT_FALSE(QFileInfo::exists(work + "/DISPENSE.LOG"));
    EXPECT_EQ(Bytes(work + "/MACHINES.INI"), machines);
    EXPECT_EQ(program.state(), QProcess::Running);
}

// A dispense from the colour page on a FAST turntable (sim_fast) whose
// status query repeats its final line late and whose first dose comes back
// short: the late line ends nothing, the short dose is booked as what went
// in, the operator is told what is in the can, and no can is counted.
TEST_F(DosingEndToEnd, AShortDoseFromTheColourPageIsToldAndNotCountedAsACan)
{
    QString machines = "[Machine 0]\r\nCod=FAST\r\nDescr=FAST turntable\r\nUnit=1\r\nFraction=100\r\nWeight=0\r\n"
                       "ColGroup=1\r\nCanisters=16\r\nPort=COM5\r\n";
    const char* codes[] = {"TW", "BK", "YO", "RO", "BO", "HY", "YB", "OR",
                           "RN", "MG", "VI", "BU", "BL", "GR", "GO", "UM"};
    for (int i = 0; i < 16; ++i)
        machines += QString("%1=%2;2000;200;1500\r\n").arg(i + 1).arg(codes[i]);
    Write(work + "/MACHINES.INI", machines);
    QFile ini(work + "/TESSORA.INI");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\r\n[FAST]\r\nResult=1\r\n");
    ini.close();
    sim.setProcessEnvironment(env);
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(qEnvironmentVariable("TESSORA_BIN_DIR") + "/sim_fast", {"--com", "5", "--quick"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    ASSERT_TRUE(sim.readLine().startsWith("/dev/"));
    sim.write("late 200 ?\nshort 5\n");
    ASSERT_TRUE(sim.waitForBytesWritten(2000));

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitTrace("MACHINES open"));
    const QString code = "T010";
    ASSERT_EQ(Ask("colour INTMATT " + code), "OK " + code);
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild").contains("page=CColorChild"));
    ASSERT_TRUE(
        WaitAnswer("eval 2001 document.getElementById('2020').style.visibility", "visible").contains("visible"));
    ASSERT_EQ(Ask("click 2001 2020"), "OK");
    ASSERT_TRUE(WaitTrace("The can did not receive the whole formula", 30000)) << Trace().toStdString();

    // FAST.TXT: the first colorant's dose, 5 units short, and the end 1.
    const QString txt = QString::fromLatin1(Bytes(work + "/FAST.TXT"));
    const QRegularExpression col("\tCOL\t(\\S+)\t(\\d+)\t(\\d+)\t0\n");
    const QRegularExpressionMatch first = col.match(txt);
    ASSERT_TRUE(first.hasMatch()) << txt.toStdString();
    const int asked = first.captured(2).toInt(), given = first.captured(3).toInt();
    EXPECT_EQ(given, std::max(0, asked - 5)) << txt.toStdString();
    EXPECT_TRUE(txt.contains("\tEND\t\t\t\t1\n")) << txt.toStdString();
    // The dose that went in is logged; no colour, base or can.
    const QByteArray log = Bytes(work + "/DISPENSE.LOG");
    std::map<int, int> kinds;
    for (int at = 0; at + 44 <= log.size(); at += 44)
        ++kinds[int(static_cast<unsigned char>(log[at + 4]))];
    EXPECT_EQ(kinds[1], given > 0 ? 1 : 0);
    EXPECT_EQ(kinds[2], 0);
    EXPECT_EQ(kinds[3], 0);
    EXPECT_EQ(kinds[4], 0);
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(DosingEndToEnd, ManualTintingOnAHandDispenser)
{
    Write(work + "/MACHINES.INI", "[Machine 0]\r\nCod=NONE\r\nDescr=Hand dispenser\r\nFlags=Y\r\nUnit=1\r\n"
                                  "Fraction=48\r\nWeight=0\r\nColGroup=1\r\n");
    QString cfg = QString::fromLatin1(Bytes(work + "/TESSORA.CFG"));
    cfg.replace("[Options]", "[Options]\r\nManualDispense=1");
    Write(work + "/TESSORA.CFG", cfg);
    ASSERT_NO_FATAL_FAILURE(RegisterRowPanel());
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString code = "T010"; // three colorants
    ASSERT_EQ(Ask("colour INTMATT " + code), "OK " + code);
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild").contains("page=CColorChild"));
    // The colour page's dispense opens the manual tinting page.
    ASSERT_TRUE(
        WaitAnswer("eval 2001 document.getElementById('2020').style.visibility", "visible").contains("visible"));
    ASSERT_EQ(Ask("click 2001 2020"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CTintoManChild").contains("page=CTintoManChild")) << Trace().toStdString();
    // The default start shows the first colorant at once.
    ASSERT_TRUE(WaitTrace("MANMSG2.HTM"));
    ASSERT_TRUE(WaitTrace("MANDSP1.HTM"));
    const int count = int(Rows().size()) - 1;
    ASSERT_GE(count, 1);
    EXPECT_EQ(WaitAnswer("eval page:2802 document.getElementById('HDG1').textContent", "Y"), "Y");
    EXPECT_FALSE(WaitAnswer("eval page:2801 document.getElementById('DESCR').textContent", " - ").isEmpty());
    QThread::msleep(1000);
    Ask("grab manual-tinting-page.png");
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(WaitDone(i + 1)) << Ask("rows page 2800").toStdString();
        EXPECT_FALSE(QFileInfo::exists(work + "/DISPENSE.LOG"));
        ASSERT_EQ(Ask("click page:2801 ENTER"), "OK");
    }
    ASSERT_TRUE(WaitTrace("MANMSG5.HTM"));
    ASSERT_TRUE(WaitTrace("MANUAL logged " + code));
    EXPECT_EQ(Done(), count + 1);
    // Further confirmations only beep; the log is written once.
    // The end page has no Enter of its own: the key link as a page would send it.
    const int mark = int(Trace().size());
    ASSERT_EQ(Enter(), "sent");
    EXPECT_TRUE(WaitTrace("BEEP", 10000, mark));
    EXPECT_EQ(Trace().mid(mark).count("MANUAL logged"), 0);
    // Kinds 1 (one per colorant), 2, 4, 3, each once; 44 bytes a record,
    // the kind after the date.
    const QByteArray log = Bytes(work + "/DISPENSE.LOG");
    ASSERT_GT(log.size(), 0);
    std::map<int, int> kinds;
    const int size = 44;
    for (int at = 0; at + size <= log.size(); at += size)
        ++kinds[int(static_cast<unsigned char>(log[at + 4]))];
    EXPECT_EQ(kinds[2], 1);
    EXPECT_EQ(kinds[4], 1);
    EXPECT_EQ(kinds[3], 1);
    EXPECT_EQ(kinds[1], count); // every colorant of T010 has a quantity
}

TEST_F(DosingEndToEnd, TheDemoOffersAHandDispenserForManualTinting)
{
    // The demo as shipped: its machine choice holds a hand dispenser, and a
    // dispense on it opens the manual tinting page.
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString code = "T010";
    ASSERT_EQ(Ask("colour INTMATT " + code), "OK " + code);
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild").contains("page=CColorChild"));
    EXPECT_TRUE(Ask("state").endsWith("current=0"));
    // The colour group's machines: the dispenser, the balance, the hand
    // dispenser.
    ASSERT_EQ(Ask("pick CMachineChoiceDlg 2"), "OK");
    EXPECT_TRUE(Ask("ctl page 2122 click").startsWith("visible=1 enabled=1"));
    ASSERT_TRUE(WaitAnswer("state", "current=2").endsWith("current=2"));
    ASSERT_TRUE(
        WaitAnswer("eval 2001 document.getElementById('2020').style.visibility", "visible").contains("visible"));
    ASSERT_EQ(Ask("click 2001 2020"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CTintoManChild").contains("page=CTintoManChild")) << Trace().toStdString();
    ASSERT_TRUE(WaitTrace("MANDSP1.HTM"));
    EXPECT_EQ(WaitAnswer("eval page:2802 document.getElementById('HDG1').textContent", "Y"), "Y");
}

// The demo's balance is loaded from the keyboard: its weighing page says
// with which keys.
TEST_F(DosingEndToEnd, TheDemoBalanceSaysWhichKeysLoadIt)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString code = "T010";
    ASSERT_EQ(Ask("colour INTMATT " + code), "OK " + code);
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild").contains("page=CColorChild"));
    ASSERT_EQ(Ask("pick CMachineChoiceDlg 1"), "OK");
    EXPECT_TRUE(Ask("ctl page 2122 click").startsWith("visible=1 enabled=1"));
    ASSERT_TRUE(WaitAnswer("state", "current=1").endsWith("current=1"));
    ASSERT_TRUE(
        WaitAnswer("eval 2001 document.getElementById('2020').style.visibility", "visible").contains("visible"));
    ASSERT_EQ(Ask("click 2001 2020"), "OK");
    ASSERT_TRUE(WaitAnswer("state", "page=CBalanceChild").contains("page=CBalanceChild")) << Trace().toStdString();
    ASSERT_TRUE(WaitTrace("BALMSG1.HTM"));
    EXPECT_EQ(WaitAnswer("eval page:2801 getComputedStyle(document.getElementById('DEMOKEYS')).visibility", "visible"),
              "visible");
    EXPECT_TRUE(Ask("eval page:2801 document.getElementById('DEMOKEYS').textContent").contains("Page Up"));
}

// An operator who holds Enter sends it again and again while the question
// page loads: each press is a link of the page still shown, whose refused
// navigation can cut the message pane's load short or carry its end. The
// question page still comes, with the percentage it was told.
TEST_F(DosingEndToEnd, AShortWeightShowsItsPercentageWhenHeldEnterCutsThePaneLoad)
{
    Write(work + "/MACHINES.INI", "[Machine 0]\r\nCod=METTLER\r\nDescr=Mettler balance\r\nUnit=1\r\nFraction=100\r\n"
                                  "Weight=1\r\nColGroup=1\r\nCanisters=0\r\nPort=COM6\r\nBaud=4800\r\nBits=8\r\n"
                                  "Parity=0\r\nStop=0\r\nPrecision=0.1\r\n");
    ASSERT_NO_FATAL_FAILURE(RegisterRowPanel());
    ASSERT_NO_FATAL_FAILURE(StartBalance());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitTrace("MACHINES loaded METTLER(balance)"));
    ASSERT_EQ(Ask("openformula CBalanceChild INTMATT T010 1000"), "OK T010");
    ASSERT_TRUE(WaitTrace("BALMSG1.HTM"));
    ASSERT_TRUE(WaitTrace("BALDSP1.HTM"));
    ASSERT_TRUE(WaitAnswer("eval page:2802 document.getElementById('WEIGHT').textContent", "0.0 g").contains("g"));
    ASSERT_EQ(Ask("click page:2801 ENTER"), "OK");
    ASSERT_TRUE(WaitDone(1));
    ASSERT_TRUE(WaitTrace("BALMSG2.HTM"));
    // Half the first colorant's target stays on the pan: each Enter is short.
    const double target = Rows()[1].grams;
    const double half = target / 2;
    Pan(half);
    ASSERT_TRUE(
        WaitAnswer("eval page:2802 document.getElementById('WEIGHT').textContent", QString::number(half, 'f', 1) + " g")
            .contains(QString::number(half, 'f', 1)));
    // The browser's order varies from press to press: several rounds of
    // held Enter, each answered "Add more", which weighs the line on.
    const QString heldEnter = "eval page:2801 (function(){var n=0,t=setInterval(function(){"
                              "document.dispatchEvent(new KeyboardEvent('keydown',{key:'Enter'}));"
                              "if(++n>=20)clearInterval(t);},1);return 'held';})()";
    // Rounds go on until a press has met the pane's load (its link found
    // the window busy), which the browser's timing does not promise in any
    // one round.
    const int rounds = 8, roundsAtMost = 32;
    int overlapped = 0;
    bool grabbed = false;
    for (int round = 0; round < roundsAtMost && (round < rounds || overlapped == 0); ++round) {
        SCOPED_TRACE(round);
        // A press of the last burst still on its way can weigh the line
        // again: its question is answered "Add more" as well.
        ASSERT_TRUE(plat::test::WaitFor(
            [&] {
                if (Ask("eval page:2801 document.getElementById('GR').textContent")
                        .contains(QString::number(target, 'f', 1)))
                    return true;
                if (Ask("eval page:2801 String(!!document.getElementById('PERC'))") == "true")
                    Ask("click page:2801 THISCOL");
                return false;
            },
            15000))
            << Trace().toStdString();
        int mark = Mark();
        ASSERT_EQ(Ask(heldEnter), "held");
        ASSERT_TRUE(WaitTrace("LOADED 2801 ", 15000, mark));
        // About half the target (the list shows it rounded).
        QString perc;
        EXPECT_TRUE(plat::test::WaitFor(
            [&] {
                perc = Ask("eval page:2801 document.getElementById('PERC').textContent");
                return perc.toInt() > 0;
            },
            15000))
            << Trace().mid(mark).toStdString();
        ASSERT_GE(perc.toInt(), 40) << perc.toStdString();
        ASSERT_LE(perc.toInt(), 60) << perc.toStdString();
        if (Trace().mid(mark).contains("BEEP busy"))
            ++overlapped;
        if (!grabbed && (Trace().mid(mark).contains("RELOAD 2801") || round == rounds - 1)) {
            QThread::msleep(1000); // the panes' views paint on their own time
            Ask("grab shortfall-page.png");
            grabbed = true;
        }
        mark = Mark();
        ASSERT_EQ(Ask("click page:2801 THISCOL"), "OK");
        ASSERT_TRUE(WaitTrace("BALMSG2.HTM", 15000, mark));
    }
    EXPECT_GT(overlapped, 0) << "no press met the pane's load";
    EXPECT_EQ(program.state(), QProcess::Running);
}
