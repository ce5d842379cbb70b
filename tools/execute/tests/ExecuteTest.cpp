#include "platform/testing/WaitFor.h"
#include "tools/common/tests/ToolHarness.h"
#include "tools/execute/LaunchDocument.h"
#include "tools/execute/LauncherApp.h"
#include "tools/execute/LauncherLink.h"

#include "platform/testing/Listeners.h"

#include <QImage>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

using tooltest::TempDir;
namespace fs = std::filesystem;

namespace {

void MakeScript(const TempDir& dir, const std::string& name, const std::string& body)
{
    dir.Write(name, "#!/bin/sh\n" + body);
    fs::permissions(dir / name, fs::perms::owner_all, fs::perm_options::add);
}

// Runs `body` with the process environment of our desktop.
struct DesktopScope {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    explicit DesktopScope(const QProcessEnvironment& env)
    {
        for (const QString& k : env.keys()) {
            const char* old = std::getenv(k.toLocal8Bit().constData());
            saved.emplace_back(k.toStdString(), old ? std::optional<std::string>(old) : std::nullopt);
            setenv(k.toLocal8Bit().constData(), env.value(k).toLocal8Bit().constData(), 1);
        }
    }
    ~DesktopScope()
    {
        for (auto& [k, v] : saved)
            v ? setenv(k.c_str(), v->c_str(), 1) : unsetenv(k.c_str());
    }
};

} // namespace

TEST(Execute, LinksByTable)
{
    struct {
        const char* url;
        LauncherLink::Kind kind;
        const char* text;
    } cases[] = {
        {"EXECUTE:setup", LauncherLink::Execute, "setup"},
        {"execute:tools%5CProg.exe", LauncherLink::Execute, "tools/Prog.exe"},
        {"eXeCuTe:Docs/Safety%20Sheet%3B1.pdf", LauncherLink::Execute, "Docs/Safety Sheet;1.pdf"},
        {"COMMAND:CLOSE", LauncherLink::Command, "CLOSE"},
        {"command:close", LauncherLink::Command, "close"},
        {"file:///tmp/x.htm", LauncherLink::None, ""},
        {"EXECUTE", LauncherLink::None, ""},
    };
    for (const auto& c : cases) {
        LauncherLink l = ParseLauncherLink(c.url);
        EXPECT_EQ(l.kind, c.kind) << c.url;
        EXPECT_EQ(l.text, c.text) << c.url;
    }
}

TEST(Execute, TargetsStayInsideTheWorkFolderAndAreFoundWithoutCase)
{
    TempDir dir;
    dir.Write("m/TOOLS/Prog", "x");
    dir.Write("secret.txt", "x");
    std::string work = dir / "m/";
    EXPECT_EQ(LauncherTarget(work, "tools/prog"), dir / "m/TOOLS/Prog");
    EXPECT_EQ(LauncherTarget(work, "new.txt"), dir / "m/new.txt");
    for (const char* out : {"../secret.txt", "tools/../../secret.txt", "/etc/passwd", ""})
        EXPECT_EQ(LauncherTarget(work, out), "") << out;
    fs::create_symlink(dir / "secret.txt", dir / "m/link.txt");
    EXPECT_EQ(LauncherTarget(work, "link.txt"), "");

    EXPECT_TRUE(IsTrustedPage("file://" + work + "default.htm", work));
    EXPECT_FALSE(IsTrustedPage("file://" + dir.Path() + "other.htm", work));
    EXPECT_FALSE(IsTrustedPage("https://example.com/m/default.htm", work));
}

TEST(Execute, SettingsFileAndWorkFolder)
{
    TempDir dir;
    LauncherSettings s = CLauncherApp::ReadSettings(dir / "execute");
    EXPECT_EQ(s.workFolder, dir.Path());
    EXPECT_EQ(s.startPage, "default.htm");
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);

    // A relative Work counts from the program's folder; its ini is then
    // the one in Work's folder (the parent, without trailing backslash).
    dir.Write("execute.ini", "[Debug]\r\nWork=Medium\\Pages\\\r\n");
    dir.Write("Medium/Pages/execute.ini", "[Start]\r\nFilename=start_i.htm\r\nWidth=-5\r\nHeight=300\r\n");
    s = CLauncherApp::ReadSettings(dir / "execute");
    EXPECT_EQ(s.workFolder, dir / "Medium/Pages/");
    EXPECT_EQ(s.settingsFile, dir / "Medium/Pages/execute.ini");
    EXPECT_EQ(s.startPage, "start_i.htm");
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 300);
}

