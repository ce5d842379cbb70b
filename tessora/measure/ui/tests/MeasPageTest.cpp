// The measuring page: its average, its readings from an instrument (asked
// for, pushed, downloaded), saving to a real Measure.mdb, and what the
// operator is told when something could not be stored.
#include "tessora/measure/ui/MeasChild.h"
#include "platform/testing/WaitFor.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/Measure.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/testing/DemoTexts.h"
#include "tessora/core/Spectre.h"
#include "tessora/measure/SpectreRandom.h"
#include "tessora/measure/SpectreXriteSP68.h"
#include "tessora/measure/SpectreXriteSP6x.h"
#include "tessora/measure/tests/DriverFixture.h"
#include "tessora/measure/ui/ManualSpectreDlg.h"
#include "tessora/measure/ui/tests/MeasTestApp.h"
#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/StubPageHost.h"
#include "tessora/widgets/PicButton.h"

#include "platform/profile.h"
#include "sim/instrument/XriteSP68Sim.h"
#include "sim/instrument/XriteSim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

using namespace measure::test;

namespace {

// A spectre on first..700 by step with values f(nm).
SPECTRE* Curve(int step, const std::function<double(int)>& f, int first = 400)
{
    // SpectreAlloc fills the pointer and sets up the grid. Both ends count, so 400 to 700 gives 31
    // values at step 10 and 16 at step 20. Curves given to AddReading are not freed by the tests,
    // while the one given to SaveOneReading still has to be.
    SPECTRE* s = nullptr;
    EXPECT_EQ(SpectreAlloc(&s, first, 700, step), 0);
    for (long long i = 0; i < SpectreCount(s); ++i)
        SpectreValues(s)[i] = f(first + int(i) * step);
    return s;
}

double At(const SPECTRE* s, int nm)
{
    // The division is whole-numbered and the range is not checked, so nm must lie on the curve's
    // own grid. On a 20 nm curve from 400, nm 420 gives index 1, but 550 would give 150 / 20 = 7,
    // which is the value at 540.
    return SpectreValues(s)[(nm - s->first) / s->step];
}

// A host that lets the page close and keeps what it was asked.
struct Host : StubPageHost {
    // Answering TRUE lets the page's close go through, and the recorded pair lets a test tell a
    // page that left from one that stayed. An empty list means the page never asked to close.
    BOOL CloseChild(BOOL force, BOOL keep) override
    {
        closes.push_back({force, keep});
        return TRUE;
    }
    // Only the last state of each command is kept. Reading an id that was never set through the
    // map's index operator inserts 0, which compares equal to FALSE.
    void SetCommandValue(int id, BOOL enabled) override { values[id] = enabled; }
    void ShowNavElements(BOOL show) override { nav = show; }
    std::vector<std::pair<BOOL, BOOL>> closes;
    std::map<int, BOOL> values;
    // Starts at -1 so that a page that never called ShowNavElements differs from one that passed
    // FALSE (0) or TRUE (1).
    int nav = -1;
};

// The application's texts, settings and Measure.mdb in a folder of the
// test; the page on a stand-in host.
struct PageEnv {
    // File names are appended to dir directly, so it must end with a separator. TESSORA.INI is
    // expected to be written by the caller beforehand, as the fixtures do.
    explicit PageEnv(const std::string& dir)
    {
        CWebWnd::s_webEnabled = false;
        app.SetWorkDir(dir);
        // Settings read for an earlier test's folder may still be cached. Without the flush this
        // environment could be answered from them.
        plat::ProfileFlushCache();
        for (int n : {91, 180, 182, 196, 197, 309, 375})
            app.m_Texts.SetText(n, "T" + std::to_string(n));
        app.m_Texts.SetText(5160, "Not saved");
        // A printf format taking the number not stored and then the total, so 1 and 3 become "1 of
        // 3 not stored".
        app.m_Texts.SetText(3440, "%d of %d not stored");
        app.m_Texts.SetText(5386, "No reading");
        dbPath = dir + "Measure.mdb";
        // The database file is created with its tables first and opened afterwards through the
        // application's own class, so saving goes through a real file.
        dao::CDaoDatabase::Create(dbPath, MeasureTables());
        db.m_strPath = dbPath;
        db.m_strErrorLog = dir + "errors.log";
        EXPECT_TRUE(db.Open());
    }
    ~PageEnv() { db.Close(); }

    // The page, created on the host.
    std::unique_ptr<CMeasChild> MakePage()
    {
        // This only constructs the page and points it at the database. Calling Create on the host
        // is left to the test, because several tests need to attach an instrument first or never
        // need a window. The page keeps a plain pointer to db, so it must be destroyed before the
        // environment.
        auto page = std::make_unique<CMeasChild>();
        page->m_pDatabase = &db;
        return page;
    }
    long Rows() { return db.QueryValue("SELECT count(*) FROM Measures").m_l; }
    // The database can be read but not written.
    void ReadOnly()
    {
        // An open database cannot change its mode, so it is closed and opened again with TRUE for
        // read-only. The ASSERT leaves only this function, and the calling test carries on after a
        // failure.
        db.Close();
        ASSERT_TRUE(db.Open(TRUE));
    }

