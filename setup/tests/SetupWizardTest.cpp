// The wizard's own controls, drawn offscreen.
#include "setup/SetupWizard.h"
#include "setup/SetupApp.h"
#include "setup/SetupTexts.h"

#include "platform/testing/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>

#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Qt allows one application object per process, so the first call builds it and later calls return
// the same one. QApplication keeps references to argc and argv, which is why they are static too.
QApplication& Gui()
{
    static int argc = 1;
    static char name[] = "setup_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

} // namespace

TEST(SetupWizardControls, ProgressBarRangeTextAndPaint)
{
    Gui();
    CTextProgressCtrl bar;
    bar.resize(200, 20);
    bar.SetRange(0, 3);
    // SetPos returns the position after the call. 2 of 3 is 66.67 percent, and the text drops the
    // fraction.
    EXPECT_EQ(bar.SetPos(2), 2);
    EXPECT_EQ(bar.Text(), "66%");
    EXPECT_EQ(bar.SetPos(4), 2); // outside the range: ignored
    bar.SetRange(5, 5);          // an empty range is refused
    EXPECT_EQ(bar.Pos(), 2);
    // A range that is accepted moves the position to its lower end: 2 would have fitted in 0 to
    // 100, yet it becomes 0.
    bar.SetRange(0, 100);
    EXPECT_EQ(bar.Pos(), 0);
    bar.SetPos(50);
    // 50 - 60 is -10, below the range, so the whole move is dropped instead of stopping at 0.
    EXPECT_EQ(bar.OffsetPos(-60), 50);
    EXPECT_EQ(bar.Text(), "50%");
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    const QColor filled = bar.palette().color(QPalette::Highlight);
    // At 50 percent the fill of a 200 pixel bar ends near x = 100, so x = 10 lies inside it and x
    // = 190 outside.
    EXPECT_EQ(QColor(image.pixel(10, 3)), filled);
    EXPECT_NE(QColor(image.pixel(190, 3)), filled);
}

// A worker's reports reach the page's widgets on the page's thread, in the
// order the worker made them, the end of the work last.
TEST(SetupWizardControls, RelayCarriesAWorkersReportsToThePage)
{
    Gui();
    QWidget page;
    auto* status = new QLabel(&page);
    auto* bar = new CTextProgressCtrl(&page);
    std::vector<std::pair<int, bool>> looks;
    std::vector<bool> done;
    bool onPageThread = true;
    const auto guiThread = std::this_thread::get_id();
    CPageRelay relay(
        &page, status, bar,
        [&](bool ok) {
            // The flag is and-ed with its old value, so one call on a wrong thread leaves it false
            // for good.
            onPageThread = onPageThread && std::this_thread::get_id() == guiThread;
            done.push_back(ok);
        },
        [&](int step, bool running) {
            onPageThread = onPageThread && std::this_thread::get_id() == guiThread;
            looks.emplace_back(step, running);
        });
    EXPECT_EQ(relay.Window(), &page);
    std::thread worker([&relay] {
        relay.SetStepLook(2, true);
        relay.SetStatus("copying");
        relay.ShowStatus(false);
        relay.ShowProgress(false);
        relay.SetRange(0, 4);
        relay.SetPos(1);
        relay.OffsetPos(2);
        relay.SetStepLook(2, false);
        relay.PostDone(true);
    });
    // The join blocks the page's thread, so no relay call may wait for that thread or the test
    // would hang. The reports are handled afterwards, during WaitFor; as the end of the work comes
    // last, seeing it means the others have arrived.
    worker.join();
    ASSERT_TRUE(plat::test::WaitFor([&] { return !done.empty(); }));
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_TRUE(onPageThread);
    EXPECT_EQ(looks, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}}));
    EXPECT_EQ(status->text(), "copying");
    // The page is never shown, so isVisible would be false in any case; isHidden is true only
    // because the widget itself was hidden.
    EXPECT_TRUE(status->isHidden());
    EXPECT_TRUE(bar->isHidden());
    // SetPos(1) and then OffsetPos(2) give 3, which is 75 percent of 0 to 4.
    EXPECT_EQ(bar->Pos(), 3);
    EXPECT_EQ(bar->Text(), "75%");
}

