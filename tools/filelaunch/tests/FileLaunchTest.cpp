/*
 * Checks the document search, the chooser's list and the language names in process, then runs a
 * copy of the program as a process of its own. The search and chooser cases start from Root, which
 * writes a small document tree and two settings files into a temporary folder. Expected counts and
 * orders, such as 6 matches for 1234, follow from that tree, so a file added there can change
 * several tests. What was opened is read from opened.log, messages from trace.log.
 */
#include "tools/common/tests/ToolHarness.h"
#include "tools/filelaunch/DocChooserDlg.h"
#include "tools/filelaunch/DocOpenerApp.h"
#include "tools/filelaunch/LanguageText.h"
#include "tools/filelaunch/SortListCtrl.h"

#include "platform/prompt.h"

#include <QApplication>

#include <filesystem>

using tooltest::TempDir;
namespace fs = std::filesystem;

namespace {

void EnsureApp()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static; later tests share the one application.
    static int argc = 1;
    static char name[] = "filelaunch_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// Paths relative to the document root: the text after the first /docs/, whose 6 characters are
// skipped.
std::vector<std::string> Names(const CDocOpenerApp& app)
{
    std::vector<std::string> names;
    for (const auto& d : app.Documents())
        names.push_back(d->Path().substr(d->Path().find("/docs/") + 6));
    return names;
}

// A document root: files in the root and in two folders, one with its
// section.
struct Root {
    // Declared before app, so it is built first and destroyed last.
    TempDir dir;
    CDocOpenerApp app;
    Root()
    {
        EnsureApp();
        for (const char* f : {"docs/1234.pdf", "docs/A1234B.doc", "docs/123.pdf", "docs/x1234", "docs/Safety/b1234.pdf",
                              "docs/Safety/A1234.PDF", "docs/Tech/1234-en.pdf"})
            dir.Write(f, "%PDF-1.4\n");
        // Work with a trailing backslash: the sections live in the root's own file.
        dir.Write("FileLaunch.ini", "[Debug]\r\nWork=docs\\\r\n");
        dir.Write("docs/FileLaunch.ini", "[Safety\\]\r\nType=2\r\nLang=1040\r\n[Tech\\]\r\nType=1\r\nLang=1032\r\n");
        app.Configure(dir / "FileLaunch");
    }
};

} // namespace

// Six of the seven files hold 1234; 123.pdf does not. Folders come in name order, Safety then
// Tech, and the root's own files last.
TEST(FileLaunch, FindsNamesHoldingTheKeySubfoldersFirstInNameOrder)
{
    Root r;
    EXPECT_EQ(r.app.Root(), r.dir / "docs/");
    EXPECT_EQ(r.app.FindDocuments("1234"), 6);
    EXPECT_EQ(Names(r.app), (std::vector<std::string>{"Safety/A1234.PDF", "Safety/b1234.pdf", "Tech/1234-en.pdf",
                                                      "1234.pdf", "A1234B.doc", "x1234"}));
    const CDocItem& safety = *r.app.Documents()[0];
    EXPECT_EQ(safety.type, 2);
    EXPECT_EQ(safety.typeText, "Safety data sheet");
    EXPECT_EQ(safety.languageText, "Italiano");
    EXPECT_EQ(r.app.Documents()[2]->languageText, QString::fromUtf8("Ελληνικά (Greek)"));
    const CDocItem& root = *r.app.Documents()[3];
    EXPECT_EQ(root.typeText, "<not specified>");
    EXPECT_EQ(root.languageText, "<not specified>");
}

TEST(FileLaunch, NamesThatAreNotUtf8KeepTheirBytes)
{
    Root r;
    // The byte E0 followed by a space is not valid UTF-8, so a path converted to QString and back
    // would no longer name the file.
    r.dir.Write("docs/Tech/Vernice\xe0 77.pdf", "%PDF-1.4\n");
    ASSERT_EQ(r.app.FindDocuments("77"), 1);
    const CDocItem& d = *r.app.Documents()[0];
    EXPECT_EQ(d.Path(), r.dir / "docs/Tech/Vernice\xe0 77.pdf");
    EXPECT_TRUE(fs::exists(d.Path()));
    EXPECT_TRUE(d.DisplayName().startsWith("Vernice"));
}

