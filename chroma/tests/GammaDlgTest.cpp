/*
 * Exercises the gamma dialog at two levels: through ovShowGammaDlg, where a scripted or real
 * prompt handler supplies the operator's answer, and by building GammaDlg directly and moving its
 * controls. The fixture gives its tests a fresh registry each and one shared QApplication, which
 * widgets cannot exist without. Edits collect in the dialog's working values; the tests check that
 * they reach the caller's gamma and profile on confirmation and not on cancel. Drawing is checked
 * by painting into images and reading pixels back.
 */
#include "chroma/tests/RegistryFixture.h"

#include "chroma/Calibration.h"
#include "chroma/ChromaInternal.h"
#include "chroma/GammaDlg.h"
#include "chroma/GammaTexts.h"

#include "platform/prompt.h"
#include "platform/registry.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

using chroma::GammaDlg;

// QRgb keeps red in the high colour byte while the library returns it in the low one, so the
// channels are repacked before comparing. Pure red, 0xFFFF0000 in the image, becomes 0x0000FF.
uint32_t Pixel(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return uint32_t(qRed(c)) | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)) << 16;
}

TEST(GammaDlgWithoutApplication, ReturnsFailure)
{
    // The call has to fail for want of an application, so one that already exists would make this
    // test meaningless.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    plat::ScriptedPrompts prompts({IDOK});
    GammaValues g{2.2, 2.2, 2.2};
    EXPECT_EQ(ovShowGammaDlg(0, nullptr, &g, nullptr, 1033), 0);
    EXPECT_TRUE(prompts.Asked().empty());
    EXPECT_EQ(g.r, 2.2);
}

class GammaDlgTest : public RegistryTest {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv, so both must outlive it; plain locals
        // would dangle once this function returned.
        static int argc = 1;
        static char name[] = "chroma_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete app_;
        app_ = nullptr;
    }
    static const chroma::GammaTexts& English() { return *chroma::FindGammaTexts(1033); }

    static QApplication* app_;
};
QApplication* GammaDlgTest::app_ = nullptr;

TEST_F(GammaDlgTest, ScriptedOkReadsAndWritesTheRegistry)
{
    // The registry holds gamma in thousandths: 1800 is read as 1.8, and 2.5 is written as 2500.
    ASSERT_TRUE(plat::reg::SetDword(plat::reg::Root::LocalMachine, chroma::kCalibrationKey, "Gamma", 1800));
    plat::ScriptedPrompts prompts({IDOK});
    GammaValues g{};
    EXPECT_EQ(ovShowGammaDlg(OV_GAMMADLG_READ, nullptr, &g, nullptr, 1033), 1);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Dialog);
    // The scripted OK hands back the stored figure as it is. Taken through the bar, 1.8 would
    // become 1.216 cubed, about 1.798.
    EXPECT_DOUBLE_EQ(g.g, 1.8);

    g = {2.5, 2.5, 2.5};
    EXPECT_EQ(ovShowGammaDlg(OV_GAMMADLG_WRITE, nullptr, &g, nullptr, 1033), 1);
    EXPECT_EQ(plat::reg::GetDword(plat::reg::Root::LocalMachine, chroma::kCalibrationKey, "Gamma"), 2500u);
}

TEST_F(GammaDlgTest, CancelChangesNothing)
{
    plat::ScriptedPrompts prompts({IDCANCEL});
    GammaValues g{2.0, 2.0, 2.0};
    MonitorProfile p{};
    ovSetMonitor(&p, 0, 0);
    const MonitorProfile before = p;
    EXPECT_EQ(ovShowGammaDlg(OV_GAMMADLG_WRITE | OV_GAMMADLG_PHOSPHORS, nullptr, &g, &p, 1040), 0);
    EXPECT_EQ(g.r, 2.0);
    EXPECT_EQ(p.xr, before.xr);
    EXPECT_FALSE(plat::reg::KeyExists(plat::reg::Root::LocalMachine, chroma::kCalibrationKey));
    EXPECT_EQ(ovShowGammaDlg(0, nullptr, nullptr, &p, 1040), 0); // no gamma record
}

