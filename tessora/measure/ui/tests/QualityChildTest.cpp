// The quality control page: its verdicts, the logo it prints, the page on
// two spectres with the real charts, and the report printed to PDF and read
// back with pdftotext.
#include "tessora/measure/ui/QualityChild.h"

#include "platform/automation.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/qt/printers.h"
#include "platform/testing/PdfText.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempRegistry.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/testing/DemoTexts.h"
#include "tessora/core/Spectre.h"
#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/StubPageHost.h"
#include "tessora/shell/tests/WebTestApp.h"
#include "tessora/widgets/PicButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace {

// Registered while the program's static objects are set up, before any test runs. The widgets and
// pages below need the application to exist by then.
const auto* g_env = webtest::AddApplication("quality_tests", true);
// The display controls are registered by each test's SetUp, and the temporary registry keeps that
// away from the user's own. GoogleTest owns the environment and deletes it.
[[maybe_unused]] const auto* g_reg = ::testing::AddGlobalTestEnvironment(new plat::test::TempRegistryEnvironment);

std::string En(int n)
{
    // Stands in for the application's text lookup so the verdicts can be tested without loading
    // any files. An unknown number gives an empty string, which would show up as a gap in the
    // verdict.
    static const std::map<int, std::string> texts = {{284, "too light"}, {285, "too dark"},   {286, "too red"},
                                                     {287, "too green"}, {288, "too yellow"}, {289, "too blue"},
                                                     {290, "Pass"},      {291, "Fail"}};
    auto it = texts.find(n);
    return it == texts.end() ? std::string() : it->second;
}

// ---- Verdicts ---------------------------------------------------------------

struct VerdictCase {
    const char* name;
    LabValue batch; // against the standard (50, 0, 0)
    // The expected texts in the order Verdicts returns them: the total distance first, then the L,
    // a and b lines.
    const char* e;
    const char* l;
    const char* a;
    const char* b;
    // Whether L, a and b all lie inside their limits. It is kept apart from the dE text because
    // the two can disagree.
    bool box;
};

TEST(QualityTexts, EveryTextThePageAndItsReportUseInBothLanguages)
{
    EXPECT_EQ(
        demotexts::Missing({183, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 501, 3710, 3711}),
        std::vector<std::string>{});
}

TEST(QualityVerdicts, EachLineAgainstTheDefaultTolerances)
{
    const VerdictCase cases[] = {
        {"same colour", {50, 0, 0}, "Pass", "Pass", "Pass", "Pass", true},
        {"L on the upper bound", {51, 0, 0}, "Pass", "Pass", "Pass", "Pass", true},
        {"every bound at once", {49, 1, -1}, "Fail", "Pass", "Pass", "Pass", true},
        {"too dark", {48.8, 0, 0}, "Fail", "Fail (too dark)", "Pass", "Pass", false},
        {"too light", {51.2, 0, 0}, "Fail", "Fail (too light)", "Pass", "Pass", false},
        {"too red", {50, 1.01, 0}, "Fail", "Pass", "Fail (too red)", "Pass", false},
        {"too green", {50, -1.5, 0}, "Fail", "Pass", "Fail (too green)", "Pass", false},
        {"too yellow", {50, 0, 1.01}, "Fail", "Pass", "Pass", "Fail (too yellow)", false},
        {"too blue", {50, 0, -3}, "Fail", "Pass", "Pass", "Fail (too blue)", false},
        {"dE alone", {50.8, 0.8, 0.8}, "Fail", "Pass", "Pass", "Pass", true},
        {"dE and b on their bounds", {50, 0, -1}, "Pass", "Pass", "Pass", "Pass", true},
    };
    const quality::Limits limits;
    // Bounds are inclusive, so a difference of exactly 1 passes. The lines can pass while dE
    // fails: taken as a straight-line distance, {49, 1, -1} lies sqrt(3) = 1.73 from the standard,
    // and {50.8, 0.8, 0.8} about 1.39, both above 1.
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The standard comes first and the batch second, which fixes the sign: a batch at 48.8
        // gives -1.2 and reads as too dark. Swapped arguments would turn each hint into its
        // opposite.
        const quality::Difference d = quality::Compare({50, 0, 0}, c.batch);
        const auto v = quality::Verdicts(d, limits, En);
        EXPECT_EQ(v[0], c.e);
        EXPECT_EQ(v[1], c.l);
        EXPECT_EQ(v[2], c.a);
        EXPECT_EQ(v[3], c.b);
        // The box looks at the three axes only, so the cases where dE alone fails still expect
        // true here.
        EXPECT_EQ(quality::PassesBox(d, limits), c.box);
    }
}

