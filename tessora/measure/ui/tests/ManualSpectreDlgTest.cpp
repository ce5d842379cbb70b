// The manual reflectance entry: what a paste puts in the fields, how the
// dialog keeps to a given curve's step, and the curve it gives on OK.
#include "tessora/measure/ui/ManualSpectreDlg.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/core/Spectre.h"
#include "tessora/measure/ui/MeasChild.h"
#include "tessora/measure/ui/tests/MeasTestApp.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace manualspectre;

namespace {

// Number i is 10 + i and a half, with separators only between numbers: Numbers(3, ";") gives
// "10.5;11.5;12.5". The last of 16 is therefore 25.5 and the last of 31 is 40.5, the values
// checked below.
std::string Numbers(int n, const char* sep, const char* decimal = ".")
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? sep : "") + std::to_string(10 + i) + decimal + "5";
    return s;
}

} // namespace

TEST(ManualSpectrePaste, NumbersOfAPastedText)
{
    // A piece without any number character is dropped, while "abc1" holds a digit and so takes a
    // place as 0. In the zero byte case the literal is split so that the 5 does not join the octal
    // escape, and the length 6 is given because a plain C string would end at the zero.
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> numbers;
    } cases[] = {
        {"semicolons and decimal commas", "12,5;13,25; 14", {12.5, 13.25, 14}},
        {"lines, tabs and colons", "400:\t12.5\r\n410:\t13\n", {400, 12.5, 410, 13}},
        {"a minus sign separates", "-12.5 -3", {12.5, 3}},
        {"words are skipped", "Sample red 12 nm 13", {12, 13}},
        {"a piece with a digit that is no number", "12 abc1 x13y", {12, 0, 0}},
        {"at most 31 numbers", Numbers(40, " "), {}},
        {"a number too large to be one", "1e999 5", {0, 5}},
        {"an endless piece", std::string(100000, '7') + " 5", {0, 5}},
        {"nothing at all", "", {}},
        {"only separators", ";;:: \r\n--", {}},
        {"a zero byte inside",
         std::string("12\0"
                     "5 6",
                     6),
         {12, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> got = ParseNumbers(c.text);
        // The table leaves this case's numbers empty and they are checked here: 40 are offered,
        // and the last one kept is number 30, so the first 31 were taken.
        if (std::string(c.name) == "at most 31 numbers") {
            ASSERT_EQ(got.size(), 31u);
            EXPECT_EQ(got[30], 40.5);
            continue;
        }
        EXPECT_EQ(got, c.numbers);
    }
}

TEST(ManualSpectrePaste, FieldsAPasteFills)
{
    // With 16 numbers the second one, 11.5, belongs in field 2 and field 1 stays empty. Where the
    // count does not suit the given step, the step stays 0 and the fields are emptied all the
    // same.
    struct Case {
        const char* name;
        std::string text;
        int given;                                       // step of a given curve, 0 none
        int step;                                        // the dialog's step after, 0 unchanged
        std::vector<std::pair<int, std::string>> fields; // field index, text
    } cases[] = {
        {"16 numbers: the 20 nm curve",
         Numbers(16, ";", ","),
         0,
         20,
         {{0, "10.5"}, {1, ""}, {2, "11.5"}, {30, "25.5"}}},
        {"31 numbers: the 10 nm curve", Numbers(31, "\r\n"), 0, 10, {{0, "10.5"}, {1, "11.5"}, {30, "40.5"}}},
        {"20 numbers empty every field", Numbers(20, " "), 0, 0, {{0, ""}, {30, ""}}},
        {"16 numbers on a given 10 nm curve", Numbers(16, " "), 10, 0, {{0, ""}, {2, ""}}},
        {"31 numbers on a given 20 nm curve", Numbers(31, " "), 20, 0, {{0, ""}}},
        {"31 numbers on a given 10 nm curve", Numbers(31, " "), 10, 10, {{1, "11.5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PasteResult r = PasteFields(c.text, c.given);
        EXPECT_EQ(r.step, c.step);
        // Only the fields listed in the case are compared, a few from each curve.
        for (const auto& [i, text] : c.fields)
            EXPECT_EQ(r.fields[size_t(i)], text) << i;
    }
}

TEST(ManualSpectrePaste, FieldValues)
{
    // 1e999 is beyond the range of a double, so it counts as no number.
    const std::pair<std::string, double> cases[] = {
        {"", 0}, {"12.5", 12.5}, {"12,5", 12.5}, {"abc", 0}, {"1e999", 0}, {" 7 ", 7},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(FieldValue(text), value) << text;
}

struct ManualSpectreDialog : ::testing::Test {
    plat::test::TempDir dir;
    std::unique_ptr<CTessoraApp> app;
    void SetUp() override
    {
        EnsureApplication();
        // The settings file is in place before the application is made, and the profile cache is
        // flushed afterwards, so that values cached by an earlier test are not read in its stead.
        dir.Write("TESSORA.CFG", "[Options]\r\nSpectreKeyNm=20\r\n");
        app = std::make_unique<CTessoraApp>();
        app->SetWorkDir(dir.Path());
        plat::ProfileFlushCache();
    }
    void TearDown() override { app.reset(); }
};

TEST_F(ManualSpectreDialog, AGivenCurveKeepsItsStep)
{
    CManualSpectreDlg dlg;
    // The curve has to be set before OnInitDialog. Its step of 10 wins over the 20 in the settings
    // file and locks the other choice.
    SpectreAlloc(&dlg.m_pSpectre, 400, 700, 10);
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.Radio(10)->isChecked());
    EXPECT_FALSE(dlg.Radio(20)->isEnabled());
    EXPECT_TRUE(dlg.Field(410)->isEnabled());
    dlg.Field(410)->setText("33");
    // Sixteen numbers would need a step of 20, which the given curve rules out: the 33 typed above
    // is wiped, yet the dialog stays on 10 nm.
    dlg.PasteText(Numbers(16, ";"));
    EXPECT_EQ(dlg.Field(410)->text(), "");
    EXPECT_TRUE(dlg.Radio(10)->isChecked());
    dlg.PasteText(Numbers(31, ";"));
    dlg.Field(700)->setText("not a number");
    ASSERT_TRUE(dlg.OnOK());
    // Value 1 is 410 nm, the second pasted number. Value 30 is 700 nm, where the unreadable text
    // counts as 0 and does not stop OK.
    EXPECT_EQ(SpectreValues(dlg.m_pSpectre)[1], 11.5);
    EXPECT_EQ(SpectreValues(dlg.m_pSpectre)[30], 0);
    SpectreFree(&dlg.m_pSpectre);
}

TEST_F(ManualSpectreDialog, OkOnTwentyNanometresMakesSixteenValuesAndRemembersTheStep)
{
    {
        CManualSpectreDlg dlg;
        dlg.OnInitDialog();
        // SpectreKeyNm 20 preselects 20 nm without a given curve.
        EXPECT_TRUE(dlg.Radio(20)->isChecked());
        EXPECT_FALSE(dlg.Field(410)->isEnabled());
        // Switches away from 20 nm first, so that the check after the paste shows the count of 16
        // bringing the dialog back. No given curve forbids it here.
        dlg.On10nm();
        dlg.PasteText(Numbers(16, ";", ","));
        EXPECT_TRUE(dlg.Radio(20)->isChecked());
        ASSERT_TRUE(dlg.OnOK());
        ASSERT_NE(dlg.m_pSpectre, nullptr);
        EXPECT_EQ(dlg.m_pSpectre->step, 20);
        EXPECT_EQ(SpectreCount(dlg.m_pSpectre), 16);
        EXPECT_EQ(SpectreValues(dlg.m_pSpectre)[15], 25.5);
        SpectreFree(&dlg.m_pSpectre);
    }
    // The second dialog starts from a stored 10 and is closed on 20, so the final check can only
    // pass if OK wrote the step. OK also accepts fields that were left empty.
    dir.Write("TESSORA.CFG", "[Options]\r\nSpectreKeyNm=10\r\n");
    plat::ProfileFlushCache();
    CManualSpectreDlg dlg;
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.Radio(10)->isChecked());
    dlg.On20nm();
    ASSERT_TRUE(dlg.OnOK());
    plat::ProfileFlushCache();
    EXPECT_EQ(app->Settings().Get(settings::key::OptionsSpectreKeyNm), 20);
    SpectreFree(&dlg.m_pSpectre);
}

TEST_F(ManualSpectreDialog, PasteFromTheClipboard)
{
    // The scripted prompts record the beep. One recorded prompt at the end also shows that the
    // first paste, which had text, made none.
    plat::ScriptedPrompts prompts;
    CManualSpectreDlg dlg;
    dlg.OnInitDialog();
    QGuiApplication::clipboard()->setText(QString::fromStdString(Numbers(31, "\t")));
    dlg.OnPaste();
    EXPECT_EQ(dlg.Field(700)->text(), "40.5");
    EXPECT_TRUE(dlg.Radio(10)->isChecked());
    // No text: a beep and the fields as they were.
    QGuiApplication::clipboard()->clear();
    dlg.OnPaste();
    EXPECT_EQ(dlg.Field(700)->text(), "40.5");
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Beep);
}

// A curve from 400 to 700 by 5 has 61 values, more than the 31 fields can hold. The page answers
// with a single beep, and the reading it already had remains the only one.
TEST_F(ManualSpectreDialog, ThePageRefusesManualEntryOffTheGrid)
{
    plat::ScriptedPrompts prompts({IDOK});
    CMeasChild page;
    SPECTRE* odd = nullptr;
    SpectreAlloc(&odd, 400, 700, 5);
    page.AddReading(odd);
    page.OnManualEntry();
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Beep);
    EXPECT_EQ(page.ReadingCount(), 1);
}
