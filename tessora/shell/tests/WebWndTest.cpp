#include "tessora/shell/tests/ShellTestEnv.h"

#include "tessora/shell/WebWnd.h"

#include "platform/prompt.h"
#include "platform/testing/Listeners.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// An event sink that records what reaches it.
struct Sink : CWebWnd {
    std::vector<std::pair<UINT, LPARAM>> messages; // WM_COMMAND id or WM_CHAR lParam
    std::vector<std::string> links;
    BOOL OnLink(CWebWnd* source, const char* link) override
    {
        links.push_back(link);
        return CWebWnd::OnLink(source, link);
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND)
            messages.push_back({msg, LPARAM(wParam)});
        else if (msg == WM_CHAR)
            messages.push_back({msg, lParam});
        return CWebWnd::WindowProc(msg, wParam, lParam);
    }
};

const char* kPage = R"(<html><body>
<a id="cmd" href="EVENT:CMD.2033">colours</a>
<a id="7" href="EVENT:CMD.7">seven</a>
<div id="box">box</div>
<a id="nav" href="EVENT:NAV.SECOND.A.1">second</a>
<div id="scripted"></div>
<script>
document.getElementById('scripted').ov_setParameter = function(n, v, f) {
  this.textContent = n + '=' + v + ':' + f; return f; };
</script>
</body></html>)";

class WebWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QString::fromStdString(inst.Dir() + "PAGES"));
        WriteStampedPage(inst.Dir() + "PAGES/FIRST.HTM", kPage);
        WriteStampedPage(inst.Dir() + "PAGES/SECOND.HTM", "<html><body><p id='second'>two</p></body></html>");
        page.SetEventSink(&sink);
        page.resize(400, 300);
    }
    bool Load(const std::string& path, bool check = true)
    {
        if (!page.LoadPage(path, TRUE, check))
            return false;
        return WaitFor([&] { return !page.IsLoading(); });
    }
    // Every address the view starts or ends a load of, from now on: the end
    // of a refused "event:" navigation proves the browser has handed it over.
    void RecordLoads()
    {
        QObject::connect(
            page.View()->page(), &QWebEnginePage::loadingChanged, &page, [this](const QWebEngineLoadingInfo& info) {
                const QString url = info.url().toString();
                (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ? started : ended).push_back(url);
            });
    }
    bool Ended(const QString& scheme) const
    {
        return std::any_of(ended.begin(), ended.end(), [&](const QString& u) { return u.startsWith(scheme + ":"); });
    }
    std::vector<QString> started, ended;
    TestInstallation inst;
    Sink sink;
    CWebWnd page;
};

} // namespace

TEST_F(WebWndTest, LinkTableOfEventLinks)
{
    ASSERT_TRUE(Load(inst.Dir() + "pages/first.htm")); // found without regard to case
    EXPECT_EQ(page.GetPageFolder(),
              "FILE://" + QDir(QString::fromStdString(inst.Dir())).canonicalPath().toUpper().toStdString() + "/PAGES/");

    page.HandleEventAddress("EVENT:CMD.2033");
    page.HandleEventAddress("EVENT:KEY.13");
    page.HandleEventAddress("EVENT:WHATEVER.1");
    ASSERT_TRUE(WaitFor([&] { return sink.messages.size() == 2; }));
    EXPECT_EQ(sink.messages[0], (std::pair<UINT, LPARAM>{WM_COMMAND, 2033}));
    EXPECT_EQ(sink.messages[1], (std::pair<UINT, LPARAM>{WM_CHAR, 13}));
    EXPECT_EQ(sink.links, (std::vector<std::string>{"CMD.2033", "KEY.13", "WHATEVER.1"}));

    // A NAV link loads the named page of the same folder into the source window.
    page.HandleEventAddress("EVENT:NAV.SECOND.A.1.B.2.C.3.D.4.E.5.F.6.G.7.H.8.I.9.J");
    EXPECT_TRUE(WaitFor([&] { return page.GetPageAddress().find("SECOND.HTM") != std::string::npos; }));
    EXPECT_TRUE(page.GetElement("second"));
    // and back goes back inside the window's own history.
    EXPECT_TRUE(page.GoBack());
    EXPECT_TRUE(WaitFor([&] { return page.GetPageAddress().find("FIRST.HTM") != std::string::npos; }));
}

