// The custom formulas, the price list and the statistics through the real
// program: Tessora-e2e offscreen on a copy of the demo installation, driven
// through its test control and read back from its trace and its files.
#include "e2e/harness/DemoRun.h"
#include "platform/testing/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

class FormulasPricesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tmp.path();
        work = root + "/work";
        trace = root + "/trace.txt";
        pictures = qEnvironmentVariable("TESSORA_FORMULAS_PICTURES", root + "/pictures");
        ASSERT_TRUE(e2e::PrepareDemo(root));
        // No technician here to run the administration kit the demo offers
        // while it has no machines file.
        QFile cfg(work + "/TESSORA.CFG");
        ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
        QByteArray text = cfg.readAll();
        cfg.close();
        text.replace("TESSADMIN_Inst=TessAdmin\\TessAdmin.exe /INST", "TESSADMIN_Inst=");
        ASSERT_TRUE(e2e::WriteFile(work + "/TESSORA.CFG", text));
        // A year of dispensing for the statistics, as a new work folder gets.
        ASSERT_EQ(QProcess::execute("python3", {qEnvironmentVariable("TESSORA_SOURCE_DIR") +
                                                    "/data/tools/make_dispense_log.py",
                                                work}),
                  0);
        env = e2e::DemoEnvironment(root);
        // Questions are answered yes; these dialogs run, to be filled and
        // closed through the test control.
        env.insert("TESSORA_AUTO_ANSWER", "6");
        env.insert("TESSORA_TEST_PICTURES", pictures);
        env.insert("TESSORA_RUN_DIALOGS", "CPriceEditDlg,CPriceCopyDlg,CStatPeriodDlg,CQuantityDlg");
        // The statistics show their rows in the list control, registered
        // from the build as the run script does.
        const QString bin = qEnvironmentVariable("TESSORA_BIN_DIR");
        QProcess regsvr;
        regsvr.setProcessEnvironment(env);
        regsvr.start(bin + "/regsvr", {bin + "/libRowPanel40.so"});
        ASSERT_TRUE(regsvr.waitForFinished(20000));
        ASSERT_EQ(regsvr.exitCode(), 0);
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Trace of the program:\n%s\n", Trace().toUtf8().constData());
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
    }
    QString Trace() const { return e2e::ReadText(trace); }
    // Waits until the trace holds `text` (after `from` characters).
    bool WaitTrace(const QString& text, int from = 0, int ms = 20000)
    {
        return e2e::WaitForText(trace, text, from, ms, &first);
    }
    // Starts the program and waits until its delayed start-up has run.
    void StartFirst()
    {
        ASSERT_TRUE(e2e::StartProgram(first, env));
        ASSERT_TRUE(WaitTrace("STARTUP", 0, 60000)) << Trace().toStdString();
    }
    QString Ask(const QString& line) { return e2e::AskControl(sock, root + "/run/test.sock", line, 10000, &first); }
    // Clicks the link of a window whose address is `href`.
    QString ClickHref(int window, const QString& href) { return Ask(QString("clickhref %1 %2").arg(window).arg(href)); }
    // Waits until the control's answer to `line` satisfies `ok`.
    bool WaitFor(const QString& line, const std::function<bool(const QString&)>& ok)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(10000)) {
            if (ok(Ask(line)))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    bool WaitState(const QString& part)
    {
        return WaitFor("state", [&](const QString& a) { return a.contains(part); });
    }
    bool WaitEval(int window, const QString& script, const QString& expected)
    {
        return WaitEval(QString::number(window), script, expected);
    }
    bool WaitEval(const QString& window, const QString& script, const QString& expected)
    {
        return WaitFor(QString("eval %1 %2").arg(window).arg(script), [&](const QString& a) { return a == expected; });
    }
    // A control of the page or of the dialog that is up, acted on as
    // "ctl" does; true when it answered with its state.
    bool Ctl(const QString& where, const QString& what)
    {
        return Ask("ctl " + where + " " + what).startsWith("visible=");
    }
    // The cells of a list's rows, as "rows" answers them.
    QList<QStringList> Rows(const QString& where, const QString& id)
    {
        QList<QStringList> rows;
        const QString answer = Ask("rows " + where + " " + id);
        const QString shown = answer.section(' ', 1);
        if (answer.section(' ', 0, 0).toInt() > 0)
            for (const QString& r : shown.split(" | "))
                rows << r.split('\t');
        return rows;
    }
    QString Cell(const QString& id, int row, int column)
    {
        const QList<QStringList> rows = Rows("page", id);
        // Right-aligned columns end in a space.
        return row < rows.size() && column < rows[row].size() ? rows[row][column].trimmed() : QString("(none)");
    }
    bool WaitCell(const QString& id, int row, int column, const QString& expected)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(10000)) {
            if (Cell(id, row, column) == expected)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Waits for the dialog of class `dialog`, asked for after `from`, to be
    // up; the caller fills it, `CloseDialog` OKs it.
    void WaitDialog(const QString& dialog, int from)
    {
        ASSERT_TRUE(WaitTrace("DIALOG " + dialog, from)) << dialog.toStdString();
        ASSERT_TRUE(WaitFor("ctl dialog 1", [](const QString& a) { return a.startsWith("visible=1"); }))
            << dialog.toStdString();
    }
    void CloseDialog(const QString& dialog, int from)
    {
        EXPECT_TRUE(Ctl("dialog", "1 click"));
        EXPECT_TRUE(WaitTrace("DIALOG " + dialog + " 1", from)) << dialog.toStdString();
    }
    int Mark() const { return int(Trace().size()); }
    QString IniValue(const QString& key)
    {
        QFile f(work + "/TESSORA.INI");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.trimmed().startsWith((key + "=").toUtf8()))
                return QString::fromUtf8(line.trimmed().mid(key.size() + 1));
        return {};
    }

    QTemporaryDir tmp;
    QString root, work, trace, pictures;
    QProcessEnvironment env;
    QProcess first;
    QLocalSocket sock;
};

} // namespace

