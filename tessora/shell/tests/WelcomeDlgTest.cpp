// The welcome dialog: the language's WELCOME.RTF shown read-only, no dialog
// when there is nothing to show, and the shell's welcome hook.
#include "tessora/shell/WelcomeDlg.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/tests/ShellTestEnv.h"

#include "platform/prompt.h"

#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// "Welcome to qualit\xe0" with a hyperlink field and a bold word.
const char kRtf[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\n"
                    "\\f0\\fs24 Benvenuto in {\\b Tessora}: qualit\\'e0 del colore.\\par\n"
                    "{\\field{\\*\\fldinst HYPERLINK \"event:2001\"}{\\fldrslt Apri}}\\par\n}\n";

} // namespace

TEST(WelcomeDlgTest, ShowsTheLanguageWelcomeReadOnly)
{
    TestInstallation inst;
    inst.WriteFile("DATABASE/En/WELCOME.RTF", kRtf);
    // WelcomeFile() follows the language folder of the installation in use, here En.
    EXPECT_EQ(CWelcomeDlg::WelcomeFile(), inst.Dir() + "DATABASE/En/WELCOME.RTF");
    CWelcomeDlg dlg;
    std::string error;
    ASSERT_TRUE(dlg.Load(CWelcomeDlg::WelcomeFile(), &error)) << error;
    // The file's \'e0 is byte 0xE0 of code page 1252, the a with a grave accent, so a match shows
    // that the code page was applied and the bold group left only its word.
    QString text = dlg.Text()->toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Benvenuto in Tessora: qualità del colore."))) << text.toStdString();
    EXPECT_TRUE(dlg.Text()->isReadOnly());
    // kRtf carries a HYPERLINK field, so there is something to follow; with both flags off neither
    // a click nor a key opens it.
    EXPECT_FALSE(dlg.Text()->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_FALSE(dlg.Text()->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);

    // The scripted IDOK stands in for the user. This second dialog gets no Load() from the test,
    // so DoModal() has to fetch the text itself.
    plat::ScriptedPrompts prompts({IDOK});
    CWelcomeDlg shown;
    EXPECT_TRUE(shown.DoModal());
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CWelcomeDlg");
}

TEST(WelcomeDlgTest, NothingToShowGivesNoDialog)
{
    TestInstallation inst;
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
        // Each case starts without the file: "missing" writes none and would otherwise find one
        // left in the installation.
        std::remove(path.c_str());
        if (c.content)
            inst.WriteFile("DATABASE/En/WELCOME.RTF", c.content);
        plat::ScriptedPrompts prompts({IDOK});
        CWelcomeDlg dlg;
        dlg.m_strUnrtf = c.unrtf;
        std::string error;
        EXPECT_FALSE(dlg.Load(path, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // The two cases with another converter check Load() alone.
        if (std::string(c.unrtf) == "unrtf") {
            EXPECT_FALSE(dlg.DoModal()) << c.name;
            EXPECT_TRUE(prompts.Asked().empty()) << c.name;
        }
    }
}

TEST(WelcomeDlgTest, TheShellsWelcomeHookRunsIt)
{
    TestInstallation inst;
    // Stops here when no hook is set, before the calls below use it.
    ASSERT_TRUE(Hooks().welcome);
    std::remove((inst.Dir() + "DATABASE/En/WELCOME.RTF").c_str()); // the demo's own
    plat::ScriptedPrompts prompts({IDOK});
    Hooks().welcome(); // no WELCOME.RTF: nothing asked
    EXPECT_TRUE(prompts.Asked().empty());
    // The file appears between two calls of the same hook, so its presence is looked up at each
    // call; one prompt in total means the first call added none.
    inst.WriteFile("DATABASE/En/WELCOME.RTF", kRtf);
    Hooks().welcome();
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].dialog, "CWelcomeDlg");
}