TEST_F(GammaDlgTest, NobodyToAnswerWithoutADisplay)
{
    // No prompt handler and an offscreen display: not shown, never blocks.
    auto previous = plat::SetPromptHandler(nullptr);
    GammaValues g{2.0, 2.0, 2.0};
    const int result = ovShowGammaDlg(OV_GAMMADLG_WRITE, nullptr, &g, nullptr, 1033);
    plat::SetPromptHandler(std::move(previous));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(plat::reg::KeyExists(plat::reg::Root::LocalMachine, chroma::kCalibrationKey));
}

TEST_F(GammaDlgTest, OperatorMovesTheBarsAndConfirms)
{
    // Run the real dialog through the seam and work it like an operator.
    QString okText, cancelText;
    auto previous = plat::SetPromptHandler([&](const plat::PromptRequest& r) {
        // r.run() blocks in the dialog's event loop, so the operator's work has to be queued
        // before it. The zero timer fires once that loop runs, when the dialog is the active modal
        // widget. The captured references stay valid because the test function waits for run() to
        // return.
        QTimer::singleShot(0, [&] {
            auto* dlg = dynamic_cast<GammaDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            okText = dlg->findChild<QPushButton*>("ctlOK")->text();
            cancelText = dlg->findChild<QPushButton*>("ctlCancel")->text();
            // The bar holds 1000 times the cube root of gamma, so 793 means 0.793^3 = 0.498677.
            dlg->GammaBar()->setValue(793);
            dlg->TempBar()->setValue(5000);
            dlg->PhosphorList()->setCurrentIndex(0);
            dlg->findChild<QPushButton*>("ctlOK")->click();
        });
        return r.run();
    });
    GammaValues g{2.2, 2.2, 2.2};
    MonitorProfile p{};
    ovSetMonitor(&p, 6, 2);
    const int result = ovShowGammaDlg(OV_GAMMADLG_WRITE | OV_GAMMADLG_PHOSPHORS | OV_GAMMADLG_TESTCOLORS, nullptr,
                                      &g, &p, 1031);
    plat::SetPromptHandler(std::move(previous));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(okText, "OK");
    EXPECT_EQ(cancelText, "Abbrechen");
    EXPECT_NEAR(g.r, 0.498677, 1e-6); // not limited to 0.5
    EXPECT_EQ(g.b, g.r);
    EXPECT_EQ(chroma::FindPhosphorSet(&p), 0);
    double d50[2];
    ovTemp2WhitePoint(d50, 5000);
    EXPECT_EQ(p.xw, d50[0]);
    EXPECT_EQ(p.yw, d50[1]);
    // 0.498677 times 1000 is cut to 498, not rounded to 499.
    EXPECT_EQ(plat::reg::GetDword(plat::reg::Root::LocalMachine, chroma::kCalibrationKey, "GammaR"), 498u);
}

TEST_F(GammaDlgTest, OpeningPositions)
{
    // The opening gamma is limited to 0.5 to 4 before the cube root: 4 gives 1.5874 and position
    // 1587, 0.5 gives 0.7937 and 793. Cutting to a whole position shifts the gamma a little, so
    // the text for 4 is 1.587^3 = 3.997. NaN opens at the lower limit.
    struct Case {
        double gamma;
        int position;
        QString text;
    } cases[] = {
        {2.2, 1300, "2.197"}, // 2.2^(1/3) = 1.30059, truncated
        {1.0, 1000, "1"},
        {10.0, 1587, "3.997"}, // limited to 4
        {0.1, 793, "0.5"},     // limited to 0.5
        {NAN, 793, "0.5"},
    };
    // The gamma is compared as text, and a default locale with a decimal comma could turn 2.197
    // into 2,197.
    QLocale::setDefault(QLocale::c());
    for (const Case& c : cases) {
        GammaValues g{c.gamma, c.gamma, c.gamma};
        GammaDlg dlg(0, &g, nullptr, English());
        EXPECT_EQ(dlg.GammaBar()->value(), c.position) << c.gamma;
        EXPECT_EQ(dlg.GammaText()->text(), c.text) << c.gamma;
        EXPECT_EQ(dlg.TempBar(), nullptr);
    }
}