TEST_F(WebWndTest, ClickedLinksOnlyFromTheInstallationsPages)
{
    ASSERT_TRUE(Load(inst.Dir() + "PAGES/FIRST.HTM"));
    page.RunScript("document.getElementById('cmd').click()");
    ASSERT_TRUE(WaitFor([&] { return !sink.messages.empty(); }));
    EXPECT_EQ(sink.messages[0].second, 2033);
    EXPECT_NE(page.View()->url().scheme(), "event"); // the browser did not navigate

    // The same page outside the installation: the navigation check refuses
    // it before anything of it shows (the pane keeps the page it had), so
    // none of its links can reach OnLink.
    QTemporaryDir other;
    std::string outside = other.path().toStdString() + "/FIRST.HTM";
    WriteStampedPage(outside, kPage);
    ASSERT_TRUE(Load(outside));
    EXPECT_EQ(page.RunScript("location.href").toString().indexOf(other.path()), -1);
    EXPECT_EQ(page.View()->url().toString().indexOf(other.path()), -1);
}

TEST_F(WebWndTest, RefusedAndMissingPages)
{
    plat::ScriptedPrompts prompts;
    ASSERT_TRUE(Load(inst.Dir() + "PAGES/FIRST.HTM"));
    std::ofstream(inst.Dir() + "PAGES/BAD.HTM") << "<html>no check line</html>\n";
    EXPECT_FALSE(page.LoadPage(inst.Dir() + "PAGES/BAD.HTM", TRUE, TRUE));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text.rfind("Can't validate ", 0), 0u);
    EXPECT_NE(prompts.Asked()[0].text.find("BAD.HTM"), std::string::npos);
    // Without the check it shows; a missing file fails without a word.
    EXPECT_TRUE(Load(inst.Dir() + "PAGES/BAD.HTM", false));
    EXPECT_FALSE(page.LoadPage(inst.Dir() + "PAGES/NONE.HTM", TRUE, TRUE));
    EXPECT_EQ(prompts.Asked().size(), 1u);
}

TEST_F(WebWndTest, ElementsByNumberAndScriptCalls)
{
    ASSERT_TRUE(Load(inst.Dir() + "PAGES/FIRST.HTM"));
    EXPECT_TRUE(page.ShowElement("box", FALSE));
    EXPECT_FALSE(page.IsElementVisible("box"));
    EXPECT_TRUE(page.SetElementState("box", TRUE, FALSE));
    EXPECT_TRUE(page.IsElementVisible("box"));
    EXPECT_FALSE(page.IsElementDisplayed("box"));
    EXPECT_TRUE(page.SetElementHtml("box", "<b>caf\xE9</b>"));
    EXPECT_EQ(page.RunScript("document.getElementById('box').textContent").toString(), QString::fromUtf8("café"));
    EXPECT_FALSE(page.IsElementVisible("nothing"));

    // Disabling twice keeps the target in DISABLED_HREF; enabling brings it back.
    EXPECT_TRUE(page.IsElementEnabled(7));
    EXPECT_TRUE(page.SetElementValue(7, FALSE));
    EXPECT_TRUE(page.SetElementValue(7, FALSE));
    EXPECT_FALSE(page.IsElementEnabled(7));
    EXPECT_EQ(page.RunScript("document.getElementById('7').getAttribute('DISABLED_HREF')").toString(), "EVENT:CMD.7");
    EXPECT_TRUE(page.SetElementValue(7, TRUE));
    EXPECT_TRUE(page.IsElementEnabled(7));

    EXPECT_TRUE(page.CallScript("scripted", "Level", QVariant(42), TRUE));
    EXPECT_EQ(page.RunScript("document.getElementById('scripted').textContent").toString(), "Level=42:true");
    EXPECT_FALSE(page.CallScript("box", "Level", QVariant(1), TRUE)); // no such method

    // The external object of the pages.
    EXPECT_EQ(page.RunScript("window.external.xxyyzz").toString(), "Wibble");
    EXPECT_EQ(page.RunScript("typeof window.external.other").toString(), "undefined");
}

