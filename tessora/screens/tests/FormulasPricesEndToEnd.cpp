// The custom formulas, the price list and the statistics through the real
// program: Tessora-e2e offscreen on a copy of the demo installation, driven
// through its test control and read back from its trace and its files.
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

namespace {

class FormulasPricesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString src = qEnvironmentVariable("TESSORA_SOURCE_DIR") + "/data/demo";
        work = tmp.path() + "/work";
        ASSERT_EQ(QProcess::execute("cp", {"-r", src, work}), 0);
        QDir().mkpath(tmp.path() + "/prog");
        QDir().mkpath(tmp.path() + "/reg");
        QDir().mkpath(tmp.path() + "/run");
        QFile(tmp.path() + "/run").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        pictures = tmp.path() + "/pictures";
        QDir().mkpath(pictures);
        Write(tmp.path() + "/prog/TESSORA.INI", "[Directories]\r\nWork=" + work + "/\r\n");
        Write(work + "/WINTINT.INI", "[Const]\r\nDelayPost=1\r\n");
        // No technician here to run the administration kit the demo offers
        // while it has no machines file.
        QFile cfg(work + "/TESSORA.CFG");
        ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
        QByteArray text = cfg.readAll();
        cfg.close();
        text.replace("TESSADMIN_Inst=TessAdmin\\TessAdmin.exe /INST", "TESSADMIN_Inst=");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write(text);
        cfg.close();
        // A year of dispensing for the statistics, as a new work folder gets.
        ASSERT_EQ(QProcess::execute("python3", {qEnvironmentVariable("TESSORA_SOURCE_DIR") +
                                                    "/data/tools/make_dispense_log.py",
                                                work}),
                  0);
        trace = tmp.path() + "/trace.txt";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSORA_PROGRAM_INI", tmp.path() + "/prog/TESSORA.INI");
        env.insert("TESSORA_REGISTRY_DIR", tmp.path() + "/reg");
        env.insert("XDG_RUNTIME_DIR", tmp.path() + "/run");
        env.insert("TESSORA_TRACE", trace);
        // Questions are answered yes; these dialogs run, to be filled and
        // closed through the test control.
        env.insert("TESSORA_AUTO_ANSWER", "6");
        env.insert("TESSORA_RUN_DIALOGS", "CPriceEditDlg,CPriceCopyDlg,CStatPeriodDlg,BrowseFolder");
        env.insert("TESSORA_TEST_SOCKET", tmp.path() + "/run/test.sock");
        env.insert("TESSORA_TEST_PICTURES", pictures);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program = qEnvironmentVariable("TESSORA_BIN_DIR") + "/Tessora-e2e";
        // The statistics show their rows in the list control, registered
        // from the build as the run script does.
        QProcess regsvr;
        regsvr.setProcessEnvironment(env);
        regsvr.start(qEnvironmentVariable("TESSORA_BIN_DIR") + "/regsvr",
                     {qEnvironmentVariable("TESSORA_BIN_DIR") + "/libRowPanel40.so"});
        ASSERT_TRUE(regsvr.waitForFinished(10000));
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
    static void Write(const QString& path, const QString& text)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    QString Trace() const
    {
        QFile f(trace);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Waits until the trace holds `text` (after `from` characters).
    bool WaitTrace(const QString& text, int from = 0, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (Trace().indexOf(text, from) >= 0)
                return true;
            if (first.state() == QProcess::NotRunning)
                return Trace().indexOf(text, from) >= 0;
            QThread::msleep(50);
        }
        return false;
    }
    // Starts the program and waits until its delayed start-up has run.
    void StartFirst()
    {
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(program, {});
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(WaitTrace("STARTUP", 0, 60000)) << Trace().toStdString();
    }
    QString Ask(const QString& line)
    {
        // The control opens as the main loop starts: give it a moment.
        QElapsedTimer connecting;
        connecting.start();
        while (sock.state() != QLocalSocket::ConnectedState) {
            sock.connectToServer(tmp.path() + "/run/test.sock");
            if (sock.waitForConnected(1000))
                break;
            if (connecting.elapsed() > 10000 || first.state() == QProcess::NotRunning)
                return "no connection";
            QThread::msleep(100);
        }
        sock.write((line + "\n").toUtf8());
        sock.flush();
        QElapsedTimer t;
        t.start();
        while (!sock.canReadLine() && t.elapsed() < 15000)
            sock.waitForReadyRead(100);
        return QString::fromUtf8(sock.readLine()).trimmed();
    }
    // Clicks the link of a window whose address is `href`.
    QString ClickHref(int window, const QString& href) { return Ask(QString("clickhref %1 %2").arg(window).arg(href)); }
    // Waits until the state line contains `part`.
    bool WaitState(const QString& part)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (Ask("state").contains(part))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Waits until the script's answer in the window is `expected`.
    bool WaitEval(int window, const QString& script, const QString& expected)
    {
        return WaitEval(QString::number(window), script, expected);
    }
    bool WaitEval(const QString& window, const QString& script, const QString& expected)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (Ask(QString("eval %1 %2").arg(window).arg(script)) == expected)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    int Mark() const { return int(Trace().size()); }
    // Waits until the control's answer is `expected`.
    bool WaitAsk(const QString& line, const QString& expected)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (Ask(line) == expected)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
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
    QString work, trace, program, pictures;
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
    EXPECT_TRUE(WaitAsk("widget 2705 count", "3"));
    EXPECT_EQ(Ask("widget 2706 click"), "OK");
    QDir().mkpath(tmp.path() + "/export");
    EXPECT_EQ(Ask("widget 2703 click"), "OK");
    ASSERT_TRUE(WaitTrace("DIALOG RUN BrowseFolder", m));
    EXPECT_TRUE(WaitAsk("widget dialog choose " + tmp.path() + "/export", "OK"));
    EXPECT_TRUE(WaitTrace("CUSTOM export 3 ok", m));
    EXPECT_TRUE(QFile::exists(tmp.path() + "/export/TESSORA.1"));
    EXPECT_EQ(QDir(tmp.path() + "/export/CUSTOM").entryList({"*.TXT"}).size(), 3);
    QFile exported(tmp.path() + "/export/CUSTOM/Interior_matt_emulsion_SUNNY_HALL.TXT");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().contains("Codice=SUNNY HALL"));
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
    EXPECT_EQ(Ask("widget 3250 cell 0 3"), "BK");
    EXPECT_EQ(Ask("widget 3250 select 0"), "OK");
    m = Mark();
    EXPECT_EQ(Ask("widget 3251 click"), "OK");
    ASSERT_TRUE(WaitTrace("DIALOG RUN CPriceEditDlg", m));
    EXPECT_EQ(Ask("widget 1001 settext 12,5"), "OK");
    EXPECT_EQ(Ask("widget 1 click"), "OK");
    EXPECT_TRUE(WaitTrace("DIALOG END CPriceEditDlg 1", m));
    EXPECT_TRUE(WaitAsk("widget 3250 cell 0 5", "13"));

    // Another list: Trade.
    EXPECT_EQ(Ask("widget 3254 select 1"), "OK");
    EXPECT_TRUE(WaitAsk("widget 3254 text", "Trade"));
    QElapsedTimer stored;
    stored.start();
    while (IniValue("CurPricelist") != "1" && stored.elapsed() < 5000)
        QThread::msleep(50);
    EXPECT_EQ(IniValue("CurPricelist"), "1");
    EXPECT_TRUE(WaitAsk("widget 3250 cell 0 5", "35"));

    // Trade derived from Retail plus 10 %: black 12.5 becomes 13.75.
    m = Mark();
    EXPECT_EQ(Ask("widget 3253 click"), "OK");
    ASSERT_TRUE(WaitTrace("DIALOG RUN CPriceCopyDlg", m));
    EXPECT_EQ(Ask("widget 1176 text"), "Retail");
    EXPECT_EQ(Ask("widget 1178 settext 10"), "OK");
    EXPECT_EQ(Ask("widget 1 click"), "OK");
    EXPECT_TRUE(WaitTrace("DIALOG END CPriceCopyDlg 1", m));
    EXPECT_TRUE(WaitAsk("widget 3250 cell 0 5", "14"));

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
    ASSERT_TRUE(WaitTrace("DIALOG RUN CStatPeriodDlg", m));
    EXPECT_EQ(Ask("widget 1004 settext 12"), "OK");
    EXPECT_EQ(Ask("widget 1 click"), "OK");
    ASSERT_TRUE(WaitState("page=CStatResChild"));
    EXPECT_TRUE(WaitTrace("STATROWS 16", m));
    EXPECT_EQ(Ask("grab statistics.png"), "OK");
}