TEST(QualityVerdicts, LimitsComeFromTheSettingsWithPointOrComma)
{
    QTemporaryDir dir;
    const std::string ini = dir.path().toStdString() + "/TESSORA.INI";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(ini) << "[Options]\r\nQuality_Lm=-0,5\r\nQuality_Lp=2.5\r\nQuality_bp=0,25\r\nQuality_E=1,5\r\n";
    // Drops anything cached from earlier settings files, so that the limits come from the file
    // just written.
    plat::ProfileFlushCache();
    settings::CSettings s;
    s.SetFile(settings::File::Ini, ini);
    const quality::Limits l = quality::ReadLimits(s);
    // The ending m stands for the lower limit and p for the upper one, and "-0,5" must give -0.5.
    // A parser that stopped at the comma would return 0 here.
    EXPECT_DOUBLE_EQ(l.lMin, -0.5);
    EXPECT_DOUBLE_EQ(l.lMax, 2.5);
    EXPECT_DOUBLE_EQ(l.aMin, -1.0); // missing: the default
    EXPECT_DOUBLE_EQ(l.aMax, 1.0);
    EXPECT_DOUBLE_EQ(l.bMax, 0.25);
    EXPECT_DOUBLE_EQ(l.e, 1.5);
}

// ---- The logo --------------------------------------------------------------

TEST(QualityLogo, TheGroupSuffixOnlyWhenItMakesAPlainFileName)
{
    const struct {
        std::string suffix;
        const char* file;
    } cases[] = {
        {"", "LOGO.BMP"},
        {"1", "LOGO1.BMP"},
        {"_Wood and metal", "LOGO_Wood and metal.BMP"},
        {"_Legno \xE8 metallo", "LOGO_Legno \xE8 metallo.BMP"},
        {"_../../etc/passwd", "LOGO.BMP"},
        {"_..", "LOGO.BMP"},
        {"_a/b", "LOGO.BMP"},
        {"_a\\b", "LOGO.BMP"},
        {"_C:", "LOGO.BMP"},
        {"_x\ty", "LOGO.BMP"},
        {"_what?", "LOGO.BMP"},
        {"_" + std::string(80, 'x'), "LOGO.BMP"},
    };
    // The suffix goes between LOGO and .BMP. One that holds a path separator, a colon, a question
    // mark, a control character or "..", or that is far too long, is dropped as a whole, not
    // trimmed, and the plain LOGO.BMP is used. Spaces and the accented byte are allowed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        EXPECT_EQ(quality::LogoFile("/shop/BACKS/", c.suffix), std::string("/shop/BACKS/") + c.file);
    }
}

// ---- The page --------------------------------------------------------------