TEST_F(WebWndTest, HostSiteMenusAndExternalObject)
{
    EXPECT_EQ(page.View()->contextMenuPolicy(), Qt::NoContextMenu); // ShowWebMenus=0

    struct Restore {
        ~Restore() { CWebWnd::s_showWebMenus = CWebWnd::s_noWebExt = false; }
    } restore;
    CWebWnd::s_showWebMenus = true;
    CWebWnd withMenus;
    EXPECT_NE(withMenus.View()->contextMenuPolicy(), Qt::NoContextMenu);

    // "/NOWEBEXT": the plain host, without our external object.
    CWebWnd::s_showWebMenus = false;
    CWebWnd::s_noWebExt = true;
    CWebWnd plain;
    EXPECT_NE(plain.View()->contextMenuPolicy(), Qt::NoContextMenu);
    ASSERT_TRUE(plain.LoadPage(inst.Dir() + "PAGES/SECOND.HTM", TRUE, TRUE));
    ASSERT_TRUE(WaitFor([&] { return !plain.IsLoading(); }));
    EXPECT_NE(plain.RunScript("String(window.external && window.external.xxyyzz)").toString(), "Wibble");
}

TEST_F(WebWndTest, DroppedFilesAreRefusedAndAWaitThatRunsOutFails)
{
    ASSERT_TRUE(Load(inst.Dir() + "PAGES/FIRST.HTM"));
    RecordLoads();
    // A file dropped on the pane (on the view or the widget it renders in)
    // is refused and the pane keeps its page.
    std::ofstream(inst.Dir() + "dropped.html") << "<html><body>dropped</body></html>\n";
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(inst.Dir() + "dropped.html"))});
    for (QWidget* target : {static_cast<QWidget*>(page.View()), page.View()->focusProxy()}) {
        if (!target)
            continue;
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    EXPECT_NE(page.GetPageAddress().find("FIRST.HTM"), std::string::npos);

    // A load that does not complete in time is reported as failed.
    struct Restore {
        ~Restore() { CWebWnd::s_loadWaitMs = 30000; }
    } restore;
    CWebWnd::s_loadWaitMs = 0;
    EXPECT_FALSE(page.LoadPageAndWait(inst.Dir() + "PAGES/SECOND.HTM", TRUE, TRUE));
    ASSERT_TRUE(WaitFor([&] { return !page.IsLoading(); }));
    CWebWnd::s_loadWaitMs = 30000;
    EXPECT_TRUE(page.LoadPageAndWait(inst.Dir() + "PAGES/FIRST.HTM", TRUE, TRUE));
    EXPECT_FALSE(page.IsLoading());
    // Two loads of our own came after the drops and ended: a load the drops
    // had started would have come before them.
    for (const QString& url : started)
        EXPECT_FALSE(url.contains("dropped")) << url.toStdString();
}

namespace {

// A frame made by script has no peer connection either; a frame sent
// elsewhere is refused before any request, and never ends a load.
const char* kAllRefused = "ways xhr-outside=refused fetch-outside=refused frame-outside=silent xhr-inside=read "
                          "ws=refused wss=refused fetch-http=refused frame-http=silent beacon=refused "
                          "img-http=refused img-inside=loaded turn-udp=refused turn-tcp=refused "
                          "stun-name=refused turn-frame=refused wt=refused wt-name=refused worker=refused";

} // namespace