TEST(FileLaunch, KeysThatFindNothing)
{
    Root r;
    // Keys with a separator or dots could reach real places, as Safety/b would reach b1234.pdf,
    // and must find nothing; 9999 is a plain key that no file holds.
    for (const char* key : {"", "../docs", "Safety/b", "Safety\\b", "..", "9999"}) {
        CDocOpenerApp app;
        app.SetRoot(r.app.Root(), r.app.SettingsFile());
        EXPECT_EQ(app.FindDocuments(key), 0) << key;
    }
    // The pattern's wildcards are the system's: ? is one character.
    EXPECT_TRUE(CDocOpenerApp::MatchesPattern("*12?4*.*", "A1234B.doc"));
    EXPECT_FALSE(CDocOpenerApp::MatchesPattern("*1234*.*", "123.pdf"));
    // Case is ignored, and .* also matches a name without a dot.
    EXPECT_TRUE(CDocOpenerApp::MatchesPattern("*abc*.*", "xABCy"));
}

TEST(FileLaunch, FolderLinksNeitherLeaveTheRootNorLoop)
{
    Root r;
    r.dir.Write("outside/1234-secret.pdf", "x");
    fs::create_directory_symlink(r.dir / "outside", r.dir / "docs/Out");
    // Up points back to the folder it lies under, so following it would go round without end; the
    // count stays 6 because neither link adds a match.
    fs::create_directory_symlink(r.dir / "docs", r.dir / "docs/Tech/Up");
    EXPECT_EQ(r.app.FindDocuments("1234"), 6);
    for (const std::string& n : Names(r.app))
        EXPECT_EQ(n.find("secret"), std::string::npos) << n;
}

// The English name in brackets comes with code pages 1253 and 1251 and not with 1252; 0 and the
// unknown 12345 give an empty name and code page 0.
TEST(FileLaunch, LanguageNames)
{
    EnsureApp();
    struct {
        int lcid;
        const char* text;
        int codePage;
    } cases[] = {
        {1032, "Ελληνικά (Greek)", 1253},
        {1040, "Italiano", 1252},
        {1036, "Français", 1252},
        {2057, "English", 1252},
        {1049, "Русский (Russian)", 1251},
        {0, "", 0},
        {12345, "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetLanguageText(std::uint16_t(c.lcid)), QString::fromUtf8(c.text)) << c.lcid;
        EXPECT_EQ(GetLocaleCodePage(std::uint16_t(c.lcid)), c.codePage) << c.lcid;
    }
    EXPECT_EQ(CDocOpenerApp::LoadLangString(10, 1040), "Scheda di sicurezza");
    EXPECT_EQ(CDocOpenerApp::LoadLangString(8, 1036), QString::fromUtf8("<non spécifié>"));
}

TEST(FileLaunch, ChooserSortsByAColumnAndTurnsTheOrderOnASecondClick)
{
    Root r;
    r.app.FindDocuments("1234");
    CDocChooserDlg dlg(r.app.Documents());
    CSortListCtrl* list = dlg.List();
    ASSERT_EQ(list->topLevelItemCount(), 6);
    EXPECT_EQ(list->SelectedDocument(), r.app.Documents()[0].get());
    auto column = [list](int c) {
        QStringList s;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            s << list->topLevelItem(i)->text(c);
        return s.join(',');
    };
    list->SortByColumn(1);
    EXPECT_EQ(column(1), "<not specified>,<not specified>,<not specified>,Safety data sheet,Safety data sheet,"
                         "Technical data sheet");
    // Within one type the names decide: the three unspecified files come first, then A1234.PDF
    // before b1234.pdf.
    EXPECT_EQ(column(0), "1234.pdf,A1234B.doc,x1234,A1234.PDF,b1234.pdf,1234-en.pdf");
    list->SortByColumn(1);
    // The whole order is mirrored, names within a type included.
    EXPECT_EQ(column(0), "1234-en.pdf,b1234.pdf,A1234.PDF,x1234,A1234B.doc,1234.pdf");
    // A new column starts ascending although the last sort was descending.
    list->SortByColumn(2);
    EXPECT_TRUE(list->Ascending());
    EXPECT_EQ(column(2).section(',', 0, 0), "<not specified>");
    EXPECT_EQ(dlg.windowTitle(), "Open file");
}

TEST(FileLaunch, SeveralMatchesAskTheChooserAndCancelOpensNothing)
{
    Root r;
    QProcessEnvironment env = tooltest::Desktop(r.dir, true);
    // InitInstance runs in this process, so the test desktop's PATH and log setting have to be put
    // into its own environment.
    qputenv("PATH", env.value("PATH").toLocal8Bit());
    qputenv("SIM_OPENER_LOG", env.value("SIM_OPENER_LOG").toLocal8Bit());
    {
        plat::ScriptedPrompts prompts({IDCANCEL});
        // A1234 matches Safety/A1234.PDF and A1234B.doc, so the chooser is asked; cancelling still
        // returns 0.
        EXPECT_EQ(r.app.InitInstance({"A1234"}), 0);
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].dialog, "CDocChooserDlg");
    }
    EXPECT_EQ(r.dir.Read("opened.log"), "");
    {
        CDocOpenerApp app;
        app.SetRoot(r.app.Root(), r.app.SettingsFile());
        plat::ScriptedPrompts prompts({IDOK});
        app.InitInstance({"A1234"});
    }
    // OK without a choice takes the first row, which the chooser selects on opening.
    EXPECT_NE(r.dir.Read("opened.log").find("arg=" + r.dir.Path() + "docs/Safety/A1234.PDF\n"), std::string::npos);
}

