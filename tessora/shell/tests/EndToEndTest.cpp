// Starts Tessora-e2e (the program plus its test control) offscreen on a copy
// of the demo installation and checks what the operator sees, through the
// program's trace and its test control socket. The shipped Tessora is
// checked to have no control at all.
#include "e2e/harness/DemoRun.h"
#include "platform/testing/WaitFor.h"
#include "platform/prompt.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/shell/tests/ShellTestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = tmp.path() + "/work";
        pictures = tmp.path() + "/pictures";
        ASSERT_TRUE(e2e::PrepareDemo(tmp.path()));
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
        trace = tmp.path() + "/trace.txt";
        env = e2e::DemoEnvironment(tmp.path());
        program = e2e::TessoraE2e();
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
    QString Trace() const { return e2e::ReadText(trace); }
    // Waits until the trace holds `text` (after `from` characters).
    bool WaitTrace(const QString& text, int from = 0, int ms = 20000)
    {
        return e2e::WaitForText(trace, text, from, ms, &first);
    }
    // Starts the program and waits until its delayed start-up has run.
    void StartFirst()
    {
        ASSERT_TRUE(e2e::StartProgram(first, env, program));
        ASSERT_TRUE(WaitTrace("STARTUP", 0, 120000)) << Trace().toStdString();
    }
    QString Ask(const QString& line)
    {
        return e2e::AskControl(sock, tmp.path() + "/run/test.sock", line, 10000, &first);
    }
    // Clicks the link of a window whose address is `href`.
    QString ClickHref(int window, const QString& href) { return Ask(QString("clickhref %1 %2").arg(window).arg(href)); }
    // Waits until the state line contains `part`.
    bool WaitState(const QString& part)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(10000)) {
            if (Ask("state").contains(part))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Waits until the script's answer in the window is `expected`.
    bool WaitEval(int window, const QString& script, const QString& expected)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < plat::test::Scaled(10000)) {
            if (Ask(QString("eval %1 %2").arg(window).arg(script)) == expected)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    int Mark() const { return int(Trace().size()); }

    QTemporaryDir tmp;
    QString work, trace, program, pictures;
    QProcessEnvironment env;
    QProcess first;
    QLocalSocket sock;
};

} // namespace

// Every archive below BIN with the codes of its records, in file order; a
// record that cannot be read ends its list short of the header's count.
std::map<std::string, std::vector<std::string>> ArchivesIn(const QString& bin)
{
    std::map<std::string, std::vector<std::string>> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(bin.toStdString(), ec)) {
        if (!e.is_regular_file() || QString::fromStdString(e.path().extension().string()).toUpper() != ".BIN")
            continue;
        const std::string name = std::filesystem::relative(e.path(), bin.toStdString()).string();
        DWORD count = 0;
        ARCHIVE* ar = ArchiveOpen(e.path().string(), &count);
        if (!ar) {
            out[name] = {"(unreadable)"};
            continue;
        }
        std::vector<std::string>& codes = out[name];
        COLORREC rec;
        while (codes.size() < count && ArchiveReadNext(ar, &rec))
            codes.push_back(RecText(rec.Code) + "/" + RecText(rec.Base) + "/" + RecText(rec.Dye[0]));
        if (codes.size() != count)
            codes.push_back("(short)");
        ArchiveClose(ar);
    }
    return out;
}

TEST_F(EndToEnd, TheDataUpdateRunsAtStartUpAndFromTheConfigurationPage)
{
    // Every archive the installation ships has its source in the update
    // folder: the first start and a rebuild give the same archives back.
    const auto shipped = ArchivesIn(work + "/BIN");
    ASSERT_GE(shipped.size(), 7u);
    // Every question is answered Yes: the rebuild's question among them.
    env.insert("TESSORA_AUTO_ANSWER", QString::number(IDYES));

    // A fresh installation: the first start creates and fills every database
    // and builds the colour tables of the update folder.
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    ASSERT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok"));
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/Prices.mdb"));
    EXPECT_TRUE(QFile::exists(work + "/DATABASE/CUSTOM/Measure.mdb"));
    EXPECT_FALSE(QFile::exists(work + "/DATABASE/PRICES.DAT")); // imported
    EXPECT_TRUE(QFile::exists(work + "/BIN/COLORS/SEASON.BIN"));
    EXPECT_TRUE(QFile::exists(work + "/BIN/IMPORT/SHOPMATCH.BIN"));

    // From the configuration page: the question is answered (yes, rebuild),
    // the update runs again and says it is done.
    ASSERT_TRUE(WaitTrace("MACHINES startup done"));
    int m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2036"), "OK");
    ASSERT_TRUE(WaitState("page=CConfigChild stack=1"));
    ASSERT_TRUE(WaitTrace("LOADED -1 ", m));
    m = Mark();
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.3104"), "OK");
    ASSERT_TRUE(WaitTrace("MESSAGE", m));
    EXPECT_TRUE(WaitTrace("DATABASES prices 1 measures 1 ok", m));
    EXPECT_TRUE(WaitTrace("Operation completed.", m));
    EXPECT_TRUE(QFile::exists(work + "/BIN/COLORS/SEASON.BIN"));
    const auto rebuilt = ArchivesIn(work + "/BIN");
    for (const auto& [name, codes] : shipped) {
        auto it = rebuilt.find(name);
        ASSERT_NE(it, rebuilt.end()) << name << " is gone after the rebuild";
        EXPECT_FALSE(codes.empty()) << name;
        EXPECT_EQ(it->second, codes) << name;
    }
}