// A page of the work folder (where a supplier's update writes) tries every
// way to read a file and send it out: each is refused and nothing reaches a
// local listener (a connection, a datagram of peer-to-peer or QUIC traffic,
// or a name looked up), while its own picture still shows.
TEST_F(WebWndTest, APageCannotReadLocalFilesOrReachOut)
{
    const std::string mark = "SECRET-LINE-7731";
    // Names the page looks up reach the name server of the listeners when
    // the test runs in a network of its own.
    plat::test::WaysOut ways(mark);
    ASSERT_TRUE(ways.Ready());
    QTemporaryDir elsewhere;
    const std::string secret = elsewhere.path().toStdString() + "/secret.txt";
    std::ofstream(secret) << mark << "\n";
    const std::string pages = inst.Dir() + "PAGES/";
    std::ofstream(pages + "INSIDE.TXT") << mark << "\n";
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(QString::fromStdString(pages + "DOT.PNG")));
    std::ofstream(pages + "WAYS.JS") << ways.Script(secret, pages + "INSIDE.TXT", pages + "DOT.PNG");
    ASSERT_TRUE(QFile::copy(QString(std::getenv("TESSORA_SOURCE_DIR")) + "/tessora/shell/tests/data/WAYSOUT.HTM",
                            QString::fromStdString(pages + "WAYSOUT.HTM")));

    ASSERT_TRUE(Load(pages + "WAYSOUT.HTM", false));
    std::string title;
    EXPECT_TRUE(WaitFor(
        [&] {
            title = page.RunScript("document.title").toString().toStdString();
            return title.rfind("ways ", 0) == 0;
        },
        180000));
    EXPECT_EQ(title, kAllRefused);
    std::string reached;
    EXPECT_TRUE(ways.NothingReached(&reached)) << reached;
    // The pages of the folder still load and send their links.
    ASSERT_TRUE(Load(inst.Dir() + "PAGES/FIRST.HTM"));
    EXPECT_TRUE(page.GetElement("box"));
}

namespace {

// The desktop of the offscreen platform: it names every address handed to
// it in a warning, where a real desktop would start xdg-open with it.
struct DesktopDoor {
    static std::vector<std::string>& Handed()
    {
        static std::vector<std::string> handed;
        return handed;
    }
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.contains("openUrl"))
            Handed().push_back(text.toStdString());
        else if (Previous())
            Previous()(type, context, text);
    }
    static QtMessageHandler& Previous()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }
    DesktopDoor()
    {
        Handed().clear();
        Previous() = qInstallMessageHandler(&Record);
    }
    ~DesktopDoor() { qInstallMessageHandler(Previous()); }
};

} // namespace

// A page hands addresses of other schemes to the desktop (ssh, smb, mail,
// sftp) on the operator's key presses and click: from the page, a frame made
// by script and new windows. None reaches the desktop, and the page stays.
TEST_F(WebWndTest, NoAddressIsHandedToTheDesktop)
{
    ASSERT_TRUE(QFile::copy(QString(std::getenv("TESSORA_SOURCE_DIR")) + "/tessora/shell/tests/data/DOORS.HTM",
                            QString::fromStdString(inst.Dir() + "PAGES/DOORS.HTM")));
    DesktopDoor door;
    page.show();
    ASSERT_TRUE(Load(inst.Dir() + "PAGES/DOORS.HTM", false));
    auto title = [&] { return page.RunScript("document.title").toString(); };
    ASSERT_TRUE(WaitFor([&] { return title() == "doors" && page.View()->focusProxy(); }));
    QWidget* input = page.View()->focusProxy();
    page.View()->setFocus();
    for (int n = 1; n <= 6; ++n) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(input, &press);
        QApplication::sendEvent(input, &release);
        EXPECT_TRUE(WaitFor([&] { return title() == QString("tries %1").arg(n); })) << n;
    }
    const QPointF at(20, 20), global = input->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(input, &press);
    QApplication::sendEvent(input, &release);
    EXPECT_TRUE(WaitFor([&] { return title() == "clicked"; }));
    // The desktop would have been asked at once: a bound the time scale
    // stretches lets a late handing show itself.
    WaitFor([] { return !DesktopDoor::Handed().empty(); }, 2000);
    EXPECT_EQ(DesktopDoor::Handed(), std::vector<std::string>{});
    EXPECT_NE(page.GetPageAddress().find("DOORS.HTM"), std::string::npos);
}