TEST_F(GammaDlgTest, TemperatureBar)
{
    GammaValues g{1, 1, 1};
    MonitorProfile p{};
    struct Case {
        int whitePoint;
        int position;
    } cases[] = {{0, 5000}, {2, 6500}, {3, 7500}, {5, 6500} /* illuminant A: no daylight */};
    for (const Case& c : cases) {
        ovSetMonitor(&p, 6, c.whitePoint);
        GammaDlg dlg(0, &g, &p, English());
        EXPECT_EQ(dlg.TempBar()->value(), c.position) << c.whitePoint;
        // isHidden() and not isVisible(): this dialog is never shown, so isVisible() would be
        // false for its children in either case.
        EXPECT_TRUE(dlg.PhosphorList()->isHidden());
    }
    GammaDlg dlg(0, &g, &p, English());
    dlg.TempBar()->setValue(6789); // dragged: rests on whole hundreds
    EXPECT_EQ(dlg.TempBar()->value(), 6700);
    EXPECT_EQ(dlg.TempText()->text(), QString::fromUtf8("6700\u00B0K"));
    // A page is 1000 K and a single step 100 K, so the bar goes from 6700 to 7700 and then back to
    // 7600.
    dlg.TempBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dlg.TempBar()->value(), 7700);
    dlg.TempBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(dlg.TempBar()->value(), 7600);
}

TEST_F(GammaDlgTest, PhosphorListAndRejectedChanges)
{
    GammaValues g{2, 2, 2};
    MonitorProfile p{};
    ovSetMonitor(&p, 7, 2);
    const MonitorProfile before = p;
    GammaDlg dlg(OV_GAMMADLG_PHOSPHORS, &g, &p, English());
    ASSERT_EQ(dlg.PhosphorList()->count(), 9);
    EXPECT_FALSE(dlg.PhosphorList()->isHidden());
    EXPECT_EQ(dlg.PhosphorList()->itemText(1), "EBU/ITU");
    EXPECT_EQ(dlg.PhosphorList()->currentIndex(), 7);
    dlg.PhosphorList()->setCurrentIndex(3);
    EXPECT_EQ(dlg.WorkingProfile().xr, 0.7347);
    dlg.reject();
    EXPECT_EQ(p.xr, before.xr);
    EXPECT_EQ(g.r, 2);

    p.xr = 0.5; // matches no set: nothing selected, the profile's own phosphors kept
    GammaDlg custom(OV_GAMMADLG_PHOSPHORS, &g, &p, English());
    EXPECT_EQ(custom.PhosphorList()->currentIndex(), -1);
    // The list index is -1 here, so confirming must leave the phosphors alone and not look up a
    // set.
    custom.Confirm();
    EXPECT_EQ(p.xr, 0.5);
}

TEST_F(GammaDlgTest, GammaPatternAgainstGrey)
{
    GammaValues g{2.2, 2.2, 2.2};
    GammaDlg dlg(0, &g, nullptr, English());
    QImage img(200, 40, QImage::Format_RGB32);
    // Red is neither white, black nor grey, so a sampled pixel that was not painted fails its
    // check.
    img.fill(Qt::red);
    QPainter painter(&img);
    dlg.PaintPicture(painter, img.rect());
    painter.end();
    EXPECT_EQ(Pixel(img, 10, 0), 0xFFFFFFu); // white on even rows
    EXPECT_EQ(Pixel(img, 10, 1), 0u);        // black on odd rows
    EXPECT_EQ(Pixel(img, 190, 38), 0xFFFFFFu);
    // Alternate white and black rows give half the light of white, and a solid grey of equal
    // brightness needs the byte 0.5^(1/gamma) * 255. The opening 2.2 is shown as 2.197, which
    // makes it 186. Multiplying by 0x010101 copies the byte to all three channels.
    const int grey = int(std::pow(0.5, 1.0 / dlg.ShownGamma()) * 255.0);
    EXPECT_EQ(Pixel(img, 100, 1), uint32_t(grey * 0x010101));
    EXPECT_EQ(Pixel(img, 50, 20), uint32_t(grey * 0x010101));  // the middle half
    EXPECT_EQ(Pixel(img, 48, 20), 0xFFFFFFu);                   // a quarter free
}

