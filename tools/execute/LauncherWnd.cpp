/*
 * Shows the start page in an embedded browser and carries out the launcher links it gives. The
 * page object offers each navigation to OnBeforeNavigate2 first; a launcher link is checked
 * against the page shown and posted to the window, and other addresses must lie in the pages
 * folder. WindowProc later receives the message and OnWebMessage closes the window or launches the
 * document. g_pagesFolder is shared by the navigation check and the profile's guard, so it is set
 * before the page is created and again before a start page loads.
 */
#include "tools/execute/LauncherWnd.h"

#include "tools/execute/LaunchDocument.h"
#include "tools/execute/LauncherApp.h"
#include "tools/execute/LauncherLink.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/webguard.h"

#include <QApplication>
#include <QScreen>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>
#include <strings.h>

namespace {

const char* kSchemes[] = {"execute", "command"};

// Pages see an external object without members.
const char* kExternalScript = R"JS(
(function(){
  try { Object.defineProperty(window, 'external', { value: {}, configurable: true }); } catch (e) {}
})();
)JS";

// A request of our schemes that gets past the navigation check gets nothing.
class RefuseHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// The folder whose pages are shown: the only files pages may reach.
std::string g_pagesFolder;

// One profile serves the whole process and is made on first use, which must come after the
// application object exists because that becomes its parent. The guard is given a function rather
// than a folder, so it reads g_pagesFolder when called and follows the change Navigate makes.
QWebEngineProfile* Profile()
{
    static QWebEngineProfile* profile = nullptr;
    if (!profile) {
        profile = new QWebEngineProfile(qApp); // off the record: nothing on disk
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        for (const char* s : kSchemes)
            profile->installUrlSchemeHandler(s, new RefuseHandler(profile));
        // A page of the medium reads no other file and sends nothing out.
        plat::GuardWebProfile(profile, [] { return std::vector<std::string>{g_pagesFolder}; },
                              {kSchemes[0], kSchemes[1]});
    }
    return profile;
}

class CLauncherPage : public QWebEnginePage {
public:
    explicit CLauncherPage(CLauncherWnd* owner) : QWebEnginePage(Profile(), owner), m_owner(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // Launcher links are taken out first, whether accepted or refused; returning false keeps
        // the browser from following them. The folder check below would refuse them without
        // launching anything.
        if (m_owner->OnBeforeNavigate2(url))
            return false;
        // The start page's folder and nothing else, in any frame: another
        // scheme would hand the address to the desktop's programs.
        return plat::IsWebNavigationAllowed(url, {g_pagesFolder}, {});
    }

private:
    CLauncherWnd* m_owner;
};

void Trace(const std::string& line)
{
    std::fprintf(stderr, "execute: %s\n", line.c_str());
}

} // namespace