// A copy of the demo's settings and English texts with the application
// object loaded over it; the two display controls registered from the build.
class QualityPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source and build folders come from environment variables, so the tests depend on the
        // runner setting both.
        const QString demo = qEnvironmentVariable("TESSORA_SOURCE_DIR") + "/data/demo";
        const QString dir = tmp.path();
        // The folders are made first because QFile::copy does not create them.
        QDir().mkpath(dir + "/DATABASE/En");
        QDir().mkpath(dir + "/BACKS");
        for (const char* f : {"TESSORA.DAT", "MESSAGES.DAT"})
            QFile::copy(demo + "/DATABASE/En/" + f, dir + "/DATABASE/En/" + f);
        for (const char* f : {"TESSORA.INI", "TESSORA.CFG"})
            QFile::copy(demo + "/" + f, dir + "/" + f);
        for (const char* f : {"LOGO.BMP", "VENDOR.BMP"})
            QFile::copy(demo + "/BACKS/" + f, dir + "/BACKS/" + f);
        // A copy takes over the permissions of its source, so a read-only source tree would make
        // SetIni fail. Only the files directly in the folder are changed, which includes
        // TESSORA.INI.
        for (const QString& f : QDir(dir).entryList(QDir::Files))
            QFile(dir + "/" + f).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        plat::ProfileFlushCache();
        app = std::make_unique<CTessoraApp>();
        app->SetWorkDir(dir.toStdString() + "/");
        app->LoadFolders();
        app->LoadLanguage();
        app->LoadFolders();
        // Without the texts the captions and report labels would be empty, so the test stops here
        // instead of failing later on each of them.
        ASSERT_TRUE(app->LoadTexts());

        const QString bin = qEnvironmentVariable("TESSORA_BIN_DIR");
        // The page creates its gauge and its curves through these registrations. Failing here
        // names the missing library's step directly, while the page itself would simply open
        // without charts.
        for (const char* lib : {"libovCurveView.so", "libovDeltaGauge.so"})
            ASSERT_EQ(plat::automation::RegisterServer(QDir(bin).absoluteFilePath(lib).toStdString(), false), S_OK);
    }
    void TearDown() override
    {
        // The page holds plain pointers to these spectres. They may be freed here because the
        // pages are local to the test body and are gone by now.
        SpectreFree(&standard);
        SpectreFree(&batch);
        app.reset();
        plat::ProfileFlushCache();
    }
    void SetIni(const char* key, const char* value)
    {
        // The cache is flushed after writing so the new value is seen. The tests call this before
        // Open, so the page starts with the changed setting.
        WritePrivateProfileString("Options", key, value, app->m_strIniFile.c_str());
        plat::ProfileFlushCache();
    }
    // A light beige standard; the batch the same curve times `factor`.
    void MakeSpectres(double factor)
    {
        // Overwrites both pointers, so it is meant to be called once in a test; TearDown frees
        // what they point to at the end.
        ASSERT_EQ(SpectreAlloc(&standard, 400, 700, 10), 0);
        ASSERT_EQ(SpectreAlloc(&batch, 400, 700, 10), 0);
        for (int i = 0; i < 31; ++i) {
            // The curve rises from 40 at 400 nm to 70 at 700 nm. With a factor of 0.95 the batch
            // ends at 66.5.
            SpectreValues(standard)[i] = 40.0 + i;
            SpectreValues(batch)[i] = (40.0 + i) * factor;
        }
    }
    std::unique_ptr<CQualityChild> Open(const SPECTRE* s, const SPECTRE* b)
    {
        auto page = std::make_unique<CQualityChild>();
        // The spectres are set before CanOpen, which judges them. A refusal there and a failed
        // Create both come back as null, and that is how the tests recognise a page that did not
        // open.
        page->m_pStandard = s;
        page->m_pBatch = b;
        page->m_strStandard = "1086 Stone Rose";
        page->m_strBatch = "1086 Stone Rose batch 1";
        if (!page->CanOpen() || !page->Create(&host, 2000, nullptr))
            return nullptr;
        page->OnActivate(TRUE);
        return page;
    }

    QTemporaryDir tmp;
    std::unique_ptr<CTessoraApp> app;
    StubPageHost host;
    SPECTRE* standard = nullptr;
    SPECTRE* batch = nullptr;
};