TEST(Execute, LaunchingProgramsAndDocuments)
{
    TempDir dir;
    DesktopScope desktop(tooltest::Desktop(dir));
    MakeScript(dir, "m/bin/tool", "pwd > ../ran.txt; echo \"$#\" >> ../ran.txt\n");
    dir.Write("m/Sheet 1;2.pdf", "%PDF-1.4\n");
    dir.Write("m/readme.unknownext", std::string("\x01\x02\x03\x04", 4));
    dir.Write("m/notes.pdf", "%PDF-1.4\n");
    fs::permissions(dir / "m/notes.pdf", fs::perms::owner_exec, fs::perm_options::add); // marked executable

    EXPECT_EQ(LaunchDocument(nullptr, dir / "m/missing.pdf"), ENOENT);
    EXPECT_EQ(LaunchDocument(nullptr, ""), ENOENT);
    EXPECT_EQ(LaunchDocument(nullptr, dir / "m/bin"), EISDIR);
    EXPECT_EQ(LaunchDocument(nullptr, dir / "m/readme.unknownext"), kNoAssociation);
    EXPECT_EQ(FormatErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(FormatErrorText(kNoAssociation), "No application is associated with this type of file.");

    EXPECT_EQ(LaunchDocument(nullptr, dir / "m/bin/tool"), 0);
    EXPECT_EQ(tooltest::WaitForText(dir, "m/ran.txt", "\n0\n"), dir.Path() + "m/bin\n0\n");

    EXPECT_EQ(LaunchDocument(nullptr, dir / "m/Sheet 1;2.pdf"), 0);
    EXPECT_EQ(LaunchDocument(nullptr, dir / "m/notes.pdf"), 0);
    std::string log = tooltest::WaitForText(dir, "opened.log", "notes.pdf");
    EXPECT_NE(log.find("arg=" + dir.Path() + "m/Sheet 1;2.pdf\nend\n"), std::string::npos) << log;
    EXPECT_NE(log.find("arg=" + dir.Path() + "m/notes.pdf\nend\n"), std::string::npos) << log;

    EXPECT_TRUE(IsEmptyText(nullptr));
    EXPECT_TRUE(IsEmptyText("\x1f\xe9"));
    EXPECT_FALSE(IsEmptyText(" "));
}

// "NAME.EXE" is looked for beside the program and in the link's folder of
// the medium, never along PATH.
TEST(Execute, ProgramNamesResolveOnlyInsideTheInstallationAndTheMedium)
{
    TempDir dir;
    QProcessEnvironment env = tooltest::Desktop(dir);
    env.insert("PATH", QString::fromStdString(dir / "path") + ":" + env.value("PATH"));
    DesktopScope desktop(env);
    MakeScript(dir, "path/stray", "pwd > ../strayed.txt\n");
    MakeScript(dir, "m/sub/tool", "pwd > ../../ran.txt\n");
    EXPECT_EQ(LaunchDocument(nullptr, dir / "m/STRAY.EXE"), ENOENT);
    EXPECT_EQ(LaunchDocument(nullptr, dir / "m/sub/Tool.exe"), 0);
    EXPECT_EQ(tooltest::WaitForText(dir, "ran.txt", "\n"), dir.Path() + "m/sub\n");
    EXPECT_FALSE(fs::exists(dir / "strayed.txt"));
}

// The program copied beside its pages, driven through its hook.
class ExecuteProgram : public ::testing::Test {
protected:
    TempDir dir;
    std::string program;
    void SetUp() override
    {
        fs::create_directories(dir / "m");
        program = dir / "m/execute";
        fs::copy_file(tooltest::BinDir() + "execute-e2e", program);
        dir.Write("m/execute.ini", "[Start]\r\nWidth=500\r\nHeight=0\r\n");
        dir.Write("m/default.htm", "<html><head><title>Start page</title></head><body>"
                                   "<a href=\"EXECUTE:Setup%5CInstall\">install</a> "
                                   "<a href=\"execute:data%20sheet;1.pdf\">sheet</a> "
                                   "<a href=\"EXECUTE:..%5C..%5Coutside\">out</a> "
                                   "<a href=\"file://" +
                                       dir.Path() +
                                       "foreign.htm\">foreign</a> "
                                       "<a href=\"COMMAND:close\">close</a></body></html>");
        dir.Write("foreign.htm", "<html><body><a href=\"EXECUTE:setup/install\">x</a></body></html>");
        MakeScript(dir, "m/SETUP/install", "pwd > ../ran.txt\n");
        dir.Write("m/data sheet;1.pdf", "%PDF-1.4\n");
    }
};

TEST_F(ExecuteProgram, StartPageLinksOpenProgramsAndDocuments)
{
    tooltest::ToolRun run(dir, tooltest::Desktop(dir));
    ASSERT_TRUE(run.Start(program, {}, dir.Path()));
    EXPECT_EQ(run.AskUntil("caption", "Olvaro - [Start page]"), "Olvaro - [Start page]");
    EXPECT_EQ(run.Ask("size"), "500x600 fixed");
    EXPECT_EQ(run.Ask("grab start.png"), "OK");

    EXPECT_EQ(run.Ask("clickhref EXECUTE:Setup%5CInstall"), "OK");
    EXPECT_EQ(tooltest::WaitForText(dir, "m/ran.txt", "\n"), dir.Path() + "m/SETUP\n");
    EXPECT_EQ(run.Ask("clickhref execute:data%20sheet;1.pdf"), "OK");
    EXPECT_EQ(tooltest::WaitForText(dir, "opened.log", "end\n"),
              "cwd=" + dir.Path() + "m\narg=" + dir.Path() + "m/data sheet;1.pdf\nend\n");

    // Out of the work folder, and from a foreign page: nothing. The
    // navigation check refuses the foreign page before it shows, so no
    // later event proves the clicks came to nothing: a bound the time scale
    // stretches.
    EXPECT_EQ(run.Ask("clickhref EXECUTE:..%5C..%5Coutside"), "OK");
    EXPECT_EQ(run.Ask("clickhref file://" + QString::fromStdString(dir.Path()) + "foreign.htm"), "OK");
    fs::remove(dir / "m/ran.txt");
    EXPECT_EQ(run.Ask("clickhref EXECUTE:setup/install"), "OK");
    QThread::msleep(plat::test::Scaled(1000));
    EXPECT_EQ(run.Ask("url"), "file://" + QString::fromStdString(dir.Path()) + "m/default.htm");
    EXPECT_FALSE(fs::exists(dir / "m/ran.txt"));
    EXPECT_EQ(dir.Read("trace.log"), "");
}

TEST_F(ExecuteProgram, CloseCommandEndsTheProgramAndFailuresAreShown)
{
    dir.Write("m/default.htm", "<html><head><title>T</title></head><body><a href=\"EXECUTE:missing.pdf\">m</a> <a "
                               "href=\"COMMAND:other\">o</a> "
                               "<a href=\"Command:Close\">c</a></body></html>");
    tooltest::ToolRun run(dir, tooltest::Desktop(dir));
    ASSERT_TRUE(run.Start(program, {}, dir.Path()));
    EXPECT_EQ(run.AskUntil("caption", "Olvaro - [T]"), "Olvaro - [T]");
    EXPECT_EQ(run.Ask("clickhref EXECUTE:missing.pdf"), "OK");
    EXPECT_EQ(tooltest::WaitForText(dir, "trace.log", "\n"), "MESSAGE No such file or directory\n");
    EXPECT_EQ(run.Ask("clickhref COMMAND:other"), "OK");
    EXPECT_EQ(run.Ask("ping"), "OK");
    run.Ask("clickhref Command:Close");
    EXPECT_EQ(run.Finish(), 0);
}

// A start page of the medium tries every way to read a file and send it
// out: each is refused and nothing reaches a local listener (a connection,
// a datagram of peer-to-peer or QUIC traffic, or a name looked up).
TEST_F(ExecuteProgram, APageCannotReadLocalFilesOrReachOut)
{
    const std::string mark = "SECRET-LINE-7731";
    plat::test::WaysOut ways(mark);
    ASSERT_TRUE(ways.Ready());
    dir.Write("secret.txt", mark + "\n");
    dir.Write("m/INSIDE.TXT", mark + "\n");
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(QString::fromStdString(dir / "m/DOT.PNG")));
    dir.Write("m/WAYS.JS", ways.Script(dir / "secret.txt", dir / "m/INSIDE.TXT", dir / "m/DOT.PNG"));
    fs::remove(dir / "m/default.htm");
    fs::copy_file(std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/tessora/shell/tests/data/WAYSOUT.HTM",
                  dir / "m/default.htm");

    tooltest::ToolRun run(dir, tooltest::Desktop(dir));
    ASSERT_TRUE(run.Start(program, {}, dir.Path()));
    // A frame made by script has no peer connection either; a frame sent
    // elsewhere is refused before any request, and never ends a load.
    const QString expected = "ways xhr-outside=refused fetch-outside=refused frame-outside=silent "
                             "xhr-inside=read ws=refused wss=refused fetch-http=refused frame-http=silent "
                             "beacon=refused img-http=refused img-inside=loaded turn-udp=refused turn-tcp=refused "
                             "stun-name=refused turn-frame=refused wt=refused wt-name=refused worker=refused";
    EXPECT_EQ(run.AskUntil("title", expected, 180000), expected);
    std::string reached;
    EXPECT_TRUE(ways.NothingReached(&reached)) << reached;
}