    // Members are initialised in the order they are declared, so this one has to stay above host.
    // Qt ends the process when a widget is constructed before a QApplication exists.
    bool appReady = (EnsureApplication(), true); // before the host's widget
    CTessoraApp app;
    CDaoDatabaseEx db;
    std::string dbPath;
    Host host;
};

// The fixture for the tests of the page itself. Each test gets a fresh folder, database and prompt
// script. The instrument is attached by the test, mostly through OpenPage.
struct MeasPage : ::testing::Test {
    // Declared first and therefore destroyed last, so the folder outlives the database file opened
    // inside it.
    plat::test::TempDir dir;
    std::unique_ptr<PageEnv> env;
    std::unique_ptr<plat::ScriptedPrompts> prompts;
    void SetUp() override
    {
        // The settings file must exist before PageEnv is built on the folder. Tests that rewrite
        // it later have to flush the profile cache themselves.
        dir.Write("TESSORA.INI", "[Options]\r\nInstrument=RANDOM\r\n");
        env = std::make_unique<PageEnv>(dir.Path());
        prompts = std::make_unique<plat::ScriptedPrompts>(std::vector<int>{IDCANCEL});
    }
    void TearDown() override
    {
        // The script goes first, giving back the prompt handler, and then the environment closes
        // its database while the folder still exists.
        prompts.reset();
        env.reset();
    }
    std::vector<std::string> Messages() const
    {
        // Keeps the texts of message boxes in the order they were asked. Dialogs and beeps are
        // left out, so comparing the whole list also proves that no extra box appeared.
        std::vector<std::string> out;
        for (const auto& r : prompts->Asked())
            if (r.kind == plat::PromptRequest::Message)
                out.push_back(r.text);
        return out;
    }
    std::vector<std::string> Dialogs() const
    {
        std::vector<std::string> out;
        for (const auto& r : prompts->Asked())
            if (r.kind == plat::PromptRequest::Dialog)
                out.push_back(r.dialog);
        return out;
    }
    int Beeps() const
    {
        int n = 0;
        // The comparison adds 1 for a beep and 0 for any other kind of request.
        for (const auto& r : prompts->Asked())
            n += r.kind == plat::PromptRequest::Beep;
        return n;
    }
    // A page created on the host with the simulated instrument.
    std::unique_ptr<CMeasChild> OpenPage()
    {
        auto page = env->MakePage();
        // The instrument is attached before Create so that the page finds it while it builds its
        // window. OnActivate follows, since the tests look at the command states right after
        // opening.
        page->AttachInstrument(std::make_unique<CSpectreRandom>(7));
        EXPECT_TRUE(page->Create(&env->host, 2000, nullptr));
        page->OnActivate(TRUE);
        return page;
    }
};

} // namespace

// ----- the average ----------------------------------------------------------

TEST_F(MeasPage, AverageOfTheReadingsOnTheOldestReadingsGrid)
{
    // A reading is described by its grid and a function of the wavelength, so the table can mix 10
    // nm and 20 nm curves and state the expected average in plain numbers.
    struct Reading {
        int step;
        std::function<double(int)> f;
    };
    auto flat = [](double v) { return [v](int) { return v; }; };
    auto ramp = [](int nm) { return nm / 10.0; }; // 40 .. 70
    struct Expect {
        int nm;
        double value;
    };
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        int drops;
        int step; // of the average, 0 none
        std::vector<Expect> expect;
        bool deltaE; // above 0
    } cases[] = {
        {"one reading is its own average", {{10, ramp}}, 0, 10, {{400, 40}, {550, 55}, {700, 70}}, false},
        {"two readings", {{10, flat(20)}, {10, flat(60)}}, 0, 10, {{400, 40}, {700, 40}}, true},
        {"dropping the newest", {{10, flat(20)}, {10, flat(60)}}, 1, 10, {{400, 20}, {700, 20}}, false},
        {"dropping every reading", {{10, flat(20)}}, 1, 0, {}, false},
        // A 20 nm curve typed in, then a 10 nm reading: each wavelength
        // of the average gets the reading's value at that wavelength.
        {"20 nm curve then 10 nm reading",
         {{20, flat(40)}, {10, ramp}},
         0,
         20,
         {{420, 41}, {600, 50}, {700, 55}},
         true},
        // A 10 nm reading then a 20 nm curve: the curve is interpolated
        // (its own CIELAB, over its coarser grid, differs a little).
        {"10 nm reading then 20 nm curve", {{10, ramp}, {20, ramp}}, 0, 10, {{410, 41}, {690, 69}}, true},
    };
    // The average takes the first reading's grid. A flat 40 at 20 nm followed by the 10 nm ramp
    // gives (40 + 42) / 2 = 41 at 420 and (40 + 70) / 2 = 55 at 700. In the reverse order, the 20
    // nm curve has no value at 410, so it is interpolated between 40 and 42.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, never created on a host: adding, dropping and averaging need
        // no window. The order of the AddReading calls matters, because the first reading decides
        // the grid.
        auto page = env->MakePage();
        for (const Reading& r : c.readings)
            page->AddReading(Curve(r.step, r.f));
        for (int i = 0; i < c.drops; ++i)
            page->OnMeasure(CMeasChild::kDrop);
        // With no reading left, the average is a null pointer and the derived values are zero
        // rather than those of the last average. The remaining checks would dereference the null
        // pointer, so the case ends here.
        if (c.step == 0) {
            EXPECT_EQ(page->Average(), nullptr);
            EXPECT_EQ(page->Lab().L, 0);
            EXPECT_EQ(page->DeltaE(), 0);
            continue;
        }
        ASSERT_NE(page->Average(), nullptr);
        EXPECT_EQ(page->Average()->step, c.step);
        for (const Expect& e : c.expect)
            EXPECT_NEAR(At(page->Average(), e.nm), e.value, 1e-9) << e.nm;
        // The 0.01 threshold separates a real distance from rounding. A single reading equals its
        // own average, so its distance must stay below it.
        EXPECT_EQ(page->DeltaE() > 0.01, c.deltaE);
        EXPECT_GT(page->Lab().L, 0);
    }
}

