// The spectrophotometer page in Tessora-e2e on a demo copy: the page as
// the main window's instrument command opens it, its links by matching
// mode, the download of the samples a simulated SP62 holds, and the
// correction of a batch with quality control.
#include "e2e/harness/DemoTest.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

class SpecMenuEndToEnd : public e2e::DemoTest {
protected:
    SpecMenuEndToEnd() { traceMs = 30000; }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
        env.insert("TESSORA_TEST_PICTURES", qEnvironmentVariable("TESSORA_SPECMENU_PICTURES", root + "/pictures"));
        QDir().mkpath(env.value("TESSORA_TEST_PICTURES"));
    }
    void TearDown() override
    {
        DemoTest::TearDown();
        StopProcess(sim);
    }
    // Replaces `from` by `to` in a settings file of the copy.
    void Edit(const QString& file, const QString& from, const QString& to)
    {
        QString text = e2e::ReadText(work + "/" + file);
        ASSERT_TRUE(text.contains(from)) << file.toStdString();
        text.replace(from, to);
        ASSERT_TRUE(e2e::WriteFile(work + "/" + file, text.toLatin1()));
    }
    // The main window's instrument command, and the page loaded.
    void OpenMenu()
    {
        ASSERT_TRUE(WaitAnswer("eval 2000 document.getElementById('2038') ? 'yes' : 'no'", "yes"));
        const int mark = Mark();
        ASSERT_EQ(Ask("click 2000 2038"), "OK");
        ASSERT_TRUE(WaitTrace("OPEN CSpecMenuChild", 0, mark));
        ASSERT_TRUE(WaitAnswer("eval page document.getElementById('3406') ? 'yes' : 'no'", "yes"));
    }
    QString Href(int id)
    {
        return Ask(QString("eval page document.getElementById('%1').getAttribute('href')").arg(id));
    }
    // Rows of Measures in the copy's Measure.mdb: description and date.
    std::vector<std::pair<std::string, std::string>> Measures(int type)
    {
        std::vector<std::pair<std::string, std::string>> rows;
        sqlite3* db = nullptr;
        const std::string path = (work + "/DATABASE/CUSTOM/Measure.mdb").toStdString();
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
        } else {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT \"Desc\", \"Date\" FROM Measures WHERE Type = ? ORDER BY IdMeas", -1,
                                   &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_int(st, 1, type);
                while (sqlite3_step(st) == SQLITE_ROW) {
                    auto text = [&](int c) {
                        const unsigned char* t = sqlite3_column_text(st, c);
                        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
                    };
                    rows.emplace_back(text(0), text(1));
                }
            } else {
                ADD_FAILURE() << sqlite3_errmsg(db);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }

    // The rows of a list of the current page, and the first row holding `text`
    // (-1 none).
    QStringList Rows(const QString& id)
    {
        const QString answer = Ask("rows page " + id);
        const int space = int(answer.indexOf(' '));
        return space < 0 ? QStringList() : answer.mid(space + 1).split(" | ");
    }
    int RowWith(const QString& id, const QString& text)
    {
        const QStringList rows = Rows(id);
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].contains(text))
                return i;
        return -1;
    }
    // Waits for the stored measurements page and chooses the row holding
    // `text` on it; the page's run ends with that measurement's id.
    void ChooseMeasurement(const QString& text, int mark)
    {
        ASSERT_TRUE(WaitTrace("SEQUENCE run CSpecChild", 0, mark));
        ASSERT_TRUE(WaitAnswer("state", "page=CSpecChild"));
        int row = -1;
        for (int i = 0; i < 100 && row < 0; ++i) {
            row = RowWith("3800", text);
            if (row < 0)
                QThread::msleep(100);
        }
        ASSERT_GE(row, 0) << Ask("rows page 3800").toStdString();
        ASSERT_TRUE(Ask(QString("ctl page 3800 select %1").arg(row)).startsWith("visible=1"));
        ASSERT_EQ(Ask("command 2028"), "OK");
    }

    // On the formula step: picks the custom formula of that code.
    void PickFormula(const QString& code)
    {
        ASSERT_TRUE(WaitAnswer("state", "page=CManListChild"));
        int row = -1;
        for (int i = 0; i < 100 && row < 0; ++i) {
            row = RowWith("2705", code);
            if (row < 0)
                QThread::msleep(100);
        }
        ASSERT_GE(row, 0) << Ask("rows page 2705").toStdString();
        Ask(QString("ctl page 2705 select %1").arg(row));
        ASSERT_EQ(Ask("command 2028"), "OK");
    }

    QProcess sim;
};