// The program itself, copied beside its settings file, with our desktop.
class FileLaunchProgram : public ::testing::Test {
protected:
    Root r;
    std::string program;
    void SetUp() override
    {
        program = r.dir / "FileLaunch";
        fs::copy_file(tooltest::BinDir() + "FileLaunch-e2e", program);
        fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    }
};

TEST_F(FileLaunchProgram, OneMatchOpensInTheViewerThroughXdgOpen)
{
    r.dir.Write("docs/Tech/Data 77;x.pdf", "%PDF-1.4\n");
    tooltest::ToolRun run(r.dir, tooltest::Desktop(r.dir));
    // The two arguments are joined by a space into the key Data 77;x, and the path must reach the
    // viewer as one argument.
    run.Process().start(QString::fromStdString(program), {"Data", "77;x"});
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(r.dir.Read("opened.log"),
              "cwd=" + r.dir.Path() + "docs/Tech\narg=" + r.dir.Path() + "docs/Tech/Data 77;x.pdf\nend\n");
}

TEST_F(FileLaunchProgram, NoMatchAndRefusedKeysEndSilently)
{
    for (QStringList args : {QStringList{"nothing"}, QStringList{}, QStringList{"../outside"}}) {
        tooltest::ToolRun run(r.dir, tooltest::Desktop(r.dir, true));
        run.Process().start(QString::fromStdString(program), args);
        EXPECT_EQ(run.Finish(), 0) << args.join(' ').toStdString();
    }
    EXPECT_EQ(r.dir.Read("opened.log"), "");
    EXPECT_EQ(r.dir.Read("trace.log"), "");
}

TEST_F(FileLaunchProgram, SeveralMatchesAreChosenThroughTheHook)
{
    tooltest::ToolRun run(r.dir, tooltest::Desktop(r.dir, true));
    ASSERT_TRUE(run.Start(program, {"1234"}));
    ASSERT_EQ(run.AskUntil("caption", "Open file"), "Open file");
    EXPECT_EQ(run.Ask("rows").split('|').value(2),
              QString::fromUtf8("1234-en.pdf;Technical data sheet;Ελληνικά (Greek)"));
    EXPECT_EQ(run.Ask("grab chooser.png"), "OK");
    // Rows are in search order: 0 and 1 are from Safety, 2 from Tech, 3 is 1234.pdf and 4 is
    // A1234B.doc.
    EXPECT_EQ(run.Ask("choose 4"), "OK");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(r.dir.Read("opened.log"), "cwd=" + r.dir.Path() + "docs\narg=" + r.dir.Path() + "docs/A1234B.doc\nend\n");
}

TEST_F(FileLaunchProgram, AViewerFailureIsShown)
{
    tooltest::ToolRun run(r.dir, tooltest::Desktop(r.dir, true, 3));
    run.Process().start(QString::fromStdString(program), {"x1234"});
    EXPECT_EQ(run.Finish(), 0);
    // Only one file matches x1234, so no chooser comes up; the viewer's failure is shown with its
    // code and the key, and the program still ends with 0.
    EXPECT_EQ(r.dir.Read("trace.log"), "MESSAGE Error: 3\nx1234\n");
}

TEST(FileLaunch, TheShippedProgramHasNoTestControl)
{
    tooltest::ExpectTestControlOnlyInVariant("FileLaunch");
}