TEST_F(MeasPage, MeasureDropAndTheCommandsThatFollowTheReadings)
{
    auto page = OpenPage();
    // Saving and dropping are both off until there is a reading, and the navigation elements are
    // hidden while the page is active.
    EXPECT_EQ(env->host.values[CMeasChild::kSave], FALSE);
    EXPECT_EQ(env->host.nav, FALSE);
    EXPECT_FALSE(page->Button(CMeasChild::kDrop)->isEnabled());
    page->OnMeasure(CMeasChild::kMeasure);
    page->OnMeasure(CMeasChild::kMeasure);
    EXPECT_EQ(page->ReadingCount(), 2);
    EXPECT_EQ(env->host.values[CMeasChild::kSave], TRUE);
    EXPECT_TRUE(page->Button(CMeasChild::kDrop)->isEnabled());
    // Two drops undo the two readings. Reaching zero must bring back the state the page opened
    // with, including the disabled commands and the null average.
    page->OnMeasure(CMeasChild::kDrop);
    page->OnMeasure(CMeasChild::kDrop);
    EXPECT_EQ(page->ReadingCount(), 0);
    EXPECT_EQ(page->Average(), nullptr);
    EXPECT_EQ(env->host.values[CMeasChild::kSave], FALSE);
    EXPECT_FALSE(page->Button(CMeasChild::kDrop)->isEnabled());
    // Closing must show the navigation elements again, otherwise the next page would be left
    // without them.
    page->OnClose(TRUE);
    EXPECT_EQ(env->host.nav, TRUE);
}

// An instrument whose readings fail, saying why or not.
struct FailingInstrument : CSpectre {
    // Chooses whether the instrument shows its own message box before failing. The result is
    // kError either way, so the page cannot tell the two cases apart by the return value alone.
    bool explains = false;
    int Measure(SPECTRE*, int, char*, char*) override
    {
        if (explains)
            Box("Lamp failed", MB_OK | MB_ICONSTOP);
        return kError;
    }
    std::string GetName() const override { return "Failing"; }
};

TEST_F(MeasPage, AFailedReadingIsToldOnce)
{
    struct Case {
        bool explains;
        std::vector<std::string> messages;
    } cases[] = {
        {false, {"No reading"}}, // the page says it
        {true, {"Lamp failed"}}, // the instrument said it: no second box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explains);
        // Assigning the new script directly would construct it before the old one is destroyed,
        // and the old one would then put back the earlier handler over the new one.
        prompts.reset(); // the old script gives the prompts back first
        prompts = std::make_unique<plat::ScriptedPrompts>();
        auto page = env->MakePage();
        auto instrument = std::make_unique<FailingInstrument>();
        // Set before the move below, since the page owns the instrument from then on.
        instrument->explains = c.explains;
        page->AttachInstrument(std::move(instrument));
        ASSERT_TRUE(page->Create(&env->host, 2000, nullptr));
        page->OnMeasure(CMeasChild::kMeasure);
        // A failed reading must not enter the list, where it would change the average and enable
        // saving.
        EXPECT_EQ(page->ReadingCount(), 0);
        EXPECT_EQ(Messages(), c.messages);
        page->OnClose(TRUE);
    }
}