// A page of the installation reads its own folder's files, and none of the
// settings, databases or kit folder beside the pages.
TEST_F(WebWndTest, PagesReachOnlyTheFoldersOfThePages)
{
    struct Restore {
        std::vector<std::string> was = CWebWnd::s_trustedFolders;
        ~Restore() { CWebWnd::s_trustedFolders = was; }
    } restore;
    CWebWnd::s_trustedFolders = CTessoraShell::PageFolders(inst.App());
    inst.WriteFile("TessAdmin/TessAdmin.ini", "[Access]\nDeveloper=1\n");
    const std::string mark = "OWN-LINE-4411";
    std::ofstream(inst.Pages() + "OWN.TXT") << mark << "\n";
    WriteStampedPage(inst.Pages() + "READS.HTM", R"(<html><body><script>
var names = ['OWN.TXT', '../../TESSORA.INI', '../../TESSORA.CFG', '../../DATABASE/En/COLGROUP.INI',
             '../../TessAdmin/TessAdmin.ini'];
Promise.all(names.map(function (n) {
  return new Promise(function (done) {
    var r = new XMLHttpRequest();
    r.onload = function () { done(r.responseText.length ? 'read' : 'empty'); };
    r.onerror = function () { done('refused'); };
    r.open('GET', n); r.send();
  });
})).then(function (out) { document.title = 'reads ' + out.join(' '); });
</script></body></html>)");
    ASSERT_TRUE(Load(inst.Pages() + "READS.HTM"));
    std::string title;
    EXPECT_TRUE(WaitFor([&] {
        title = page.RunScript("document.title").toString().toStdString();
        return title.rfind("reads ", 0) == 0;
    }));
    EXPECT_EQ(title, "reads read refused refused refused refused");
}

// Links clicked again and again while a page loads: the browser reports one
// end for a stretch of loading, under its last navigation's address, so a
// link's end can stand for the page's load that it cut short or that ended
// with it. The window still ends its load with the page it asked for.
TEST_F(WebWndTest, APageLoadThatLinksOverlapEndsWithThePage)
{
    // The browser's order varies from load to load: several rounds, each in
    // a window of its own (the browser slows a frame's navigations down
    // after a few hundred).
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CWebWnd wnd;
        wnd.SetEventSink(&sink);
        wnd.resize(400, 300);
        wnd.show(); // a hidden page's timers run at most once a second
        bool linkEnded = false;
        QObject::connect(wnd.View()->page(), &QWebEnginePage::loadingChanged, &wnd,
                         [&](const QWebEngineLoadingInfo& info) { linkEnded |= info.url().scheme() == "event"; });
        ASSERT_TRUE(wnd.LoadPage(inst.Dir() + "PAGES/FIRST.HTM", TRUE, TRUE));
        ASSERT_TRUE(WaitFor([&] { return !wnd.IsLoading(); }));
        wnd.RunScript("var n=0,t=setInterval(function(){"
                      "document.getElementById('7').click();if(++n>=40)clearInterval(t);},1);1");
        ASSERT_TRUE(WaitFor([&] { return linkEnded; })); // the links are under way
        ASSERT_TRUE(wnd.LoadPage(inst.Dir() + "PAGES/SECOND.HTM", TRUE, TRUE));
        ASSERT_TRUE(WaitFor([&] { return !wnd.IsLoading(); }));
        EXPECT_TRUE(wnd.GetElement("second"));
    }
}