TEST_F(EndToEnd, AnOperatorsRoundOfTheMainWindow)
{
    // The main page and both panes load, then the delayed start-up runs and
    // the machine timers are armed.
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    for (const char* page : {"LOADED 0 FILE://", "LOADED 2001 FILE://", "LOADED 2002 FILE://"})
        EXPECT_TRUE(Trace().contains(page)) << page;
    EXPECT_TRUE(Trace().contains(QRegularExpression("LOADED 2000 \\S*/BACKS/EN/MAIN.HTM")));
    // The data update (product and colorant lists, databases, archives) ends.
    EXPECT_TRUE(WaitTrace("LISTS "));
    EXPECT_TRUE(WaitTrace("MACHINES startup done"));
    EXPECT_TRUE(Ask("state").contains("page=none stack=0"));
    EXPECT_TRUE(Ask("state").contains("visible=1"));

    // Credits page; a toolbar command reaches it; back.
    int m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2032"), "OK");
    ASSERT_TRUE(WaitState("page=CCreditsChild stack=1"));
    EXPECT_TRUE(WaitEval(2002, "document.getElementById('2011').style.visibility", "visible"));
    ASSERT_TRUE(WaitTrace("LOADED -1 ", m));
    EXPECT_EQ(Ask("click 2001 2020"), "OK");
    EXPECT_TRUE(WaitTrace("FORWARD 2020 CCreditsChild", m));
    EXPECT_EQ(Ask("click 2002 2011"), "OK");
    EXPECT_TRUE(WaitState("page=none stack=0"));

    // A NAV link loads a page of the same folder into the page area, and back.
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:NAV.INFO"), "OK");
    EXPECT_TRUE(WaitTrace("/BACKS/EN/INFO.HTM", m));
    m = Mark();
    EXPECT_EQ(Ask("click 2000 back"), "OK");
    EXPECT_TRUE(WaitTrace("LOADED 2000 ", m));
    EXPECT_TRUE(WaitTrace("/BACKS/EN/MAIN.HTM", m));

    // Colour groups: each has its colorants and its own page.
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2048"), "OK");
    ASSERT_TRUE(WaitTrace("/BACKS/EN/GRCHOISE.HTM", m));
    EXPECT_TRUE(WaitEval(0, "document.getElementById('Title').textContent", "Choose a colour group"));
    m = Mark();
    EXPECT_EQ(Ask("click 2000 2652"), "OK");
    EXPECT_TRUE(WaitTrace("/BACKS/EN/MAIN2.HTM", m));
    EXPECT_FALSE(Trace().mid(m).contains("BEEP no colorants"));
    EXPECT_TRUE(WaitState("group=2"));
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2048"), "OK");
    ASSERT_TRUE(WaitTrace("/BACKS/EN/GRCHOISE.HTM", m));
    EXPECT_EQ(Ask("click 2000 2651"), "OK");
    EXPECT_TRUE(WaitTrace("/BACKS/EN/MAIN1.HTM", m));
    EXPECT_TRUE(WaitState("group=1"));
    // The custom formula tile: its page is part of the program.
    EXPECT_TRUE(WaitEval(2000, "String(document.getElementById('2034').hasAttribute('href'))", "true"));
    // The shop page and back: the group's own page again.
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:NAV.INFO"), "OK");
    EXPECT_TRUE(WaitTrace("/BACKS/EN/INFO.HTM", m));
    m = Mark();
    EXPECT_EQ(Ask("click 2000 back"), "OK");
    EXPECT_TRUE(WaitTrace("/BACKS/EN/MAIN1.HTM", m));
    EXPECT_FALSE(Trace().mid(m).contains("/BACKS/EN/MAIN.HTM"));

    // The configuration page leads to the monitor calibration.
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2036"), "OK");
    ASSERT_TRUE(WaitState("page=CConfigChild stack=1"));
    ASSERT_TRUE(WaitTrace("LOADED -1 ", m));
    m = Mark();
    EXPECT_EQ(Ask("clickhref page EVENT:CMD.2031"), "OK");
    EXPECT_TRUE(WaitTrace("DIALOG CGammaDlg", m));
    EXPECT_EQ(Ask("click 2002 2010"), "OK");
    EXPECT_TRUE(WaitState("page=none stack=0"));

    // Configuration page (no password set), then home.
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2036"), "OK");
    ASSERT_TRUE(WaitState("page=CConfigChild stack=1"));
    EXPECT_EQ(Ask("click 2002 2010"), "OK");
    EXPECT_TRUE(WaitState("page=none stack=0"));

    // A page that fails its check is refused with the message.
    {
        std::fstream f((work + "/BACKS/En/CREDITS.HTM").toStdString(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.put('#');
    }
    m = Mark();
    EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2032"), "OK");
    EXPECT_TRUE(WaitTrace("MESSAGE Can't validate ", m));
    EXPECT_TRUE(Trace().mid(m).contains("CREDITS.HTM"));
    EXPECT_EQ(Ask("click 2002 2010"), "OK");
    EXPECT_TRUE(WaitState("page=none stack=0"));

    // A second start raises the first and ends at once.
    m = Mark();
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitTrace("RAISED", m));
    EXPECT_TRUE(Trace().mid(m).contains("SECOND INSTANCE"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // Exit from the main page.
    ClickHref(2000, "EVENT:CMD.2030"); // the answer may be lost as the program ends
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(Trace().contains("MACHINES close"));
    EXPECT_TRUE(Trace().contains("EXIT 0"));
}

TEST_F(EndToEnd, MissingOrChangedPagesKeepTheWindowAndTheStartUpWaits)
{
    auto run = [&] {
        sock.abort();
        QFile::remove(trace);
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(program, {});
        return first.waitForStarted(10000);
    };
    auto stop = [&] {
        first.kill();
        first.waitForFinished(10000);
    };

    // Nothing more can happen once the engine check has let the start-up
    // through, the panes that exist have loaded and two answers of the test
    // control have come back after it (a start-up posted by then has run).
    auto settled = [&](std::initializer_list<const char*> panes) {
        if (!WaitTrace("ENGINE ready"))
            return false;
        for (const char* pane : panes)
            if (!WaitTrace(pane))
                return false;
        return Ask("state").contains(" started=") && Ask("state").contains(" started=");
    };
    // The first page of a fresh engine may take long on a busy machine.
    const int firstLoadMs = 120000;

    // A missing toolbar: no message, the rest loads, and the start-up waits
    // for the toolbar that never comes.
    QFile::remove(work + "/BACKS/En/TOOLBAR.HTM");
    ASSERT_TRUE(run());
    ASSERT_TRUE(WaitTrace("LOADED 2002 ", 0, firstLoadMs));
    ASSERT_TRUE(settled({"LOADED 2000 ", "LOADED 0 "})) << Trace().toStdString();
    EXPECT_FALSE(Trace().contains("MESSAGE Can't"));
    EXPECT_FALSE(Trace().contains("STARTUP"));
    EXPECT_TRUE(Ask("state").contains("started=0 visible=1"));
    stop();

    // A main page changed after it was stamped: the page check says so, and
    // the program stays, its window shown.
    {
        std::fstream f((work + "/BACKS/En/BACK.HTM").toStdString(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.put('#');
    }
    ASSERT_TRUE(run());
    ASSERT_TRUE(WaitTrace("MESSAGE Can't validate ", 0, firstLoadMs));
    EXPECT_TRUE(Trace().contains("BACK.HTM"));
    ASSERT_TRUE(settled({"MISSING 2001 ", "LOADED 2002 "})) << Trace().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(Ask("state").contains("visible=1"));
    stop();

    // Without a main page at all: silent, and still running.
    QFile::remove(work + "/BACKS/En/BACK.HTM");
    ASSERT_TRUE(run());
    ASSERT_TRUE(WaitTrace("NO MAIN PAGE", 0, firstLoadMs));
    ASSERT_TRUE(settled({"MISSING 2001 ", "LOADED 2002 "})) << Trace().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(Trace().contains("MESSAGE Can't"));
    EXPECT_TRUE(Ask("state").contains("visible=1"));
    stop();
}

TEST_F(EndToEnd, TheInstrumentChosenOnTheConfigurationPageDecidesTheMeasuringEntry)
{
    // The demo measures with the simulated instrument.
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    ASSERT_TRUE(WaitTrace("MACHINES startup done"));
    const QString href = "document.getElementById('2038').getAttribute('href')";
    EXPECT_TRUE(WaitEval(2000, href, "EVENT:CMD.2038"));

    struct Case {
        int row; // in the dialog's list; -1 none chosen
        const char* key;
        bool enabled;
    } cases[] = {{-1, "NONE", false}, {3, "XRITESP62", true}, {7, "GRETAGMACBETHXTH", false}, {2, "RANDOM", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        int m = Mark();
        EXPECT_EQ(ClickHref(2000, "EVENT:CMD.2036"), "OK");
        ASSERT_TRUE(WaitState("page=CConfigChild stack=1"));
        ASSERT_TRUE(WaitTrace("LOADED -1 ", m));
        m = Mark();
        EXPECT_EQ(Ask(QString("pick CInstrumentDlg %1").arg(c.row)), "OK");
        EXPECT_EQ(Ask("clickhref page EVENT:CMD.3105"), "OK");
        ASSERT_TRUE(WaitTrace(QString("INSTRUMENT ") + c.key, m));
        QFile ini(work + "/TESSORA.INI");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromLatin1(ini.readAll()).contains(QString("Instrument=") + c.key));
        EXPECT_EQ(Ask("click 2002 2010"), "OK");
        ASSERT_TRUE(WaitState("page=none stack=0"));
        EXPECT_TRUE(WaitEval(2000, href, c.enabled ? "EVENT:CMD.2038" : "")) << Ask("eval 2000 " + href).toStdString();
    }
    if (HasFailure())
        return;
    ASSERT_EQ(Ask("grab instrument.png"), "OK");
}

TEST_F(EndToEnd, TheTestControlTakesIdsAsTextAndPicturesOnlyInItsFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    EXPECT_EQ(Ask("commands"), "answer click clickhref colorant colour command commands ctl enter eval folder formula "
                               "grab measure openformula openpage pick ping product quality rows state");

    // An id or a link with quotes is looked up as it stands, not run.
    for (const char* id : {"x')||(window.injected=1)||('", "x\")||(window.injected=1)||(\"", "x</script>"}) {
        EXPECT_EQ(Ask(QString("click 2000 %1").arg(id)), "OK");
        EXPECT_EQ(Ask(QString("clickhref 2000 %1").arg(id)), "OK");
    }
    EXPECT_EQ(Ask("eval 2000 (function(){var e=document.createElement('span');e.id='it\\'s \"2\"';"
                  "e.onclick=function(){window.clicked=(window.clicked||0)+1;};"
                  "document.body.appendChild(e);return 'made';})()"),
              "made");
    EXPECT_EQ(Ask("click 2000 it's \"2\""), "OK");
    EXPECT_TRUE(WaitEval(2000, "window.clicked", "1"));
    // Clicks run in order: the attempts above have run by now.
    EXPECT_EQ(Ask("eval 2000 typeof window.injected"), "undefined");

    // Pictures go to the folder the test gave, and nowhere else.
    EXPECT_EQ(Ask("grab main.png"), "OK");
    QImage shot(pictures + "/main.png");
    EXPECT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 100);
    for (const QString& outside : {tmp.path() + "/outside.png", QString("../outside.png"), work + "/outside.png"})
        EXPECT_TRUE(Ask("grab " + outside).startsWith("ERR ")) << outside.toStdString();
    EXPECT_FALSE(QFile::exists(tmp.path() + "/outside.png"));
    EXPECT_FALSE(QFile::exists(work + "/outside.png"));
}

TEST_F(EndToEnd, TheShippedProgramHasNoTestControl)
{
    QString bin = qEnvironmentVariable("TESSORA_BIN_DIR");
    auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QByteArray shipped = contents(bin + "/Tessora");
    QByteArray variant = contents(bin + "/Tessora-e2e");
    ASSERT_FALSE(shipped.isEmpty());
    ASSERT_FALSE(variant.isEmpty());
    for (const char* mark : {"CTestControl", "TESSORA_TEST_SOCKET", "TESSORA_AUTO_ANSWER", "InstallAutoAnswers"}) {
        EXPECT_FALSE(shipped.contains(mark)) << mark;
        EXPECT_TRUE(variant.contains(mark)) << mark;
    }

    // Asked for a socket and automatic answers, it opens and answers nothing
    // (given a machines file, so that it has no question to ask on the way).
    Write(work + "/MACHINES.INI", "");
    program = bin + "/Tessora";
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    EXPECT_TRUE(WaitTrace("MACHINES startup done"));
    EXPECT_FALSE(QFile::exists(tmp.path() + "/run/test.sock"));
    sock.connectToServer(tmp.path() + "/run/test.sock");
    EXPECT_FALSE(sock.waitForConnected(2000));
    EXPECT_EQ(first.state(), QProcess::Running);
}