TEST_F(SpecMenuEndToEnd, InstrumentCommandOpensTheMenu)
{
    Start();
    OpenMenu();
    EXPECT_TRUE(WaitAnswer("state", "page=CSpecMenuChild"));
    for (int id = 3400; id <= 3406; ++id)
        EXPECT_EQ(Href(id), QString("EVENT:CMD.%1").arg(id));
    QThread::msleep(1500); // the page's view paints on its own time
    EXPECT_EQ(Ask("grab specmenu.png"), "OK");
}

TEST_F(SpecMenuEndToEnd, WithoutColorMatchingSearchAndCorrectionAreOff)
{
    Edit("TESSORA.CFG", "ColorMatching=DARVEST", "ColorMatching=NONE");
    Start();
    OpenMenu();
    // 3404 and 3405 lose their links; quality control (3406) keeps it.
    EXPECT_TRUE(WaitAnswer(QString("eval page document.getElementById('3404').getAttribute('href') === null"
                                   " && document.getElementById('3405').getAttribute('href') === null"),
                           "true"));
    EXPECT_EQ(Href(3406), "EVENT:CMD.3406");
    EXPECT_EQ(Href(3403), "EVENT:CMD.3403");
}

// A simulated SP62 on COM9 holding three samples: the download stores each
// with its name (the instrument adds the sample's number) and date, asks whether to clear the instrument, and shows
// the stored measurements.
TEST_F(SpecMenuEndToEnd, DownloadStoresTheSamplesTheInstrumentHolds)
{
    Edit("TESSORA.INI", "Instrument=RANDOM", "Instrument=XRITESP62");
    Edit("TESSORA.INI", "Port=COM3", "Port=COM9");
    sim.setProcessEnvironment(env);
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(qEnvironmentVariable("TESSORA_BIN_DIR") + "/sim_xritesp6x",
              {"--com", "9", "--card", work + "/BIN/SIMCARD.DAT"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    ASSERT_TRUE(sim.readLine().startsWith("/dev/"));
    Start();
    OpenMenu();
    const size_t demoRows = Measures(0).size();
    const int mark = Mark();
    ASSERT_EQ(Ask("command 3403"), "OK");
    ASSERT_TRUE(WaitTrace("SPECMENU downloaded 3 of 3", 90000, mark));
    EXPECT_TRUE(WaitTrace("MESSAGE The instrument holds 3 stored samples.", 0, mark));
    EXPECT_TRUE(WaitTrace("MESSAGE All samples are stored. Clear", 0, mark));
    EXPECT_TRUE(WaitTrace("OPEN CSpecChild", 0, mark));
    // After the demo's own measurements.
    const auto before = Measures(0);
    ASSERT_EQ(before.size(), demoRows + 3);
    const std::vector<std::pair<std::string, std::string>> rows(before.end() - 3, before.end());
    const std::pair<std::string, std::string> expected[] = {{"Stone Meadow #1", "2026-12-10 10:00:30"},
                                                            {"Silent Cedar #2", "2026-12-11 10:05:30"},
                                                            {"Deep Flint #3", "2026-12-12 10:10:30"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].first, expected[i].first);
        EXPECT_EQ(rows[i].second, expected[i].second);
    }
}

// Correction with quality control on the demo's measurements: the
// standard, the batch among the samples ordered by their difference to it,
// the quality page, back to the batch; then on to the corrected formula.
TEST_F(SpecMenuEndToEnd, CorrectionWithQualityControl)
{
    Edit("TESSORA.CFG", "ColorMatching=DARVEST", "ColorMatching=DEMO");
    Start();
    OpenMenu();
    int mark = Mark();
    ASSERT_EQ(Ask("command 3406"), "OK");
    ASSERT_NO_FATAL_FAILURE(ChooseMeasurement("1086 Stone Rose", mark));
    ASSERT_TRUE(WaitTrace("SEQUENCE CSpecChild 1", 0, mark));
    // The batches nearest the standard come first.
    ASSERT_TRUE(WaitAnswer("rows page 3800", "Stone Rose batch"));
    const QStringList batches = Rows("3800");
    ASSERT_GE(batches.size(), 2);
    EXPECT_TRUE(batches[0].contains("1086 Stone Rose batch 2")) << batches.join(" | ").toStdString();
    EXPECT_TRUE(batches[1].contains("1086 Stone Rose batch 1")) << batches.join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(ChooseMeasurement("1086 Stone Rose batch 1", mark));
    ASSERT_TRUE(WaitTrace("SEQUENCE run CQualityChild", 0, mark));
    ASSERT_TRUE(WaitAnswer("state", "page=CQualityChild"));
    // Back from the quality page: the batch again.
    mark = Mark();
    ASSERT_EQ(Ask("click 2002 2011"), "OK");
    ASSERT_TRUE(WaitTrace("SEQUENCE CQualityChild -1", 0, mark));
    ASSERT_NO_FATAL_FAILURE(ChooseMeasurement("1086 Stone Rose batch 2", mark));
    ASSERT_TRUE(WaitTrace("SEQUENCE run CQualityChild", 0, mark));
    ASSERT_TRUE(WaitAnswer("state", "page=CQualityChild"));
    // On: the formula the batch was made with, corrected, on the colour page.
    mark = Mark();
    ASSERT_TRUE(Ask("ctl page 3702 click").startsWith("visible=1"));
    ASSERT_TRUE(WaitTrace("SEQUENCE run CManListChild", 0, mark));
    ASSERT_NO_FATAL_FAILURE(PickFormula("MISTY BLUE"));
    ASSERT_TRUE(WaitTrace("SEQUENCE correction 0", 0, mark));
    ASSERT_TRUE(WaitTrace("SEQUENCE run CColorChild", 0, mark));
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
}

// The search by measurement: a measurement, then the product page; back
// from it to the measurements; the home command inside the sequence closes
// every page.
TEST_F(SpecMenuEndToEnd, SearchStepsBackAndHome)
{
    Start();
    OpenMenu();
    int mark = Mark();
    ASSERT_EQ(Ask("command 3404"), "OK");
    ASSERT_NO_FATAL_FAILURE(ChooseMeasurement("1086 Stone Rose", mark));
    ASSERT_TRUE(WaitTrace("SEQUENCE run CProdChild", 0, mark));
    ASSERT_TRUE(WaitAnswer("state", "page=CProdChild"));
    mark = Mark();
    ASSERT_EQ(Ask("click 2002 2011"), "OK");
    ASSERT_TRUE(WaitTrace("SEQUENCE CProdChild -1", 0, mark));
    ASSERT_TRUE(WaitTrace("SEQUENCE run CSpecChild", 0, mark));
    ASSERT_TRUE(WaitAnswer("state", "page=CSpecChild"));
    mark = Mark();
    ASSERT_EQ(Ask("click 2002 2010"), "OK");
    ASSERT_TRUE(WaitTrace("SEQUENCE home", 0, mark));
    EXPECT_TRUE(WaitAnswer("state", "page=none stack=0"));
}

// The correction of a batch by each colour-matching mode: simulated, the
// matching calculator, the outside program's stand-in; without quality
// control (3405) and with it (3406, the quality page passed on). The
// corrected formula reaches the colour page dated today.
struct CorrectionRun {
    const char* mode;
    int command;
};

class SpecMenuCorrectionByMode : public SpecMenuEndToEnd, public ::testing::WithParamInterface<CorrectionRun> {};

TEST_P(SpecMenuCorrectionByMode, CorrectedFormulaOnTheColorPage)
{
    const CorrectionRun run = GetParam();
    Edit("TESSORA.CFG", "ColorMatching=DARVEST", QString("ColorMatching=") + run.mode);
    // The calculator corrects only a formula it made: one with its match
    // data (base, can size, colorants and the curve it was matched to, here
    // the standard's), taken in by the custom formula list.
    QString standard = e2e::ReadText(work + "/MEASURE.DAT").section('\n', 0, 0).section('\t', 10, 10).trimmed();
    ASSERT_EQ(standard.count(';'), 30) << standard.toStdString();
    QString custom = e2e::ReadText(work + "/DATABASE/CUSTOM/INTMATT_MISTY_BLUE.TXT");
    custom.replace("Codice=MISTY BLUE", "Codice=MATCHED BLUE");
    custom.replace("MatchData=", "MatchData=1;0;0;2;0;1;400;700;10;" + standard.replace(',', '.') + ";");
    ASSERT_TRUE(e2e::WriteFile(work + "/DATABASE/CUSTOM/INTMATT_MATCHED_BLUE.TXT", custom.toLatin1()));
    Start();
    OpenMenu();
    const int mark = Mark();
    ASSERT_EQ(Ask(QString("command %1").arg(run.command)), "OK");
    ASSERT_NO_FATAL_FAILURE(ChooseMeasurement("1086 Stone Rose", mark));
    ASSERT_TRUE(WaitAnswer("rows page 3800", "Stone Rose batch"));
    ASSERT_NO_FATAL_FAILURE(ChooseMeasurement("1086 Stone Rose batch 1", mark));
    if (run.command == 3406) {
        ASSERT_TRUE(WaitTrace("SEQUENCE run CQualityChild", 0, mark));
        ASSERT_TRUE(WaitAnswer("state", "page=CQualityChild"));
        ASSERT_TRUE(Ask("ctl page 3702 click").startsWith("visible=1"));
    }
    ASSERT_TRUE(WaitTrace("SEQUENCE run CManListChild", 0, mark));
    if (run.command == 3405) { // no quality control: straight on to the formula
        EXPECT_FALSE(Trace().mid(mark).contains("CQualityChild"));
    }
    ASSERT_NO_FATAL_FAILURE(PickFormula("MATCHED BLUE"));
    ASSERT_TRUE(WaitTrace("SEQUENCE correction 0", 60000, mark));
    ASSERT_TRUE(WaitTrace("SEQUENCE run CColorChild", 0, mark));
    ASSERT_TRUE(WaitAnswer("state", "page=CColorChild"));
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(Ask("ctl page 2113").endsWith("text=" + QString::number(today.day())));
    EXPECT_TRUE(Ask("ctl page 2114").endsWith("text=" + QString::number(today.month())));
    EXPECT_TRUE(Ask("ctl page 2115").endsWith("text=" + QString::number(today.year())));
    // The calculator was given the batch to correct.
    if (QString(run.mode) == "DARVEST") {
        EXPECT_TRUE(QFile::exists(work + "/MCALC/BATCH.DAT"));
    }
}

// DEMO with quality control runs in CorrectionWithQualityControl above.
INSTANTIATE_TEST_SUITE_P(Modes, SpecMenuCorrectionByMode,
                         ::testing::Values(CorrectionRun{"DEMO", 3405}, CorrectionRun{"DARVEST", 3405},
                                           CorrectionRun{"DARVEST", 3406}, CorrectionRun{"MERIN", 3405},
                                           CorrectionRun{"MERIN", 3406}),
                         [](const ::testing::TestParamInfo<CorrectionRun>& info) {
                             return std::string(info.param.mode) + "_" + std::to_string(info.param.command);
                         });

} // namespace