TEST_F(QualityPage, ChartsAndButtonShowTheBatchAgainstItsStandard)
{
    MakeSpectres(0.95); // darker: fails the box
    auto page = Open(standard, batch);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->m_gauge.IsCreated());
    ASSERT_TRUE(page->m_curves.IsCreated());
    EXPECT_EQ(page->m_gauge.Widget()->objectName(), "3700");
    EXPECT_EQ(page->m_curves.Widget()->objectName(), "3701");

    const quality::Difference d = page->CurrentDifference();
    // Below the default lower limit of -1, so this batch fails on L, which other tests with the
    // factor 0.95 rely on.
    EXPECT_LT(d.dL, -1.0);
    double L = 0, a = 0, b = 0;
    ASSERT_TRUE(page->m_gauge.GetRefPoint(L, a, b));
    // The gauge's reference point must be the standard, with the batch as its single plotted
    // point. Exchanged, the page would show the difference the wrong way round.
    EXPECT_NEAR(L, page->m_labStandard.L, 1e-9);
    EXPECT_GT(L, 60.0);
    EXPECT_EQ(page->m_gauge.GetPointCount(), 1);
    ASSERT_EQ(page->m_curves.GetLineCount(), 2);
    EXPECT_EQ(page->m_curves.GetLinePointCount(0), 31);
    EXPECT_EQ(page->m_curves.GetLinePointCount(1), 31);
    long x = 0;
    double y = 0;
    ASSERT_TRUE(page->m_curves.GetLinePoint(1, 30, x, y));
    EXPECT_EQ(x, 700);
    EXPECT_NEAR(y, 70 * 0.95, 1e-9);

    CPicButton* button = page->ContinueButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->objectName(), "3702");
    EXPECT_EQ(button->GetWindowText(), "Correction");

    // The box limits read back from the chart.
    const quality::Limits l = page->CurrentLimits();
    EXPECT_DOUBLE_EQ(l.lMin, -1.0);
    EXPECT_DOUBLE_EQ(l.lMax, 1.0);
}

TEST_F(QualityPage, ButtonCaptionRedOnlyWhenTheBoxFails)
{
    // Colour through the picture: the caption's pixels.
    auto captionIsRed = [](CPicButton* b) {
        QImage img(b->size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        // The button is painted into a picture of its own, so the check does not depend on the
        // window being shown on a screen.
        b->DrawItem(p, false);
        p.end();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == qRgb(255, 0, 0))
                    return true;
        return false;
    };
    MakeSpectres(0.95);
    auto fails = Open(standard, batch);
    ASSERT_TRUE(fails);
    EXPECT_TRUE(captionIsRed(fails->ContinueButton()));

    // The same difference inside a wider box passes: black again.
    SetIni("Quality_Lm", "-5");
    // A second page is opened because the first was created with the old limit.
    auto passes = Open(standard, batch);
    ASSERT_TRUE(passes);
    EXPECT_DOUBLE_EQ(passes->CurrentLimits().lMin, -5.0);
    EXPECT_FALSE(captionIsRed(passes->ContinueButton()));
}

TEST_F(QualityPage, ContinueEndsTheRunWith3702)
{
    MakeSpectres(1.0);
    auto page = Open(standard, batch);
    ASSERT_TRUE(page);
    // SendMessage returns after the command has been handled, so the result can be read on the
    // next line without waiting.
    page->SendMessage(WM_COMMAND, CQualityChild::kContinueId, 0);
    EXPECT_EQ(page->GetModalResult(), 3702);
}

TEST_F(QualityPage, RefusedWithoutTwoUsableSpectres)
{
    MakeSpectres(1.0);
    EXPECT_FALSE(Open(standard, nullptr));
    EXPECT_FALSE(Open(nullptr, batch));
    // A step of 0 leaves no usable wavelength grid, and any count or index worked out from it
    // would divide by zero. The page has to refuse before it computes a colour.
    batch->step = 0; // a header that cannot be trusted
    EXPECT_FALSE(Open(standard, batch));
}