TEST_F(GammaDlgTest, TestColorsDrawnWithTheCalibrationBeingEdited)
{
    GammaValues g{2.2, 2.2, 2.2};
    MonitorProfile p{};
    ovSetMonitor(&p, 6, 2);
    GammaDlg dlg(OV_GAMMADLG_TESTCOLORS | OV_GAMMADLG_PHOSPHORS, &g, &p, English());
    dlg.TempBar()->setValue(9000);
    dlg.PhosphorList()->setCurrentIndex(4);
    // Taken after both controls have moved, so the expected colours follow the edited calibration
    // and not the one the dialog opened with.
    const MonitorProfile working = dlg.WorkingProfile();
    const GammaValues shown{dlg.ShownGamma(), dlg.ShownGamma(), dlg.ShownGamma()};
    QImage img(630, 630, QImage::Format_RGB32);
    QPainter painter(&img);
    dlg.PaintTestArea(painter, img.rect());
    painter.end();
    auto expected = [&](int i) { return ovLabToRGB(&chroma::kTestColors[i], &working, &shown, nullptr); };
    EXPECT_EQ(Pixel(img, 5, 5), expected(9));     // frame, top left
    EXPECT_EQ(Pixel(img, 624, 624), expected(17)); // frame, bottom right
    EXPECT_EQ(Pixel(img, 315, 5), expected(10));
    EXPECT_EQ(Pixel(img, 315, 315), expected(4)); // near-whites in the middle
    EXPECT_EQ(Pixel(img, 100, 100), expected(0)); // inner area 70..560, first cut at 210
    EXPECT_EQ(Pixel(img, 500, 500), expected(8));
    EXPECT_NE(expected(9), expected(0));
    // 9000 K and the CIE phosphors, not the caller's 6500 K HDTV monitor.
    EXPECT_EQ(working.xr, 0.735);
    double w[2];
    ovTemp2WhitePoint(w, 9000);
    EXPECT_EQ(working.xw, w[0]);
    EXPECT_EQ(p.xr, 0.64);

    GammaDlg plain(0, &g, &p, English()); // one patch of the library's white at Y 85
    QImage patch(60, 60, QImage::Format_RGB32);
    QPainter pp(&patch);
    plain.PaintTestArea(pp, patch.rect());
    pp.end();
    // LabValue carries XYZ here, with X, Y and Z in L, a and b. The figures are 0.85 times a white
    // of about 94.80, 100, 107.31.
    const LabValue xyz{80.58308157099698, 85, 91.214501510574};
    const MonitorProfile pw = plain.WorkingProfile();
    const GammaValues gw{plain.ShownGamma(), plain.ShownGamma(), plain.ShownGamma()};
    EXPECT_EQ(Pixel(patch, 30, 30), ovXYZToRGB(&xyz, &pw, &gw, nullptr));
}

TEST(GammaTexts, LanguageChoice)
{
    // The requested language wins over the user's, as 1033 with user language 1040 shows; the
    // user's is used when the requested one has no texts. 2057 and 1033 share the low ten bits, 9,
    // which hold the primary language, so both give English.
    struct Case {
        int languageId, userLanguage, chosen;
        const char* cancel;
    } cases[] = {
        {1031, 0, 1031, "Abbrechen"}, {1033, 1040, 1033, "Cancel"},  {1034, 0, 1034, "Cancelar"},
        {1036, 0, 1036, "Annuler"},   {1040, 0, 1040, "Annulla"},    {2057, 0, 1033, "Cancel"}, // English (UK)
        {1041, 1036, 1036, "Annuler"}, // Japanese: the user's French
        {0, 0, 1040, "Annulla"},       // nothing known: Italian
    };
    for (const Case& c : cases) {
        const chroma::GammaTexts* t = chroma::ChooseGammaTexts(c.languageId, c.userLanguage);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->languageId, c.chosen) << c.languageId;
        EXPECT_STREQ(t->cancel, c.cancel);
    }
    // Spanish shares the Italian monitor instruction.
    EXPECT_STREQ(chroma::FindGammaTexts(1034)->monitorHint, chroma::FindGammaTexts(1040)->monitorHint);
}

} // namespace
