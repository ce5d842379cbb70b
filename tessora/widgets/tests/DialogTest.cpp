/*
 * Drives the purge and welcome dialogs without a user. Tests that open a dialog first build a
 * WidgetInstallation for its texts and files, and ScriptedPrompts then answers the modal requests
 * and records them for Asked(). The purge tests follow a typed quantity through OnOK into
 * m_nResult and m_dQuantity, and check ToMachineUnits separately. The welcome tests write an RTF
 * file, have it converted by an external program, and check that a dialog is asked for only when
 * there is text to show.
 */
#include "tessora/widgets/PurgeDlg.h"
#include "tessora/widgets/WelcomeDlg.h"
#include "tessora/widgets/tests/WidgetTestEnv.h"

#include "tessora/shell/ShellHooks.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>

#include <gtest/gtest.h>

TEST(PurgeDlgTest, OpensWithOneInTheSecondUnit)
{
    WidgetInstallation inst;
    CTessoraApp& app = inst.App();
    CPurgeDlg dlg;
    dlg.InitDialog();
    EXPECT_EQ(dlg.QuantityEdit()->text(), "1");
    EXPECT_TRUE(dlg.UnitButton()->isChecked());
    EXPECT_FALSE(dlg.CcButton()->isChecked());
    EXPECT_EQ(plat::FromQ(dlg.windowTitle()), app.GetText(152));
    EXPECT_EQ(plat::FromQ(dlg.CcButton()->text()), app.GetText(99));
    EXPECT_EQ(plat::FromQ(dlg.UnitButton()->text()), app.GetText(111));
    // OnOK moves the controls into the members: the second unit gives result 2, cc gives 1.
    ASSERT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_nResult, 2);
    EXPECT_DOUBLE_EQ(dlg.m_dQuantity, 1.0);

    CPurgeDlg named;
    // Unit name and quantity are set before InitDialog, which fills the controls from them.
    named.m_strUnit2 = "shots";
    named.m_dQuantity = 2.5;
    named.InitDialog();
    EXPECT_EQ(named.UnitButton()->text(), "shots");
    EXPECT_EQ(named.QuantityEdit()->text(), "2.5");
    named.CcButton()->setChecked(true);
    ASSERT_TRUE(named.OnOK());
    EXPECT_EQ(named.m_nResult, 1);
}

TEST(PurgeDlgTest, QuantityRange)
{
    WidgetInstallation inst;
    // Both ends, 0 and 100000, belong to the range. A comma counts as the decimal point and blanks
    // around the number are ignored, but exponents, "nan" and trailing letters are refused.
    struct Case {
        const char* typed;
        bool ok;
        double value;
    } cases[] = {{"0", true, 0},     {"100000", true, 100000}, {"100000.5", false, 0}, {"-1", false, 0},
                 {"2,5", true, 2.5}, {" 3 ", true, 3},         {"abc", false, 0},      {"", false, 0},
                 {"1e3", false, 0},  {"nan", false, 0},        {"5x", false, 0}};
    for (const Case& c : cases) {
        plat::ScriptedPrompts prompts;
        CPurgeDlg dlg;
        dlg.InitDialog();
        dlg.QuantityEdit()->setText(c.typed);
        EXPECT_EQ(dlg.OnOK(), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(dlg.m_dQuantity, c.value) << c.typed;
            EXPECT_TRUE(prompts.Asked().empty());
        } else {
            // Told, and the dialog stays with its old quantity.
            ASSERT_EQ(prompts.Asked().size(), 1u) << c.typed;
            EXPECT_EQ(prompts.Asked()[0].kind, plat::PromptRequest::Message);
            // 1.0 is the quantity the dialog opened with; a refused entry must not reach the
            // member.
            EXPECT_DOUBLE_EQ(dlg.m_dQuantity, 1.0);
            EXPECT_EQ(dlg.result(), 0);
        }
    }
}

TEST(PurgeDlgTest, RunsThroughTheModalSeam)
{
    WidgetInstallation inst;
    // The scripted answer takes the place of the user. OK on an untouched dialog gives 2, as the
    // second unit is preselected; Cancel gives 0.
    struct Case {
        int answer, result;
    } cases[] = {{IDOK, 2}, {IDCANCEL, 0}};
    for (const Case& c : cases) {
        plat::ScriptedPrompts prompts({c.answer});
        CPurgeDlg dlg;
        EXPECT_EQ(dlg.DoModal(), c.result);
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].dialog, "CPurgeDlg");
    }
}