TEST_F(QualityPage, OutOfGamutColorIsMarked)
{
    MakeSpectres(1.0);
    // A saturated green the screen cannot show.
    for (int i = 0; i < 31; ++i)
        SpectreValues(batch)[i] = (i >= 9 && i <= 14) ? 90.0 : 0.5;
    auto page = Open(standard, batch);
    ASSERT_TRUE(page);
    // The standard keeps its beige curve and must stay unmarked, so the two flags are shown to be
    // set separately.
    EXPECT_FALSE(page->m_bStandardOutOfGamut);
    EXPECT_TRUE(page->m_bBatchOutOfGamut);
}

TEST_F(QualityPage, PageStillJudgesWithoutTheCharts)
{
    // Hides the controls SetUp registered for as long as this object lives, so their creation
    // fails as it would on a machine without them.
    plat::test::TempRegistry empty; // nothing registered
    MakeSpectres(0.95);
    SetIni("Quality_Lm", "-0.5");
    auto page = Open(standard, batch);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->m_gauge.IsCreated());
    // With a chart the limits are read back from it. Without one they must come from the settings,
    // and -0.5 differs from the default -1 so that the two sources cannot be confused.
    EXPECT_DOUBLE_EQ(page->CurrentLimits().lMin, -0.5);
    QImage img(640, 480, QImage::Format_RGB32);
    page->render(&img); // paints without the controls
}

// ---- The printed report ----------------------------------------------------

using Word = plat::test::PdfWord;
std::vector<Word> PdfWords(const QString& pdf) { return plat::test::PdfWords(pdf.toStdString()); }

std::vector<Word> On(const std::vector<Word>& words, int page, const std::string& text)
{
    // The words are found one by one, so phrases of the report are looked up by a single word, and
    // the size of the result tells how often it stands on that page.
    return plat::test::FindWords(words, text, page);
}

TEST_F(QualityPage, ReportPrintsOnePagePerCopy)
{
    QTemporaryDir out;
    plat::SetPdfStandIn(out.path(), 2);
    SetIni("Instrument", "RANDOM");
    MakeSpectres(0.95);
    auto page = Open(standard, batch);
    ASSERT_TRUE(page);
    plat::ScriptedPrompts prompts;
    page->SendMessage(WM_COMMAND, CQualityChild::kPrintCommand, 0);
    plat::SetPdfStandIn({});
    // Printing with a printer at hand must not raise a box; a failure message would be recorded
    // here.
    EXPECT_TRUE(prompts.Asked().empty());

    const QStringList pdfs = QDir(out.path()).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1);
    const QString pdf = out.path() + "/" + pdfs[0];
    // TESSORA_QUALITY_REPORT=<file> keeps a copy to look at.
    if (qEnvironmentVariableIsSet("TESSORA_QUALITY_REPORT"))
        QFile::copy(pdf, qEnvironmentVariable("TESSORA_QUALITY_REPORT"));
    // Both copies are pages of the one PDF file, which is why a single file and two pages are
    // expected.
    EXPECT_EQ(plat::test::PdfPages(pdf.toStdString()), 2);
    const std::vector<Word> words = PdfWords(pdf);
    for (int p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        // The title centred near the top, under the logo.
        auto title = On(words, p, "Quality");
        ASSERT_EQ(title.size(), 1u);
        EXPECT_NEAR(title[0].y0, 32, 4);
        EXPECT_GT(title[0].x0, 60);
        EXPECT_EQ(On(words, p, "control").size(), 1u);
        // Both colours: description on the left, Lab and XYZ on the right.
        EXPECT_EQ(On(words, p, "Standard:").size(), 1u);
        EXPECT_EQ(On(words, p, "Batch:").size(), 1u);
        auto lab = On(words, p, "Lab:");
        ASSERT_EQ(lab.size(), 2u);
        EXPECT_NEAR(lab[0].x0, 100, 2);
        // The first hit belongs to the standard and the second to the batch, one text line lower.
        EXPECT_NEAR(lab[1].y0 - lab[0].y0, 10, 1);
        EXPECT_EQ(On(words, p, "XYZ:").size(), 2u);
        const std::string L = [&] {
            char buf[32];
            // The report writes Lab values with three decimals, so the expected word is formatted
            // in the same way from the page's own value.
            std::snprintf(buf, sizeof buf, "%.3f", page->m_labStandard.L);
            return std::string(buf);
        }();
        EXPECT_FALSE(On(words, p, L).empty()) << L;
        // The instrument, the tolerances, the illuminant.
        auto instrument = On(words, p, "Instrument:");
        ASSERT_EQ(instrument.size(), 1u);
        EXPECT_EQ(On(words, p, "(demo)").size(), 1u);
        auto limits = On(words, p, "Tolerances:");
        ASSERT_EQ(limits.size(), 1u);
        EXPECT_NEAR(limits[0].y0 - instrument[0].y0, 10, 1);
        // Each of L, a and b prints its lower limit after an opening bracket, which gives at least
        // three hits. The dE tolerance is a single number, so "(1.00)" with both brackets occurs
        // once.
        EXPECT_GE(On(words, p, "(-1.00").size(), 3u);
        EXPECT_EQ(On(words, p, "(1.00)").size(), 1u);
        EXPECT_EQ(On(words, p, "D65").size(), 1u);
        // The table: the verdict of the dark batch.
        EXPECT_EQ(On(words, p, "\xCE\x94L").size(), 1u);
        // The last word of "Fail (too dark)". Finding it once shows that the verdict of the L line
        // reached the table.
        EXPECT_EQ(On(words, p, "dark)").size(), 1u);
        EXPECT_EQ(On(words, p, "Olvaro").size(), 1u);
    }
}