namespace {

// A display of our own (Xvfb) for a program that must meet the real desktop
// services, which hand addresses to xdg-open: the offscreen platform has
// none. Empty when there is no Xvfb.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        m_x.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (!m_x.waitForStarted(10000))
            return;
        while (!m_x.canReadLine() && m_x.waitForReadyRead(plat::test::Scaled(20000)))
            ;
        const QString number = QString::fromLatin1(m_x.readLine()).trimmed();
        if (!number.isEmpty())
            m_display = ":" + number;
    }
    ~VirtualDisplay()
    {
        m_x.kill();
        m_x.waitForFinished(5000);
    }
    const QString& Name() const { return m_display; }

private:
    QProcess m_x;
    QString m_display;
};

} // namespace

// A start page hands addresses of other schemes to the desktop (ssh, smb,
// mail, sftp) on the operator's key presses and click: from the page, a
// frame made by script and new windows. None reaches xdg-open (a stand-in
// first on PATH records what it is given), and the page stays.
TEST_F(ExecuteProgram, NoAddressIsHandedToTheDesktop)
{
    VirtualDisplay display;
    if (display.Name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    fs::remove(dir / "m/default.htm");
    fs::copy_file(std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/tessora/shell/tests/data/DOORS.HTM",
                  dir / "m/default.htm");
    QProcessEnvironment env = tooltest::Desktop(dir, true);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.Name());
    env.remove("BROWSER");
    tooltest::ToolRun run(dir, env);
    ASSERT_TRUE(run.Start(program, {}, dir.Path()));
    ASSERT_EQ(run.AskUntil("title", "doors"), "doors");
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(run.Ask("key x"), "OK");
        EXPECT_EQ(run.AskUntil("title", QString("tries %1").arg(n)), QString("tries %1").arg(n));
    }
    EXPECT_EQ(run.Ask("clickat 20 20"), "OK");
    EXPECT_EQ(run.AskUntil("title", "clicked"), "clicked");
    // The desktop would have been asked at once; a bound the time scale
    // stretches lets a late xdg-open show itself.
    QThread::msleep(plat::test::Scaled(2000));
    EXPECT_EQ(dir.Read("opened.log"), "");
    EXPECT_EQ(run.Ask("title"), "clicked"); // the page stayed
}