TEST_F(MeasPage, PaintsCurvesValuesAndChipWhateverTheValues)
{
    auto page = OpenPage();
    page->resize(640, 480);
    auto paint = [&] {
        QImage img(640, 480, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        page->DrawPage(p);
        return img;
    };
    // The picture without readings is the baseline: the first reading has to change it, and later
    // a pixel outside the graph has to match it.
    const QImage empty = paint();
    page->AddReading(Curve(10, [](int) { return 50.0; }));
    const QImage one = paint();
    EXPECT_NE(one, empty);
    // The average's chip (inside its frame) has the colour of its CIELAB.
    LabValue lab = page->Lab();
    // The colour comes back with red in the lowest byte, then green, then blue. It is taken apart
    // for qRgb, which expects the three channels as separate arguments.
    const uint32_t rgb = ovLabToRGB(&lab, &env->app.m_Monitor, &env->app.m_Gamma, nullptr);
    EXPECT_EQ(one.pixel(62 + 400, 250), qRgb(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)));
    // The distance of the newest reading is dark red from 5.0 on.
    auto darkRed = [](const QImage& img) {
        // Searches only the strip where the distance is written and accepts a range of dark reds,
        // so one matching pixel of a digit is enough and no exact glyph shape is needed.
        for (int y = 181; y < 197; ++y)
            for (int x = 62 + 451; x < 62 + 500; ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 90 && c.green() < 40 && c.blue() < 40)
                    return true;
            }
        return false;
    };
    page->AddReading(Curve(10, [](int) { return 51.0; }));
    // The distance is asserted on the expected side of 5.0 before the colour is judged, so a
    // change in the colour computation shows up here and not as a puzzling paint failure.
    ASSERT_GT(page->DeltaE(), 0);
    ASSERT_LT(page->DeltaE(), 5.0);
    EXPECT_FALSE(darkRed(paint()));
    page->AddReading(Curve(10, [](int) { return 90.0; }));
    ASSERT_GE(page->DeltaE(), 5.0);
    EXPECT_TRUE(darkRed(paint()));
    // A typed curve far off the scale is drawn inside the graph.
    page->AddReading(Curve(10, [](int nm) { return nm % 20 ? 1e300 : -1e300; }));
    // The curve jumps between -1e300 at 400, 420 and so on and 1e300 at 410, 430 and so on.
    // Coordinates of that size would overflow a plain conversion to pixels, so painting has to
    // limit them.
    const QImage wild = paint();
    EXPECT_EQ(wild.pixel(5, 400), empty.pixel(5, 400));
}

// ----- saving ---------------------------------------------------------------

TEST_F(MeasPage, SaveAsksForMoreReadingsThenStoresTheAverage)
{
    dir.Write("TESSORA.INI", "[Options]\r\nInstrument=RANDOM\r\nMeasCount=3\r\n");
    // The environment was built on the earlier settings, so the cache must be flushed or the new
    // MeasCount might not be seen.
    plat::ProfileFlushCache();
    auto page = OpenPage();
    // A type other than 0 makes the later check of the Type column meaningful.
    page->m_nType = 1;
    // Two readings are one short of MeasCount=3, which is what makes OnSave ask T197 instead of
    // storing at once.
    page->OnMeasure(CMeasChild::kMeasure);
    page->OnMeasure(CMeasChild::kMeasure);
    // OK goes back to measuring: nothing stored, both readings kept.
    prompts->SetAnswers({IDOK});
    page->OnSave();
    EXPECT_EQ(Messages(), std::vector<std::string>{"T197"});
    EXPECT_EQ(env->Rows(), 0);
    EXPECT_EQ(page->ReadingCount(), 2);
    // Cancel saves anyway; the description dialog closed with Esc leaves
    // an empty description.
    prompts->SetAnswers({IDCANCEL});
    page->OnSave();
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"CTextDlg"});
    ASSERT_EQ(env->Rows(), 1);
    // The column name is pasted into the query as it stands, and the query has no condition. That
    // works because the ASSERT above has made sure the table holds exactly one row.
    auto q = [&](const char* col) { return env->db.QueryValue(std::string("SELECT ") + col + " FROM Measures"); };
    EXPECT_EQ(q("Type").m_l, 1);
    // The column name is quoted because DESC is a keyword in SQL.
    EXPECT_EQ(q("\"Desc\"").m_s, "");
    EXPECT_EQ(q("nmStep").m_l, 10);
    // The page keeps its average after saving, so the stored row can be compared with the live
    // values.
    EXPECT_NEAR(q("nm550").m_d, At(page->Average(), 550), 1e-9);
    EXPECT_NEAR(q("LabL").m_d, page->Lab().L, 1e-9);
    // The page went back and the stored measurements opened on its type.
    EXPECT_EQ(env->host.closes.size(), 1u);
    EXPECT_EQ(env->host.named, std::vector<std::string>{"CSpecChild"});
}

TEST_F(MeasPage, AMeasurementThatCannotBeWrittenKeepsThePageAndItsReadings)
{
    auto page = OpenPage();
    page->OnMeasure(CMeasChild::kMeasure);
    page->OnMeasure(CMeasChild::kMeasure);
    // The readings are taken first and the database is made read-only afterwards, so the save
    // itself is the only step that fails.
    env->ReadOnly();
    page->OnSave();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Not saved"});
    EXPECT_EQ(page->ReadingCount(), 2);
    // The page must neither close nor open the stored measurements after a failed save, because
    // the readings exist nowhere else.
    EXPECT_TRUE(env->host.closes.empty());
    EXPECT_TRUE(env->host.named.empty());
    // Once the database takes it, the same readings are stored.
    env->db.Close();
    // Opened without TRUE, so it can be written again. The second OnSave works on the readings
    // kept from before, without measuring anew.
    ASSERT_TRUE(env->db.Open());
    page->OnSave();
    EXPECT_EQ(env->Rows(), 1);
    EXPECT_EQ(env->host.closes.size(), 1u);
}

TEST_F(MeasPage, SaveWithoutReadingsIsRefused)
{
    auto page = OpenPage();
    page->OnSave();
    // A beep is the whole answer: no row is written and the page stays open.
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(env->Rows(), 0);
    EXPECT_TRUE(env->host.closes.empty());
}