TEST_F(QualityPage, WithoutAnInstrumentTheLineIsLeftOut)
{
    QTemporaryDir out;
    plat::SetPdfStandIn(out.path(), 1);
    SetIni("Instrument", "NONE");
    MakeSpectres(1.0);
    auto page = Open(standard, batch);
    ASSERT_TRUE(page);
    page->OnPrint();
    plat::SetPdfStandIn({});
    const QStringList pdfs = QDir(out.path()).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1);
    const std::vector<Word> words = PdfWords(out.path() + "/" + pdfs[0]);
    // The tolerances must still be printed, so the report is shown to leave out one line and not
    // the whole block.
    EXPECT_TRUE(On(words, 1, "Instrument:").empty());
    EXPECT_EQ(On(words, 1, "Tolerances:").size(), 1u);
    // Only one copy was asked for, so a second page must hold no title.
    EXPECT_TRUE(On(words, 2, "Quality").empty());
}

TEST_F(QualityPage, NoPrinterIsToldAndThePageStays)
{
    // Makes the program see no printers until the end of this test, when the variable is put back.
    plat::test::ScopedEnv none("TESSORA_NO_PRINTERS", "1");
    MakeSpectres(0.95);
    auto page = Open(standard, batch);
    ASSERT_TRUE(page);
    plat::ScriptedPrompts prompts;
    page->OnPrint();
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, app->GetText(CQualityChild::kNoPrinterText));
    // Without this check a missing text would pass, because the comparison above would hold
    // between two empty strings.
    EXPECT_FALSE(prompts.Asked()[0].text.empty());
    EXPECT_TRUE(page->IsWindowCreated());
    // The charts keep both lines, so the operator can go on with the page after the message.
    EXPECT_EQ(page->m_curves.GetLineCount(), 2);
}

} // namespace

namespace {

TEST_F(QualityPage, APrinterThatCannotBePaintedOnPrintsNothing)
{
    QTemporaryDir out;
    MakeSpectres(0.95);
    auto page = Open(standard, batch);
    ASSERT_TRUE(page);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the painter cannot start on the file. That is the failure
    // PrintReport has to report by returning false, with the page still standing.
    printer.setOutputFileName(out.path() + "/no/such/folder/report.pdf");
    EXPECT_FALSE(page->PrintReport(printer, 2));
    EXPECT_TRUE(page->IsWindowCreated());
}

} // namespace