TEST(SetupWizardControls, WelcomePrefersTheUsersLanguageElseEnglish)
{
    Gui();
    struct {
        std::uint16_t user;
        // 12 and 16 are kept, while 10 and 7 fall back to 9, English.
        std::uint16_t chosen;
    } cases[] = {{12, 12}, {16, 16}, {10, 9}, {7, 9}};
    for (const auto& c : cases) {
        // Each case gets a new app, so a language chosen in one pass can't leak into the next. The
        // page is handed no app, so the app has to exist before it.
        CSetupApp app;
        app.m_Config.m_Application = "Tessora";
        app.m_Config.m_Language = c.user;
        CWelcomeDlg page;
        page.initializePage();
        EXPECT_EQ(app.m_Config.m_Language, c.chosen) << c.user;
    }
}

// The buttons carry the words the texts tell the user to click.
TEST(SetupWizardControls, ButtonsSayWhatTheTextsSayInEveryLanguage)
{
    Gui();
    // Strips the mnemonic mark and the arrows, so a label such as "&Next >" is compared as "Next".
    // The label is taken by value because remove changes it in place.
    auto word = [](QString label) { return label.remove('&').remove('<').remove('>').trimmed(); };
    for (std::uint16_t language : {9, 12, 16}) {
        CSetupApp app;
        app.m_Config.m_Application = "Tessora";
        app.m_Config.m_Language = language;
        CSetupWizard wizard(false);
        wizard.restart();
        // Text 4 has to name both the Next and the Cancel button, and text 27 the Finish button.
        const QString intro = QString::fromStdString(app.FormatLangString(4, "Tessora"));
        const QString close = QString::fromStdString(app.LoadLangString(27));
        for (auto [button, text] : {std::pair{QWizard::NextButton, intro}, std::pair{QWizard::CancelButton, intro},
                                    std::pair{QWizard::FinishButton, close}}) {
            const QString said = word(wizard.buttonText(button));
            // Every string contains the empty one, so without this check a button with no label
            // would pass the next line.
            EXPECT_FALSE(said.isEmpty()) << language;
            EXPECT_TRUE(text.contains(said)) << language << ": " << said.toStdString() << " / " << text.toStdString();
        }
    }
}

// The message boxes asked during the run answer in the wizard's language.
TEST(SetupWizardControls, MessageBoxButtonsAreInTheWizardsLanguage)
{
    Gui();
    for (std::uint16_t language : {9, 12, 16}) {
        CSetupApp app;
        app.m_Config.m_Application = "Tessora";
        app.m_Config.m_Language = language;
        // The wizard is not touched again, but it has to be built after the language is set and
        // before the box, which is given no link to either the app or the wizard.
        CSetupWizard wizard(false);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        // The labels are compared whole, mnemonic mark included, unlike in the test above.
        for (auto [button, text] :
             {std::pair{QMessageBox::Yes, IDS_BUTTON_YES}, std::pair{QMessageBox::No, IDS_BUTTON_NO},
              std::pair{QMessageBox::Ok, IDS_BUTTON_OK}, std::pair{QMessageBox::Cancel, IDS_BUTTON_CANCEL}})
            EXPECT_EQ(box.button(button)->text().toStdString(), app.LoadLangString(text)) << language;
    }
    // Italian words, not Qt's English ones.
    CSetupApp app;
    // The loop takes both sides from the wizard's own texts and would pass if they were all in one
    // language, so one literal word is checked here. The language is set after the app is built
    // and still takes effect, since the text is looked up on each call.
    app.m_Config.m_Language = 16;
    EXPECT_EQ(app.LoadLangString(IDS_BUTTON_YES), "&Sì");
}