void CLauncherWnd::RegisterSchemes()
{
    plat::LockDownWebEngine();
    for (const char* s : kSchemes) {
        QWebEngineUrlScheme scheme(s);
        // Path syntax means the address has no host part: what follows the colon is plain text, as
        // in "execute:docs/a.pdf".
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

CLauncherWnd::CLauncherWnd(std::string workFolder)
    : CWnd(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_work(plat::WithTrailingSlash(workFolder)),
      m_webMessage(plat::RegisterWindowMessage("Olvaro.Execute.WebMessage"))
{
    setObjectName("CLauncherWnd");
    // CLauncherApp owns the window through a unique_ptr, so closing must not delete it as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CLauncherWnd::~CLauncherWnd()
{
    // The view goes first, while the window's own members still exist. The page has the window as
    // its parent and is deleted later by the base class.
    delete m_view;
}

bool CLauncherWnd::Create(int width, int height)
{
    setWindowTitle(CLauncherApp::kTitle);
    setFixedSize(width, height);
    setStyleSheet("background: white");
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    try {
        // Set before the page exists, so its checks have a folder from the start; Navigate narrows
        // it afterwards.
        g_pagesFolder = m_work;
        m_view = new QWebEngineView(this);
        auto* page = new CLauncherPage(this);
        m_view->setPage(page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setGeometry(0, 0, width, height);
        QWebEngineScript ext;
        ext.setName("external");
        ext.setInjectionPoint(QWebEngineScript::DocumentCreation);
        ext.setWorldId(QWebEngineScript::MainWorld);
        ext.setSourceCode(kExternalScript);
        page->scripts().insert(ext);
        connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) { OnDocumentComplete(ok); });
    } catch (const std::exception& e) {
        // Without a browser the window stays empty.
        Trace(std::string("no browser: ") + e.what());
        // The null pointer marks the missing browser for the other methods, which test m_view
        // before using it. Create still returns true in this case.
        delete m_view;
        m_view = nullptr;
    }
    return true;
}

bool CLauncherWnd::Navigate(const std::string& page)
{
    if (page.empty() || !m_view)
        return false;
    std::string path = m_work + plat::ToSlashes(page);
    if (!DocumentExists(path))
        return false;
    // The path as it really is on disk, which may differ in case from the one asked for. For
    // "/cd/work/start/index.htm" the pages folder becomes "/cd/work/start/", with its slash kept.
    const std::string found = plat::FindPath(path);
    // Pages reach the start page's folder (with its pictures), not the rest
    // of the medium's work folder beside it.
    g_pagesFolder = found.substr(0, found.rfind('/') + 1);
    m_view->setUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(found.c_str())));
    return true;
}

bool CLauncherWnd::OnBeforeNavigate2(const QUrl& url)
{
    std::string encoded = url.toEncoded().toStdString();
    LauncherLink link = ParseLauncherLink(encoded);
    if (link.kind == LauncherLink::None)
        return false;
    // The page judged is the one the view shows, not the link's own address. Without a view the
    // address is empty, which is no local file, so the link is refused.
    std::string page = m_view ? m_view->url().toString().toStdString() : std::string();
    if (!IsTrustedPage(page, m_work)) {
        Trace("link refused from a page outside the work folder: " + encoded);
        // True although nothing is launched: the link counts as handled, so the browser does not
        // try it either.
        return true;
    }
    WPARAM kind = link.kind == LauncherLink::Execute ? kCommandExecute : kCommandClose;
    // Posted rather than called, so the navigation check returns to the browser before a window
    // closes or a message box opens. The string is allocated here and belongs to the message until
    // WindowProc takes it over.
    PostMessage(m_webMessage, kind, reinterpret_cast<LPARAM>(new std::string(link.text)));
    return true;
}

void CLauncherWnd::OnDocumentComplete(bool ok)
{
    if (!ok || !m_view)
        return;
    QString title = m_view->title();
    // A page without a title leaves the caption as it was.
    if (!title.isEmpty())
        setWindowTitle(QString("Olvaro - [%1]").arg(title));
}

LRESULT CLauncherWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == m_webMessage) {
        // Takes ownership of the string from OnBeforeNavigate2 and frees it once OnWebMessage
        // returns. The message must therefore carry a pointer made with new, and be handled once.
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
        OnWebMessage(wParam, text.get());
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CLauncherWnd::OnWebMessage(WPARAM kind, std::string* text)
{
    if (kind == kCommandClose) {
        // CLOSE in any case is the one command known here; other texts are dropped without a trace
        // line.
        if (strcasecmp(text->c_str(), "CLOSE") == 0)
            close();
        return;
    }
    if (kind != kCommandExecute || text->empty())
        return;
    // Resolved against the whole work folder, not g_pagesFolder: a page in "start/" may launch a
    // document in "docs/" that it could not show itself.
    std::string path = LauncherTarget(m_work, *text);
    if (path.empty()) {
        Trace("link leads out of the work folder: " + *text);
        return;
    }
    int code = LaunchDocument(this, path);
    // The error text is UTF-8 and is converted to code page 1252 for the message box. The box
    // belongs to this window.
    if (code != 0)
        plat::MessageBox(plat::Utf8ToCp1252(FormatErrorText(code)), CLauncherApp::kTitle, MB_OK | MB_ICONSTOP, this);
}
