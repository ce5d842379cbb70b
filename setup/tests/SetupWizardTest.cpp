// The wizard's own controls, drawn offscreen.
#include "setup/SetupWizard.h"
#include "setup/SetupApp.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(bar.SetPos(2), 2);
    EXPECT_EQ(bar.Text(), "66%");
    EXPECT_EQ(bar.SetPos(4), 2); // outside the range: ignored
    bar.SetRange(5, 5);          // an empty range is refused
    EXPECT_EQ(bar.Pos(), 2);
    bar.SetRange(0, 100);
    EXPECT_EQ(bar.Pos(), 0);
    bar.SetPos(50);
    EXPECT_EQ(bar.OffsetPos(-60), 50);
    EXPECT_EQ(bar.Text(), "50%");
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    const QColor filled = bar.palette().color(QPalette::Highlight);
    EXPECT_EQ(QColor(image.pixel(10, 3)), filled);
    EXPECT_NE(QColor(image.pixel(190, 3)), filled);
}

TEST(SetupWizardControls, WelcomePrefersTheUsersLanguageElseEnglish)
{
    Gui();
    struct {
        std::uint16_t user;
        std::uint16_t chosen;
    } cases[] = {{12, 12}, {16, 16}, {10, 9}, {7, 9}};
    for (const auto& c : cases) {
        CSetupApp app;
        app.m_Config.m_Application = "Tessora";
        app.m_Config.m_Language = c.user;
        CWelcomeDlg page;
        page.initializePage();
        EXPECT_EQ(app.m_Config.m_Language, c.chosen) << c.user;
    }
}