TEST_F(MeasPage, ModalRunEndsWithSavedOrLeft)
{
    auto page = OpenPage();
    // In a modal run the page reports through its result instead of asking the host to close it.
    // Saving gives kSaved, and a later OnBack replaces that with kLeft, so the last action wins.
    page->SetModal();
    page->OnMeasure(CMeasChild::kMeasure);
    page->OnSave();
    EXPECT_EQ(page->GetModalResult(), CMeasChild::kSaved);
    page->OnBack();
    EXPECT_EQ(page->GetModalResult(), CMeasChild::kLeft);
    EXPECT_TRUE(env->host.closes.empty());
}

TEST_F(MeasPage, SingleReadingIsStoredAsGivenAndStaysTheCallers)
{
    auto page = env->MakePage();
    // Dividing by 8 makes 700 nm exactly 87.5, a value that is easy to recognise both in the curve
    // and in the row.
    SPECTRE* s = Curve(10, [](int nm) { return nm / 8.0; });
    // The reading goes straight to the database under the given description and date. It does not
    // join the page's list, so the count stays 0.
    EXPECT_TRUE(page->SaveOneReading(s, "Panel 1", "17/12/2026 10:05"));
    EXPECT_EQ(page->ReadingCount(), 0);
    EXPECT_NEAR(At(s, 700), 87.5, 1e-9); // still there
    EXPECT_EQ(env->db.QueryValue("SELECT \"Desc\" FROM Measures").m_s, "Panel 1");
    const dao::COleDateTime d = env->db.QueryValue("SELECT Date FROM Measures").m_date;
    // Day 17 cannot be a month, so this text has only one possible reading. The ambiguous forms
    // are tried in the date table below.
    EXPECT_EQ(d.day, 17);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.minute, 5);
    EXPECT_NEAR(env->db.QueryValue("SELECT nm700 FROM Measures").m_d, 87.5, 1e-9);
    env->ReadOnly();
    // A failed save is reported by the return value, and the curve still belongs to the test,
    // which frees it on the next line.
    EXPECT_FALSE(page->SaveOneReading(s, "Panel 2", ""));
    SpectreFree(&s);
}

TEST(MeasReadingDate, InstrumentAndShopFormsAndTheRest)
{
    struct Case {
        const char* text;
        bool ok;
        int year, month, day, hour, minute;
    } cases[] = {
        {"2026-12-17 10:05:30", true, 2026, 12, 17, 10, 5},
        {"11/12/2026 10:05:30", true, 2026, 12, 11, 10, 5},
        {"17/12/2026", true, 2026, 12, 17, 0, 0},
        {"2026/12/10 10:00", true, 2026, 12, 10, 10, 0},
        {"32/13/2026 10:00", false, 0, 0, 0, 0, 0},
        {"T1 10:00", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
    };
    // Slashes with the year last are read day first, so 11/12/2026 is 11 December, while a leading
    // year is followed by month and day. A missing time gives 0:00. Day 32 or month 13, a text
    // that is no date and an empty text are refused. Seconds are accepted but not compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dao::COleDateTime d;
        ASSERT_EQ(ParseReadingDate(c.text, d), c.ok);
        // After a refusal the contents of d are not looked at; only the return value counts.
        if (c.ok) {
            EXPECT_EQ((std::vector<int>{d.year, d.month, d.day, d.hour, d.minute}),
                      (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute}));
        }
    }
}

// ----- the open sequence ------------------------------------------------------

TEST_F(MeasPage, OpenSequenceByTheConfiguredInstrument)
{
    struct Case {
        const char* ini;
        bool opens;
    } cases[] = {
        {"[Options]\r\nInstrument=RANDOM\r\n", true},
        {"[Options]\r\nInstrument=NONE\r\n", false},
        {"[Options]\r\nInstrument=NOSUCH\r\n", false},
        {"", false},
    };
    // RANDOM is the one setting here that opens the page. NONE, an unknown name and a missing
    // entry must all refuse it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        dir.Write("TESSORA.INI", c.ini);
        plat::ProfileFlushCache();
        auto page = env->MakePage();
        // No instrument is attached by the test. CanOpen chooses it from the settings, so its
        // answer and the presence of an instrument have to agree.
        EXPECT_EQ(page->CanOpen(), c.opens ? TRUE : FALSE);
        EXPECT_EQ(page->Instrument() != nullptr, c.opens);
    }
}

TEST_F(MeasPage, AnInstrumentThatDoesNotAnswerKeepsThePageClosed)
{
    dir.Write("TESSORA.INI", "[Options]\r\nInstrument=XRITESP62\r\n[Serial]\r\nPort=COM7\r\n");
    plat::ProfileFlushCache();
    auto sim = std::make_shared<sim::XriteSP6xSim>();
    sim->faults.silent = 100;
    auto line = std::make_shared<plat::serial::VirtualLine>(sim);
    // The factory is shared by the whole process. This one ignores the port name and always hands
    // out the virtual line, so COM7 is never opened. The previous factory is kept to be put back
    // at the end.
    auto previous = plat::serial::SetTransportFactory([line](const std::string&) { return line; });
    auto page = env->MakePage();
    EXPECT_FALSE(page->CanOpen());
    // A driver that did not answer must not stay attached, or the page would look ready to
    // measure.
    EXPECT_EQ(page->Instrument(), nullptr);
    EXPECT_FALSE(Messages().empty()); // the driver's own; none of the page
    plat::serial::SetTransportFactory(previous);
}