TEST_F(FormulasPricesEndToEnd, CustomFormulasPricesAndStatistics)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    ASSERT_TRUE(WaitTrace("MACHINES startup done"));

    // Group 1, then the custom formula menu and its list: the demo's waiting
    // files are stored, the one of an unsupported version stays.
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2048"), "OK");
    ASSERT_TRUE(WaitTrace("/BACKS/EN/GRCHOISE.HTM"));
    int m = Mark();
    EXPECT_EQ(Ask("click 2000 2651"), "OK");
    ASSERT_TRUE(WaitState("group=1"));
    ASSERT_TRUE(WaitTrace("/BACKS/EN/MAIN1.HTM", m));
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2034"), "OK");
    ASSERT_TRUE(WaitState("page=CManChild"));
    ASSERT_TRUE(WaitTrace("/BACKS/EN/MANUAL1.HTM", m));
    // The title bar names the page as its heading does.
    ASSERT_TRUE(WaitEval("page", "String(!!document.querySelector('h1'))", "true"));
    const QString title = Ask("eval 0 document.getElementById('Title').textContent");
    const QString heading = Ask("eval page document.querySelector('h1').textContent");
    EXPECT_FALSE(title.isEmpty());
    EXPECT_TRUE(heading.startsWith(title)) << title.toStdString() << " / " << heading.toStdString();
    m = Mark();
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.2601"), "OK");
    ASSERT_TRUE(WaitState("page=CManListChild"));
    EXPECT_TRUE(WaitTrace("CUSTOM import 3/4", m));
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/CUSTOM/OLD_SHOP_FORMAT.TXT"));
    EXPECT_FALSE(QFile::exists(work + "/DATABASE/CUSTOM/INTMATT_SUNNY_HALL.TXT"));
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/CUSTOM/Custom.mdb"));
    EXPECT_EQ(Ask("grab custom.png"), "OK");
    EXPECT_EQ(Ask("click 2002 2011"), "OK");
    ASSERT_TRUE(WaitState("page=CManChild"));
    EXPECT_TRUE(WaitEval("page", "String(!!document.getElementById('2604'))", "true"));

    // Export every formula: the folder chooser is answered, the question
    // is answered yes, TESSORA.1 and one readable file per formula follow.
    m = Mark();
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.2604"), "OK");
    ASSERT_TRUE(WaitState("page=CManListChild"));
    EXPECT_TRUE(WaitFor("rows page 2705", [](const QString& a) { return a.section(' ', 0, 0) == "3"; }));
    EXPECT_TRUE(Ctl("page", "2706 click"));
    QDir().mkpath(tmp.path() + "/export");
    EXPECT_EQ(Ask("folder " + tmp.path() + "/export"), "OK");
    EXPECT_TRUE(Ctl("page", "2703 click"));
    ASSERT_TRUE(WaitTrace("DIALOG BrowseFolder", m));
    EXPECT_TRUE(WaitTrace("CUSTOM export 3 ok", m));
    EXPECT_TRUE(QFile::exists(tmp.path() + "/export/TESSORA.1"));
    EXPECT_EQ(QDir(tmp.path() + "/export/CUSTOM").entryList({"*.TXT"}).size(), 3);
    QFile exported(tmp.path() + "/export/CUSTOM/Interior_matt_emulsion_SUNNY_HALL.TXT");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().contains("Codice=SUNNY HALL"));
    EXPECT_EQ(Ask("click 2002 2010"), "OK");
    EXPECT_TRUE(WaitState("page=none stack=0"));

    // A new formula (2600) opens the colour window: two colorants, the
    // price line under them, saved; the list shows it first.
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2034"), "OK");
    ASSERT_TRUE(WaitState("page=CManChild"));
    ASSERT_TRUE(WaitTrace("/BACKS/EN/MANUAL1.HTM", m));
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.2600"), "OK");
    ASSERT_TRUE(WaitState("page=CColorChild"));
    EXPECT_TRUE(Ctl("page", "2101 text End-to-end paint"));
    EXPECT_TRUE(Ctl("page", "2103 text E2E-1"));
    EXPECT_TRUE(Ctl("page", "2105 text P"));
    for (const auto& [opener, steps] : std::vector<std::pair<QString, QStringList>>{
             {"2200", {"1150 select 0", "1147 text 25"}}, // titanium white, 25 g
             {"2201", {"1147 text 4"}}}) {                // carbon black, 4 units
        EXPECT_TRUE(Ctl("page", opener + " click"));
        ASSERT_TRUE(WaitFor("ctl dialog 1", [](const QString& a) { return a.startsWith("visible=1"); }))
            << opener.toStdString();
        for (const QString& step : steps)
            EXPECT_TRUE(Ctl("dialog", step)) << step.toStdString();
        EXPECT_TRUE(Ctl("dialog", "1 click"));
        ASSERT_TRUE(WaitFor("ctl dialog 1", [](const QString& a) { return a.startsWith("ERR"); }));
    }
    EXPECT_TRUE(WaitFor("rows page 2119", [](const QString& a) { return a.startsWith("2 TW\t"); }))
        << Ask("rows page 2119").toStdString();
    // The price engine's line: the can and the unit under the current list;
    // no product, so no base price.
    const QString priceLine = Ask("ctl page 2118");
    EXPECT_TRUE(priceLine.contains("text=Can: ") && priceLine.endsWith("No price for this base"))
        << priceLine.toStdString();
    EXPECT_EQ(Ask("grab colour-window-prices.png"), "OK");
    EXPECT_TRUE(WaitEval(2001, "document.getElementById('2025').style.visibility", "visible"));
    m = Mark();
    EXPECT_EQ(Ask("click 2001 2025"), "OK");
    ASSERT_TRUE(WaitTrace("FORWARD 2025 CColorChild", m));
    EXPECT_EQ(Ask("click 2002 2011"), "OK");
    ASSERT_TRUE(WaitState("page=CManChild"));
    EXPECT_TRUE(WaitEval("page", "String(!!document.getElementById('2601'))", "true"));
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.2601"), "OK");
    ASSERT_TRUE(WaitState("page=CManListChild"));
    EXPECT_TRUE(WaitFor("rows page 2705", [](const QString& a) { return a.startsWith("4 "); }));
    EXPECT_EQ(Cell("2705", 0, 1), "E2E-1") << Ask("rows page 2705").toStdString();
    EXPECT_EQ(Ask("click 2002 2010"), "OK");
    EXPECT_TRUE(WaitState("page=none stack=0"));

    // The price list from the configuration page, once its page is there.
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2036"), "OK");
    ASSERT_TRUE(WaitState("page=CConfigChild stack=1"));
    ASSERT_TRUE(WaitTrace("/BACKS/EN/CONFIG.HTM", m));
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.3100"), "OK");
    ASSERT_TRUE(WaitState("page=CPriceChild stack=2"));
    EXPECT_TRUE(WaitEval(0, "document.getElementById('Title').textContent", "Price lists"));
    EXPECT_EQ(Ask("grab price-list.png"), "OK");
    QImage shot(pictures + "/price-list.png");
    ASSERT_FALSE(shot.isNull());
    if (const char* keep = std::getenv("TESSORA_PRICE_SHOT"))
        shot.save(QString::fromLocal8Bit(keep));

    // A colorant price edited (the first row, group 1's black).
    EXPECT_EQ(Cell("3250", 0, 3), "BK");
    EXPECT_TRUE(Ctl("page", "3250 select 0"));
    m = Mark();
    EXPECT_TRUE(Ctl("page", "3251 click"));
    ASSERT_NO_FATAL_FAILURE(WaitDialog("CPriceEditDlg", m));
    EXPECT_TRUE(Ctl("dialog", "1001 text 12,5"));
    CloseDialog("CPriceEditDlg", m);
    EXPECT_TRUE(WaitCell("3250", 0, 5, "12.50"));

    // Another list: Trade.
    EXPECT_TRUE(Ctl("page", "3254 select 1"));
    EXPECT_TRUE(WaitFor("ctl page 3254", [](const QString& a) { return a.endsWith("text=Trade"); }));
    QElapsedTimer stored;
    stored.start();
    while (IniValue("CurPricelist") != "1" && stored.elapsed() < plat::test::Scaled(5000))
        QThread::msleep(50);
    EXPECT_EQ(IniValue("CurPricelist"), "1");
    EXPECT_TRUE(WaitCell("3250", 0, 5, "18.70")); // black's Trade price a litre

    // Trade derived from Retail plus 10 %: black 12.5 becomes 13.75.
    m = Mark();
    EXPECT_TRUE(Ctl("page", "3253 click"));
    ASSERT_NO_FATAL_FAILURE(WaitDialog("CPriceCopyDlg", m));
    EXPECT_TRUE(Ask("ctl dialog 1176").endsWith("text=Retail"));
    EXPECT_TRUE(Ctl("dialog", "1178 text 10"));
    CloseDialog("CPriceCopyDlg", m);
    EXPECT_TRUE(WaitCell("3250", 0, 5, "13.75"));

    // Back to the configuration page, then the statistics: the formulas
    // dispensed in the demo year.
    EXPECT_EQ(Ask("click 2002 2011"), "OK");
    ASSERT_TRUE(WaitState("page=CConfigChild"));
    EXPECT_TRUE(WaitEval("page", "String(!!document.getElementById('3102'))", "true"));
    m = Mark();
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.3102"), "OK");
    ASSERT_TRUE(WaitState("page=CStatChild"));
    ASSERT_TRUE(WaitTrace("/BACKS/EN/STAT.HTM", m));
    m = Mark();
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.3152"), "OK");
    ASSERT_TRUE(WaitState("page=CStatResChild"));
    EXPECT_TRUE(WaitTrace("STATROWS 12", m));
    EXPECT_EQ(Ask("click 2002 2011"), "OK");
    ASSERT_TRUE(WaitState("page=CStatChild"));
    EXPECT_TRUE(WaitEval("page", "String(!!document.getElementById('3150'))", "true"));

    // Colorant consumption over twelve months (monthly basis).
    m = Mark();
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.3150"), "OK");
    ASSERT_NO_FATAL_FAILURE(WaitDialog("CStatPeriodDlg", m));
    EXPECT_TRUE(Ctl("dialog", "1004 text 12"));
    CloseDialog("CStatPeriodDlg", m);
    ASSERT_TRUE(WaitState("page=CStatResChild"));
    EXPECT_TRUE(WaitTrace("STATROWS 16", m));
    EXPECT_EQ(Ask("grab statistics.png"), "OK");
}