namespace {

// "Welcome to qualit\xe0" with a hyperlink field and a bold word.
const char kRtf[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\n"
                    "\\f0\\fs24 Benvenuto in {\\b Tessora}: qualit\\'e0 del colore.\\par\n"
                    "{\\field{\\*\\fldinst HYPERLINK \"event:2001\"}{\\fldrslt Apri}}\\par\n}\n";

} // namespace

TEST(WelcomeDlgTest, ShowsTheLanguageWelcomeReadOnly)
{
    WidgetInstallation inst;
    inst.WriteFile("DATABASE/En/WELCOME.RTF", kRtf);
    EXPECT_EQ(CWelcomeDlg::WelcomeFile(), inst.Dir() + "DATABASE/En/WELCOME.RTF");
    CWelcomeDlg dlg;
    std::string error;
    ASSERT_TRUE(dlg.Load(CWelcomeDlg::WelcomeFile(), &error)) << error;
    QString text = dlg.Text()->toPlainText();
    // The RTF escape \'e0 is a Windows-1252 byte and must arrive as "à"; the bold group must not
    // break the sentence.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Benvenuto in Tessora: qualità del colore."))) << text.toStdString();
    EXPECT_TRUE(dlg.Text()->isReadOnly());
    // The sample holds a hyperlink field, so the link has to stay dead to both mouse and keyboard.
    EXPECT_FALSE(dlg.Text()->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_FALSE(dlg.Text()->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);

    plat::ScriptedPrompts prompts({IDOK});
    // Load is not called on this one, so DoModal has to find and load the welcome file itself.
    CWelcomeDlg shown;
    EXPECT_TRUE(shown.DoModal());
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CWelcomeDlg");
}

TEST(WelcomeDlgTest, NothingToShowGivesNoDialog)
{
    WidgetInstallation inst;
    // In the first three cases the file is at fault; in the last two the text is good but the
    // converter is absent or exits with an error.
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        const char* unrtf;
    } cases[] = {
        {"missing", nullptr, "unrtf"},           {"empty", "", "unrtf"},
        {"no text", "{\\rtf1\\ansi }", "unrtf"}, {"no converter", kRtf, "/nonexistent/unrtf"},
        {"converter fails", kRtf, "false"},
    };
    for (const Case& c : cases) {
        std::string path = inst.Dir() + "DATABASE/En/WELCOME.RTF";
        // The cases share one folder, so the file of the case before must go first; "missing"
        // depends on it.
        std::remove(path.c_str());
        if (c.content)
            inst.WriteFile("DATABASE/En/WELCOME.RTF", c.content);
        plat::ScriptedPrompts prompts({IDOK});
        CWelcomeDlg dlg;
        // The converter has to be set before Load, which runs it.
        dlg.m_strUnrtf = c.unrtf;
        std::string error;
        EXPECT_FALSE(dlg.Load(path, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        if (std::string(c.unrtf) == "unrtf") {
            // An OK is waiting in the script, so an empty list of requests shows that DoModal gave
            // up before asking.
            EXPECT_FALSE(dlg.DoModal()) << c.name;
            EXPECT_TRUE(prompts.Asked().empty()) << c.name;
        }
    }
}

TEST(PurgeDlgTest, AnswerInMachineUnits)
{
    // For cc with unit 1 and fraction 4, 2.5 gives 2.5 * 4 = 10 units, while 0.1 gives 0.4 and is
    // raised to 1. Result 2 is already in units: the fraction is left out and 2.4 becomes 2, and
    // zero stays zero.
    struct Case {
        int result;
        double quantity, unit, fraction;
        int units;
    } cases[] = {
        {1, 2.5, 1, 4, 10}, {1, 0.1, 1, 4, 1},         {1, 0, 1, 4, 1}, // cc: at least one unit
        {2, 2.4, 1, 4, 2},  {2, 100000, 1, 4, 100000}, {2, 0, 1, 1, 0},
        {0, 5, 1, 4, 0},    {1, 5, 0, 4, 0},           {1, 5, 1, 0, 0}, // cancelled, bad units
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPurgeDlg::ToMachineUnits(c.result, c.quantity, c.unit, c.fraction), c.units)
            << c.result << " " << c.quantity << " " << c.unit << "/" << c.fraction;
}

TEST(WelcomeDlgTest, TheShellsWelcomeHookRunsIt)
{
    WidgetInstallation inst;
    ASSERT_TRUE(Hooks().welcome);
    plat::ScriptedPrompts prompts({IDOK});
    Hooks().welcome(); // no WELCOME.RTF: nothing asked
    EXPECT_TRUE(prompts.Asked().empty());
    // The file appears between two calls of the same hook, so the hook must look for it at each
    // call. The single request counted below can only come from the second call.
    inst.WriteFile("DATABASE/En/WELCOME.RTF", kRtf);
    Hooks().welcome();
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CWelcomeDlg");
}