TEST_F(MeasPage, ACurveTypedInThenAReadingAverageOnTheCurvesGrid)
{
    auto page = OpenPage();
    // The dialog runs: 16 numbers pasted (a 20 nm curve of 50 %), then OK.
    prompts.reset();
    // This handler replaces the script because the real dialog has to run. Requests other than a
    // runnable dialog are answered with Cancel.
    auto previous = plat::SetPromptHandler([](const plat::PromptRequest& r) {
        if (r.kind != plat::PromptRequest::Dialog || !r.run)
            return IDCANCEL;
        // r.run() blocks until the dialog ends, so the typing is queued beforehand and happens
        // once the dialog's own event loop is turning. By then the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [] {
            auto* dlg = dynamic_cast<CManualSpectreDlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            std::string text;
            // Sixteen values fit 400 to 700 by 20, since 300 / 20 + 1 = 16. That is how the pasted
            // text becomes a 20 nm curve.
            for (int i = 0; i < 16; ++i)
                text += "50;";
            dlg->PasteText(text);
            static_cast<QDialog*>(dlg)->accept();
        });
        return r.run();
    });
    page->OnManualEntry();
    ASSERT_EQ(page->ReadingCount(), 1);
    EXPECT_EQ(page->Reading(0)->step, 20);
    page->OnMeasure(CMeasChild::kMeasure);
    ASSERT_EQ(page->ReadingCount(), 2);
    const SPECTRE* measured = page->Reading(1);
    ASSERT_EQ(measured->step, 10);
    ASSERT_NE(page->Average(), nullptr);
    EXPECT_EQ(page->Average()->step, 20);
    // The typed curve is 50 everywhere, so the average must lie halfway between 50 and the
    // measured value at that wavelength. The checked wavelengths lie on both grids.
    for (int nm : {420, 560, 700})
        EXPECT_NEAR(At(page->Average(), nm), (50 + At(measured, nm)) / 2, 1e-9) << nm;
    // The next curve typed in keeps to the first reading's step.
    page->OnManualEntry();
    // The handler pastes the same sixteen numbers again. The measured 10 nm reading in between
    // does not change the step offered to the dialog.
    ASSERT_EQ(page->ReadingCount(), 3);
    EXPECT_EQ(page->Reading(2)->step, 20);
    plat::SetPromptHandler(previous);
}

// ----- an instrument on a line ------------------------------------------------

namespace {

// The SP6x driver, with a hook before each stored sample is read (to plant
// a fault in the middle of a download).
struct HookedSp6x : CSpectreXriteSP6x {
    std::function<void(int)> before;
    int Measure(SPECTRE* spectre, int index, char* description, char* date) override
    {
        // A negative index does not stand for a stored sample, so the hook is skipped for it. For
        // a stored sample the hook runs before the driver asks, so a fault planted there hits that
        // very sample.
        if (before && index >= 0)
            before(index);
        return CSpectreXriteSP6x::Measure(spectre, index, description, date);
    }
};

// A fresh simulator, driver and database for each download.
struct Download : ::testing::Test {
    plat::test::TempDir dir;
    std::shared_ptr<sim::XriteSP6xSim> sim;
    std::shared_ptr<plat::serial::VirtualLine> line;
    std::unique_ptr<plat::ScriptedPrompts> prompts;
    std::unique_ptr<HookedSp6x> driver;
    std::unique_ptr<PageEnv> env;
    std::unique_ptr<CMeasChild> page;
    // Numbers the folders r0/, r1/ and so on, so each call of Fresh starts with an empty database
    // and its own settings.
    int round = 0;

    void SetUp() override { Fresh(); }
    void TearDown() override { Finish(); }
    void Fresh()
    {
        // The previous round is taken down first, while its simulator and line still exist,
        // because the driver needs them to close.
        Finish();
        const std::string sub = "r" + std::to_string(round++) + "/";
        std::filesystem::create_directories(dir / sub);
        dir.Write(sub + "TESSORA.INI", "[Serial]\r\nPort=COM7\r\n");
        dir.Write(sub + "XRITESP62.DAT", "5\tLamp failed\r\n");
        sim = std::make_shared<sim::XriteSP6xSim>();
        line = std::make_shared<plat::serial::VirtualLine>(sim);
        prompts = std::make_unique<plat::ScriptedPrompts>();
        driver = std::make_unique<HookedSp6x>();
        driver->m_Env.iniFile = dir / (sub + "TESSORA.INI");
        driver->m_Env.languageDir = dir / sub;
        driver->m_Env.text = TestText;
        // The virtual line is set before Open, so the driver talks to the simulator and not to the
        // port named in the settings.
        driver->SetTransport(line);
        driver->LoadSettings(driver->m_Env.iniFile.c_str(), "Serial");
        env = std::make_unique<PageEnv>(dir / sub);
        ASSERT_EQ(driver->Open(TRUE), 0);
        ASSERT_EQ(driver->Identify(TRUE), 0);
        // The driver stays with the fixture for now, so a test can still plant a hook or a fault
        // before Run hands it over.
        page = env->MakePage();
    }
    void Finish()
    {
        // After Run the page owns the driver. It is taken back so that it can be closed here. The
        // cast is valid because the tests of this fixture attach nothing but a HookedSp6x.
        if (page && page->Instrument())
            driver.reset(static_cast<HookedSp6x*>(page->TakeInstrument().release()));
        // The page goes before env, since it holds a plain pointer to the database there. On the
        // first call from SetUp everything is still null, which the checks allow for.
        page.reset();
        if (driver)
            driver->Close();
        driver.reset();
        env.reset();
        prompts.reset();
    }
    SampleDownload Run(int n)
    {
        // The driver moves into the page and the fixture's pointer is null afterwards. Hooks must
        // therefore be set before Run, and a second Run needs a new Fresh.
        page->AttachInstrument(std::move(driver));
        return page->DownloadSamples(n);
    }
    std::vector<std::string> Descriptions()
    {
        std::vector<std::string> out;
        dao::CDaoRecordset rs(&env->db);
        // Sorted by IdMeas, so the list follows the order in which the rows were stored.
        rs.Open(dao::dbOpenDynaset, "SELECT \"Desc\" FROM Measures ORDER BY IdMeas");
        for (; !rs.IsEOF(); rs.MoveNext())
            out.push_back(rs.GetFieldValue("Desc").m_s);
        rs.Close();
        return out;
    }
};

} // namespace