// A start page in a folder of its own reads its folder's files, not the
// settings or anything else of the work folder beside it.
TEST_F(ExecuteProgram, PagesReachOnlyTheStartPagesFolder)
{
    dir.Write("m/execute.ini", "[Start]\r\nFilename=HTML\\start.htm\r\nWidth=500\r\nHeight=300\r\n");
    dir.Write("m/HTML/OWN.TXT", "own\n");
    dir.Write("m/HTML/start.htm", R"(<html><body><script>
var names = ['OWN.TXT', '../execute.ini', '../data sheet;1.pdf'];
Promise.all(names.map(function (n) {
  return new Promise(function (done) {
    var r = new XMLHttpRequest();
    r.onload = function () { done(r.responseText.length ? 'read' : 'empty'); };
    r.onerror = function () { done('refused'); };
    r.open('GET', n); r.send();
  });
})).then(function (out) { document.title = 'reads ' + out.join(' '); });
</script></body></html>)");
    tooltest::ToolRun run(dir, tooltest::Desktop(dir));
    ASSERT_TRUE(run.Start(program, {}, dir.Path()));
    const QString expected = "reads read refused refused";
    EXPECT_EQ(run.AskUntil("title", expected), expected);
}

TEST(Execute, TheShippedProgramHasNoTestControl)
{
    tooltest::ExpectTestControlOnlyInVariant("execute");
}