TEST_F(Download, EverySampleBecomesOneMeasurementWithItsNameAndDate)
{
    const SampleDownload r = Run(3);
    EXPECT_TRUE(r.AllStored());
    EXPECT_EQ(r.stored, 3);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{sim->samples[0].name + " #1", sim->samples[1].name + " #2",
                                                        sim->samples[2].name + " #3"}));
    EXPECT_EQ(env->db.QueryValue("SELECT Date FROM Measures WHERE IdMeas=2").m_date.day, 11);
    // Index 30 is the last value of a 10 nm curve from 400: (700 - 400) / 10 = 30.
    EXPECT_NEAR(env->db.QueryValue("SELECT nm700 FROM Measures WHERE IdMeas=3").m_d, sim->samples[2].values[30], 0.01);
    EXPECT_EQ(env->db.QueryValue("SELECT count(*) FROM Measures WHERE Type=0").m_l, 3);
    EXPECT_EQ(CMeasChild::NotStoredText(r), "");
    // Downloaded samples go to the database only and do not become readings of the page, where
    // they would be averaged together.
    EXPECT_EQ(page->ReadingCount(), 0);
}

TEST_F(Download, WhatWasNotStoredIsCountedAndTold)
{
    struct Case {
        const char* name;
        int n;
        std::function<void(Download&, int)> fault; // before sample i
        int stored, unread, unsaved;
        const char* told;
    } cases[] = {
        {"nothing stored in the instrument", 0, nullptr, 0, 0, 0, ""},
        {"a sample that fails", 3,
         [](Download& t, int i) {
             if (i == 1) {
                 t.sim->faults.errorStatus = 0x05;
                 t.sim->faults.errorReplies = 2;
             }
         },
         2, 1, 0, "1 of 3 not stored"},
        {"garbage in the middle of the download", 3,
         [](Download& t, int i) {
             if (i == 1)
                 t.sim->faults.garbled = 3;
         },
         2, 1, 0, "1 of 3 not stored"},
        {"a database that cannot be written", 3, [](Download& t, int) { t.env->ReadOnly(); }, 0, 0, 3,
         "3 of 3 not stored"},
    };
    // In each case stored, unread and unsaved add up to n: a fault at sample 1 gives 2 + 1 + 0 =
    // 3, and a read-only database gives 0 + 0 + 3. Asking for 0 samples counts as all stored and
    // produces no text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // The hook has to be planted between Fresh, which builds a new driver, and Run, which
        // gives it away. It holds references to the case and the fixture, and both outlive the
        // download.
        if (c.fault)
            driver->before = [this, &c](int i) { c.fault(*this, i); };
        const SampleDownload r = Run(c.n);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.stored, c.stored);
        EXPECT_EQ(r.unread, c.unread);
        EXPECT_EQ(r.unsaved, c.unsaved);
        EXPECT_EQ(r.AllStored(), c.stored == c.n);
        EXPECT_EQ(CMeasChild::NotStoredText(r), c.told);
        if (c.unsaved == 0) {
            EXPECT_EQ(env->Rows(), c.stored);
        }
    }
}

TEST_F(Download, AnAnswerGivenTwiceIsNeverStoredForAnotherSample)
{
    // Sample 1's values come again 50 to 600 ms later: the copy meets the
    // next sample's date, its name or its values.
    for (const plat::serial::Millis after : {50, 150, 300, 600}) {
        SCOPED_TRACE(after);
        Fresh();
        sim->faults.twice = 1;
        sim->faults.twiceCommand = "1101GM";
        sim->faults.twiceAfter = after;
        const SampleDownload r = Run(3);
        EXPECT_TRUE(r.AllStored());
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{sim->samples[0].name + " #1", sim->samples[1].name + " #2",
                                                            sim->samples[2].name + " #3"}));
        for (int id = 1; id <= 3; ++id) {
            const std::string where = " FROM Measures WHERE IdMeas=" + std::to_string(id);
            // Row ids start at 1 and samples at 0, hence id - 1. Name, value and date are checked
            // together, so a copy taken for any of the three would be noticed.
            EXPECT_NEAR(env->db.QueryValue("SELECT nm700" + where).m_d, sim->samples[size_t(id - 1)].values[30], 0.01);
            EXPECT_EQ(env->db.QueryValue("SELECT Date" + where).m_date.day, 9 + id);
        }
    }
    // The instrument gives sample 1's values for sample 2 and nothing
    // else: sample 2 is not stored, and the download does not say all were.
    Fresh();
    // A true repetition cannot be told from a late copy by its values, so sample 2 is counted as
    // unread and not stored under a doubtful name.
    sim->samples[1].values = sim->samples[0].values;
    const SampleDownload r = Run(3);
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(r.unread, 1);
    EXPECT_FALSE(r.AllStored());
    EXPECT_EQ(CMeasChild::NotStoredText(r), "1 of 3 not stored");
    // The third sample keeps #3 although it is the second row: the number follows the sample's
    // place in the instrument, not the count of rows.
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{sim->samples[0].name + " #1", sim->samples[2].name + " #3"}));
}

TEST_F(Download, AReadingThePushedInstrumentSendsArrivesOnThePage)
{
    page->AttachInstrument(std::move(driver));
    ASSERT_TRUE(page->Create(&env->host, 2000, nullptr));
    // Nothing on the page asks for this reading; the simulator sends it by itself.
    sim->Push(*line);
    QElapsedTimer t;
    t.start();
    // The reading reaches the page through the event loop, so the loop has to be turned here. The
    // time limit ends the wait if nothing comes.
    while (page->ReadingCount() == 0 && t.elapsed() < plat::test::Scaled(5000))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(page->ReadingCount(), 1);
    EXPECT_NE(page->Average(), nullptr);
    EXPECT_EQ(env->host.values[CMeasChild::kSave], TRUE);
    // Without the page, nothing is posted to it any more.
    auto taken = page->TakeInstrument();
    EXPECT_EQ(taken->GetOwner(), nullptr);
    // Handing the driver back to the fixture lets Finish close it as in the other tests.
    driver.reset(static_cast<HookedSp6x*>(taken.release()));
    page.reset();
}

// The SP68 pushes its readings on the page while the operator presses its
// button: whatever stray bytes came before them, and a push whose line end
// did not come, each press gives one reading.
TEST(MeasPagePushes, EveryPressOfTheInstrumentsButtonIsOneReading)
{
    const struct {
        const char* what;
        std::string prefix;
        // The number of the press whose line end is left out, counted from 1; 0 means none. The
        // field after it is how many times the operator is expected to be told T5385.
        int cut;
        size_t told;
    } cases[] = {{"a stray byte before the first", "X", 0, 1},
                 {"another command's answer before the first", "OK010000\r\n", 0, 1},
                 {"the first without its line end", "", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::TempDir dir;
        dir.Write("TESSORA.INI", "[Serial]\r\nPort=COM7\r\n[XRITESP68]\r\nCheckStatus=0\r\n");
        PageEnv env(dir.Path());
        plat::ScriptedPrompts prompts;
        auto sim = std::make_shared<sim::XriteSP68Sim>();
        auto line = std::make_shared<plat::serial::VirtualLine>(sim);
        auto driver = std::make_unique<CSpectreXriteSP68>();
        driver->m_Env.iniFile = dir / "TESSORA.INI";
        driver->m_Env.languageDir = dir.Path();
        driver->m_Env.text = TestText;
        driver->SetTransport(line);
        driver->LoadSettings(driver->m_Env.iniFile.c_str(), "Serial");
        ASSERT_EQ(driver->Open(TRUE), 0);
        auto page = env.MakePage();
        page->AttachInstrument(std::move(driver));
        ASSERT_TRUE(page->Create(&env.host, 2000, nullptr));
        // Planted after the page exists and before the first press, so the stray bytes arrive
        // ahead of a pushed reading and not during the opening.
        sim->faults.prefix = c.prefix;
        for (int k = 1; k <= 3; ++k) {
            if (k == c.cut)
                sim->faults.noLineEnd = 1;
            sim->Push(*line);
            // Waits for each press to become a reading before the next is sent. A press that got
            // lost only runs into the time limit here, and the count after the loop reports it.
            plat::test::WaitFor([&] { return page->ReadingCount() == k; }, 5000);
        }
        EXPECT_EQ(page->ReadingCount(), 3);
        std::vector<std::string> told;
        for (const auto& r : prompts.Asked())
            told.push_back(r.text);
        // Builds a list of c.told copies of the text, so 0 gives an empty list and any additional
        // message makes the comparison fail.
        EXPECT_EQ(told, std::vector<std::string>(c.told, "T5385"));
        // The driver is closed before the temporary pointer destroys it, while the simulator and
        // line are still alive.
        page->TakeInstrument()->Close();
    }
}

TEST(MeasPageTexts, BothDemoLanguagesHaveThem)
{
    // Missing returns what it could not find, so an empty list means that every number is present.
    EXPECT_EQ(demotexts::Missing({9, 91, 94, 180, 182, 196, 197, 309, 375, 403, 404, 405, 406, 3440, 5160, 5385, 5386}),
              std::vector<std::string>{});
}
