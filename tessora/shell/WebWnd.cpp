#include "tessora/shell/WebWnd.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/shell/ShellTrace.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/qt/webguard.h"

#include <algorithm>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QResizeEvent>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

bool CWebWnd::s_webEnabled = true;
bool CWebWnd::s_flashEnabled = false;
bool CWebWnd::s_showWebMenus = false;
bool CWebWnd::s_noWebExt = false;
int CWebWnd::s_loadWaitMs = 30000;
std::vector<std::string> CWebWnd::s_trustedFolders;

namespace {

std::string Upper(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

QString JsString(const std::string& cp1252)
{
    QString s = plat::ToQ(cp1252);
    s.replace('\\', "\\\\").replace('\'', "\\'").replace('\n', "\\n").replace('\r', "\\r");
    s.replace(QChar(0x2028), "\\u2028").replace(QChar(0x2029), "\\u2029");
    return "'" + s + "'";
}

// Finds an element by id, then by name, as the document's all-collection did.
const char* kFind = "var e=document.getElementById(%1)||(document.getElementsByName(%1)||[])[0]||null;";

QString WithElement(const std::string& id, const QString& body)
{
    return "(function(){" + QString(kFind).arg(JsString(id)) + "if(!e)return false;" + body + "})()";
}

// The page's external object: reading a member whose name begins with "xx"
// gives "Wibble"; anything else is not there.
const char* kExternalScript = R"JS(
(function(){
  var ext = new Proxy({}, { get: function(t, n) {
      return (typeof n === 'string' && n.substring(0, 2) === 'xx') ? 'Wibble' : undefined; } });
  try { Object.defineProperty(window, 'external', { value: ext, configurable: true }); } catch (e) {}
})();
)JS";

// Answers "event:" requests that get past the navigation check with
// nothing: the links are taken before any request is made.
class EventSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

QWebEngineProfile* Profile()
{
    // One profile kept in memory: pages leave nothing on disk.
    static QWebEngineProfile* profile = nullptr;
    if (!profile) {
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->installUrlSchemeHandler("event", new EventSchemeHandler(profile));
        // Pages reach the installation's own files and links, nothing else:
        // a page a supplier's update brought must not read the shop's files
        // or send anything out. Inline "data:" text brings nothing from
        // outside.
        plat::GuardWebProfile(profile, [] { return CWebWnd::s_trustedFolders; }, {"event", "data"});
    }
    return profile;
}

std::vector<std::unique_ptr<plat::Process>> g_started;

// Eats drag and drop events aimed at any browser view (or the render widget
// inside it).
class DropGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            for (QObject* o = watched; o; o = o->parent())
                if (qobject_cast<QWebEngineView*>(o)) {
                    e->ignore();
                    return true;
                }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

// The page: turns "event:" navigations into links of its window.
class CWebPage : public QWebEnginePage {
public:
    CWebPage(CWebWnd* owner) : QWebEnginePage(Profile(), owner), m_owner(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (url.scheme().compare("event", Qt::CaseInsensitive) == 0) {
            m_owner->OnNavigationRequest(url);
            return false;
        }
        // The installation's pages and nothing else, in any frame: another
        // scheme would hand the address to the desktop's programs.
        return plat::IsWebNavigationAllowed(url, CWebWnd::s_trustedFolders, {"data"});
    }

private:
    CWebWnd* m_owner;
};

void CWebWnd::RegisterSchemes()
{
    plat::LockDownWebEngine();
    QWebEngineUrlScheme scheme("event");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

CWebWnd::CWebWnd(QWidget* parent, Qt::WindowFlags flags) : CWnd(parent, flags)
{
    m_notifyMsg = plat::RegisterWindowMessage("Olvaro.CWebWnd");
    if (s_webEnabled)
        CreateBrowser();
}

CWebWnd::~CWebWnd()
{
    // The view (and its page) go before the window's other children.
    delete m_pView;
    m_pView = nullptr;
}

void CWebWnd::RefuseDrops()
{
    static DropGuard* guard = nullptr;
    if (!guard && qApp) {
        guard = new DropGuard(qApp);
        qApp->installEventFilter(guard);
    }
}

void CWebWnd::CreateBrowser()
{
    m_pView = new QWebEngineView(this);
    // Dropped files would navigate the pane away from the installation's
    // pages: drops are refused, in the view and the widgets it makes later.
    m_pView->setAcceptDrops(false);
    RefuseDrops();
    auto* page = new CWebPage(this);
    m_pView->setPage(page);
    m_pView->setGeometry(0, 0, width(), height());
    m_pView->hide();
    if (!s_noWebExt) {
        if (!s_showWebMenus)
            m_pView->setContextMenuPolicy(Qt::NoContextMenu);
        QWebEngineScript ext;
        ext.setName("external");
        ext.setInjectionPoint(QWebEngineScript::DocumentCreation);
        ext.setWorldId(QWebEngineScript::MainWorld);
        ext.setRunsOnSubFrames(true);
        ext.setSourceCode(kExternalScript);
        page->scripts().insert(ext);
    }
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                m_bRendererLost = true;
                ShellTrace("RENDERER LOST " + std::to_string(GetDlgCtrlID()) + " " + std::to_string(int(status)) + " " +
                           std::to_string(code));
            });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        m_lastActivityMs = QDateTime::currentMSecsSinceEpoch();
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            OnLoadEnd(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus, info.url());
    });
    m_check.setSingleShot(true);
    connect(&m_check, &QTimer::timeout, this, [this] { OnLoadCheck(); });
}

namespace {

// Our marks live in a world of their own: the page's scripts neither see
// nor forge them.
constexpr quint32 kMarkWorld = QWebEngineScript::ApplicationWorld;

// A link's refused navigation can cut short a load or carry its end, and
// the browser's order varies with the machine's load: the page is asked for
// again only after this long without a start or end of any load, and a
// little longer each time.
constexpr int kQuietMs = 100;
constexpr int kCheckMs = 50;
// Asked again this often without a link in between, the page itself does
// not load; links clicked without end cannot keep the window busy for good
// either.
constexpr int kTriesAlone = 3;
constexpr int kTriesAtMost = 12;

bool SamePage(const QUrl& a, const QUrl& b)
{
    return a.adjusted(QUrl::RemoveFragment) == b.adjusted(QUrl::RemoveFragment);
}

} // namespace

void CWebWnd::AskForRequested()
{
    // Whatever document is shown now, the cut-short one included, is older
    // than this request: only a document without the mark can be its page.
    // The mark goes down the frame's own channel before the load, so it
    // reaches the old document before any new one exists.
    ++m_nLoadSerial;
    m_bLinkSinceAsk = false;
    m_lastActivityMs = QDateTime::currentMSecsSinceEpoch();
    m_pView->page()->runJavaScript("window.__ovAskedAfter=true;", kMarkWorld);
    m_pView->load(m_requested);
    m_check.start(kCheckMs);
}

void CWebWnd::OnLoadEnd(bool succeeded, const QUrl& reported)
{
    const bool link = reported.scheme().compare("event", Qt::CaseInsensitive) == 0;
    if (link) {
        // The end of a refused "event:" navigation is not a page. A link
        // clicked while our page loads finds the window busy.
        QPointer<CWebWnd> self(this);
        QByteArray navigation = reported.toEncoded();
        const bool busy = m_bLoading;
        QTimer::singleShot(0, this, [self, navigation, busy] {
            if (self)
                self->RunPendingLink(navigation, busy);
        });
        if (m_bLoading) {
            m_bLinkSinceAsk = true;
            CheckShown(false, false);
        }
        return;
    }
    if (!m_bLoading) {
        // Our load ended on the document before the browser said so.
        if (m_bOwnEndMayFollow && SamePage(reported, m_requested)) {
            m_bOwnEndMayFollow = false;
            return;
        }
        // A load of the page's own (back, a plain link).
        plat::Guarded([&] { OnLoadFinished(succeeded); });
        return;
    }
    // Whatever the browser reports, only the document says whether our
    // page is there.
    CheckShown(false, succeeded && SamePage(reported, m_requested));
}

void CWebWnd::CheckShown(bool decide, bool ownEnd)
{
    QPointer<CWebWnd> self(this);
    const unsigned serial = m_nLoadSerial;
    m_pView->page()->runJavaScript(
        "location.href+'\\n'+document.readyState+'\\n'+(window.__ovAskedAfter===true)", kMarkWorld,
        [self, serial, decide, ownEnd](const QVariant& v) {
            if (!self || !self->m_bLoading || self->m_nLoadSerial != serial || !self->m_pView)
                return;
            const QStringList parts = v.toString().split('\n');
            const bool ours = parts.size() == 3 && parts[2] == "false" && SamePage(QUrl(parts[0]), self->m_requested);
            const bool idle = !self->m_pView->page()->isLoading();
            // A document the browser stopped before its load event is whole
            // once parsed.
            if (ours && (parts[1] == "complete" || (parts[1] == "interactive" && idle))) {
                self->m_bOwnEndMayFollow = !ownEnd;
                plat::Guarded([&] { self->OnLoadFinished(true); });
                return;
            }
            if (!decide)
                return;
            const qint64 quiet = QDateTime::currentMSecsSinceEpoch() - self->m_lastActivityMs;
            if (!idle || quiet < qint64(kQuietMs) * (self->m_nRetries + 1)) {
                self->m_check.start(kCheckMs);
                return;
            }
            if (self->m_nRetries >= kTriesAtMost || (!self->m_bLinkSinceAsk && self->m_nRetries >= kTriesAlone)) {
                plat::Guarded([&] { self->OnLoadFinished(false); });
                return;
            }
            ++self->m_nRetries;
            ShellTrace("RELOAD " + std::to_string(self->GetDlgCtrlID()));
            self->AskForRequested();
        });
}

void CWebWnd::OnLoadCheck()
{
    if (!m_bLoading || !m_pView)
        return;
    // Looked at again even when the document never answers (a renderer
    // busy or gone); an answer looks sooner.
    m_check.start(10 * kCheckMs);
    CheckShown(true, false);
}

void CWebWnd::resizeEvent(QResizeEvent* e)
{
    if (m_pView)
        m_pView->setGeometry(0, 0, e->size().width(), e->size().height());
    CWnd::resizeEvent(e);
}

CWebWnd* CWebWnd::SetEventSink(CWebWnd* sink)
{
    CWebWnd* old = m_pSink;
    m_pSink = sink;
    return old;
}

BOOL CWebWnd::LoadPage(const std::string& address, BOOL isFile, BOOL check, BOOL)
{
    m_nPageType = 0;
    std::string path = address;
    if (isFile) {
        path = Upper(plat::ToSlashes(address));
        // Flash movies cannot be shown here: a movie asked for is shown as the
        // HTML page of the same name.
        size_t swf = path.rfind(".SWF");
        if (s_flashEnabled && swf != std::string::npos && swf > 0)
            path = path.substr(0, swf) + ".HTM" + path.substr(swf + 4);
        if (!plat::PathExists(path)) {
            ShellTrace("MISSING " + std::to_string(GetDlgCtrlID()) + " " + path);
            return FALSE;
        }
        path = plat::FindPath(path);
    }
    if (!s_webEnabled || !m_pView)
        return FALSE;
    if (check && isFile && !CheckPage(path)) {
        char text[1100];
        std::snprintf(text, sizeof text, "Can't validate %s", path.c_str());
        ShellTrace(std::string("REFUSED ") + path);
        plat::MessageBox(text, {}, MB_OK | MB_ICONEXCLAMATION, this);
        return FALSE;
    }
    m_bLoading = true;
    m_pView->lower();
    m_pView->show();
    m_bBackAllowed = false;
    m_nPageType = 1;
    QUrl url = isFile ? QUrl::fromLocalFile(plat::ToQ(path)) : QUrl(plat::ToQ(address));
    ShellTrace("LOAD " + std::to_string(GetDlgCtrlID()) + " " + path);
    m_requested = url;
    m_nRetries = 0;
    m_bOwnEndMayFollow = false;
    AskForRequested();
    return TRUE;
}

BOOL CWebWnd::LoadPageAndWait(const std::string& address, BOOL isFile, BOOL check)
{
    if (m_bLoading)
        return FALSE;
    if (!LoadPage(address, isFile, check, FALSE))
        return FALSE;
    QPointer<CWebWnd> self(this);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!self || !self->m_bLoading)
            loop.quit();
    });
    poll.start(10);
    // A page that never completes is not waited for forever, and is no
    // success either.
    bool timedOut = false;
    QTimer::singleShot(s_loadWaitMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (self && self->m_bLoading)
        loop.exec();
    if (timedOut && self && self->m_bLoading) {
        ShellTrace("LOAD TIMEOUT " + std::to_string(self->GetDlgCtrlID()));
        return FALSE;
    }
    return self ? TRUE : FALSE;
}

bool CWebWnd::ComputePageCrc(const std::string& path, DWORD* crcOut, DWORD* storedOut)
{
    FILE* f = std::fopen(plat::FindPath(path).c_str(), "rb");
    if (!f)
        return false;
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    std::fclose(f);
    if (data.empty()) {
        *crcOut = 0;
        *storedOut = 1; // an empty page never passes
        return true;
    }
    // Text mode: CR LF reads as LF.
    std::string text;
    text.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            continue;
        text += data[i];
    }
    // Lines of at most 1,023 characters, as the page was stamped.
    uLong crc = crc32(0L, Z_NULL, 0);
    DWORD stored = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        if (end - pos > 1023)
            end = pos + 1023;
        std::string line = text.substr(pos, end - pos);
        pos = end;
        if (line.find("<!--OVMARK--") != std::string::npos) {
            const char* num = line.size() > 12 ? line.c_str() + 12 : "";
            stored = DWORD(std::strtoll(num, nullptr, 10));
            continue;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(line.data()), uInt(line.size()));
    }
    *crcOut = DWORD(crc);
    *storedOut = stored;
    return true;
}

BOOL CWebWnd::CheckPage(const std::string& path)
{
    DWORD crc = 0, stored = 0;
    if (!ComputePageCrc(path, &crc, &stored))
        return TRUE; // a file that cannot be opened is not refused here
    return crc == stored;
}

bool CWebWnd::PageIsTrusted() const
{
    if (!m_pView)
        return false;
    QUrl url = m_pView->page()->url();
    if (!url.isLocalFile())
        return false;
    std::string file = plat::FromQ(url.toLocalFile());
    for (const auto& folder : s_trustedFolders)
        if (!folder.empty() && plat::IsInsideFolder(file, folder))
            return true;
    return false;
}

void CWebWnd::OnNavigationRequest(const QUrl& url)
{
    QString address = QUrl::fromPercentEncoding(url.toEncoded());
    // Only the installation's own pages may send commands.
    if (!PageIsTrusted()) {
        ShellTrace("UNTRUSTED " + plat::FromQ(address));
        return;
    }
    std::string upper = Upper(plat::FromQ(address).substr(0, 259));
    if (m_bLoading)
        m_bLinkSinceAsk = true;
    // Handled once the browser is done with this refused navigation (it
    // reports it as stopped), so that a page the link loads is not caught
    // up in it; and after the browser's call has returned in any case.
    QByteArray navigation = url.toEncoded();
    m_pendingLinks.push_back({navigation, upper, plat::FromQ(address).substr(0, 259)});
    QPointer<CWebWnd> self(this);
    QTimer::singleShot(500, this, [self, navigation] {
        if (self)
            self->RunPendingLink(navigation);
    });
}

void CWebWnd::RunPendingLink(const QByteArray& navigation, bool busy)
{
    // Each link runs for its own navigation only: the fallback of one link
    // must never run a later link whose navigation is still under way.
    auto it = std::find_if(m_pendingLinks.begin(), m_pendingLinks.end(),
                           [&](const PendingLink& p) { return p.navigation == navigation; });
    if (it == m_pendingLinks.end())
        return;
    std::string link = it->address;
    std::string written = it->written;
    m_pendingLinks.erase(it);
    plat::Guarded([&] {
        m_strLinkWritten = written;
        HandleLink(link, busy);
        m_strLinkWritten.clear();
    });
}

void CWebWnd::HandleEventAddress(const std::string& upper)
{
    HandleLink(upper, false);
}

void CWebWnd::HandleLink(const std::string& upper, bool busy)
{
    if (upper.rfind("EVENT:", 0) != 0)
        return;
    if (m_bLoading || busy) {
        plat::Beep();
        ShellTrace("BEEP busy");
        return;
    }
    std::string link = upper.substr(6);
    ShellTrace("LINK " + std::to_string(GetDlgCtrlID()) + " " + link);
    CWebWnd* target = m_pSink ? m_pSink : this;
    if (!target->OnLink(this, link.c_str()))
        ShellTrace("UNHANDLED " + link);
}

void CWebWnd::OnLoadFinished(bool ok)
{
    m_bLoading = false;
    m_check.stop();
    m_bLoadedOnce = m_bLoadedOnce || ok;
    m_bBackAllowed = m_pView && m_pView->history()->canGoBack();
    QUrl url = m_pView ? m_pView->page()->url() : QUrl();
    std::string address = plat::FromQ(url.toString(QUrl::PreferLocalFile));
    if (url.isLocalFile())
        address = "FILE://" + address;
    std::string upper = Upper(address.substr(0, 259));
    size_t cut = upper.find_last_of("\\/:");
    m_strPageFolder = (cut != std::string::npos && cut > 0) ? upper.substr(0, cut + 1) : std::string();
    if (url.isLocalFile()) {
        std::string real = plat::FromQ(url.toLocalFile());
        m_strRealFolder = real.substr(0, real.find_last_of('/') + 1);
    } else {
        m_strRealFolder.clear();
    }
    m_strPageAddress = address;
    ShellTrace("LOADED " + std::to_string(GetDlgCtrlID()) + " " + upper + (ok ? "" : " (failed)"));
    CWebWnd* target = m_pSink ? m_pSink : this;
    target->PostMessage(m_notifyMsg, 1, GetDlgCtrlID());
    target->m_loadedAddresses.push_back(address);
    target->PostMessage(m_notifyMsg, 2, 0);
}

LRESULT CWebWnd::OnWebNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 1) {
        OnPageLoaded(int(lParam));
    } else if (wParam == 2) {
        // Messages come in the order they were posted: the oldest address.
        std::string address;
        if (!m_loadedAddresses.empty()) {
            address = std::move(m_loadedAddresses.front());
            m_loadedAddresses.pop_front();
        }
        OnDocumentComplete(address);
    }
    return 0;
}

LRESULT CWebWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == m_notifyMsg)
        return OnWebNotify(wParam, lParam);
    if (msg == WM_COMMAND && m_pSink) {
        m_pSink->PostMessage(WM_COMMAND, wParam, lParam);
        return 0;
    }
    if (msg == WM_CHAR)
        return 0;
    return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CWebWnd::GoBack()
{
    if (s_webEnabled && m_pView && m_pView->history()->canGoBack()) {
        m_pView->back();
        return TRUE;
    }
    return FALSE;
}

void CWebWnd::OnPageLoaded(int) {}

void CWebWnd::OnDocumentComplete(const std::string&) {}

BOOL CWebWnd::OnLink(CWebWnd* source, const char* link)
{
    if (!link)
        return FALSE;
    std::string text = link;
    CWnd* target = m_pSink ? static_cast<CWnd*>(m_pSink) : this;
    size_t p;
    if ((p = text.find("CMD.")) != std::string::npos) {
        int id = StrToInt(text.substr(p + 4));
        ShellTrace("CMD " + std::to_string(id));
        target->PostMessage(WM_COMMAND, WPARAM(id), 0);
        return TRUE;
    }
    if ((p = text.find("KEY.")) != std::string::npos) {
        target->PostMessage(WM_CHAR, 0, LPARAM(StrToInt(text.substr(p + 4))));
        return TRUE;
    }
    if ((p = text.find("RUN.")) != std::string::npos) {
        std::string run = TheApp() ? TheApp()->Settings().Get(settings::key::ProgramsRun) : std::string();
        // The program would read a text starting with "-" as an option of
        // its own, which no page may give it.
        if (text.compare(p + 4, 1, "-") == 0) {
            ShellTrace("RUNREFUSED " + text.substr(p + 4));
            return TRUE;
        }
        if (!IsBlank(run)) {
            // The link's text is one argument; no shell sees it.
            std::vector<std::string> words = plat::SplitCommandLine(run);
            if (!words.empty()) {
                std::string program = plat::MapWindowsPath(words.front());
                std::vector<std::string> args(words.begin() + 1, words.end());
                args.push_back(text.substr(p + 4));
                auto proc = std::make_unique<plat::Process>();
                ShellTrace("RUN " + program + " " + args.back());
                if (proc->Start(program, args))
                    g_started.push_back(std::move(proc));
                else
                    ShellTrace("RUNFAILED " + program);
            }
        }
        return TRUE;
    }
    if ((p = text.find("NAV.")) != std::string::npos) {
        if (source != this)
            return source ? source->OnLink(source, link) : FALSE;
        std::string rest = text.substr(p + 4, 259);
        std::vector<std::string> fields;
        SplitFields(rest, fields, 16, '.', false);
        if (!fields.empty() && !IsBlank(fields[0])) {
            std::string folder = m_strRealFolder.empty() ? m_strPageFolder : m_strRealFolder;
            // The page name stays a plain name inside the page's own folder.
            // Movie variables are not needed (Flash pages show as HTML), so
            // the load is not waited for.
            if (plat::IsPlainFileName(fields[0]))
                LoadPage(folder + fields[0] + ".HTM", TRUE, FALSE);
            else
                plat::Beep();
        }
        return TRUE;
    }
    return FALSE;
}

QVariant CWebWnd::RunScript(const QString& script, int timeoutMs)
{
    if (!s_webEnabled || !m_pView || m_nPageType != 1)
        return {};
    struct State {
        bool done = false;
        QVariant result;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    m_pView->page()->runJavaScript(script, [weak](const QVariant& v) {
        if (auto s = weak.lock()) {
            s->done = true;
            s->result = v;
            s->loop.quit();
        }
    });
    if (!state->done) {
        QTimer::singleShot(timeoutMs, &state->loop, &QEventLoop::quit);
        state->loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return state->result;
}

BOOL CWebWnd::PostScript(const QString& script)
{
    if (!s_webEnabled || !m_pView || m_nPageType != 1)
        return FALSE;
    m_pView->page()->runJavaScript(script);
    return TRUE;
}

BOOL CWebWnd::GetElement(const std::string& id)
{
    return RunScript(WithElement(id, "return true;")).toBool();
}

BOOL CWebWnd::SetElementHtml(const std::string& id, const std::string& html)
{
    return PostScript(WithElement(id, "e.innerHTML=" + JsString(html) + ";return true;"));
}

BOOL CWebWnd::ShowElement(const std::string& id, BOOL show)
{
    return PostScript(
        WithElement(id, QString("e.style.visibility='%1';return true;").arg(show ? "visible" : "hidden")));
}

BOOL CWebWnd::IsElementVisible(const std::string& id)
{
    return RunScript(WithElement(id, "return String(e.style.visibility).toLowerCase()=='visible';")).toBool();
}

BOOL CWebWnd::DisplayElement(const std::string& id, BOOL on)
{
    return PostScript(WithElement(id, QString("e.style.display='%1';return true;").arg(on ? "inline" : "none")));
}

BOOL CWebWnd::IsElementDisplayed(const std::string& id)
{
    return RunScript(WithElement(id, "return String(e.style.display).toLowerCase()!='none';")).toBool();
}

BOOL CWebWnd::SetElementState(const std::string& id, BOOL visible, BOOL displayed)
{
    return PostScript(WithElement(id, QString("e.style.visibility='%1';e.style.display='%2';return true;")
                                          .arg(visible ? "visible" : "hidden", displayed ? "inline" : "none")));
}

BOOL CWebWnd::SetElementValue(const std::string& id, BOOL enabled)
{
    // A link is disabled by moving its target to DISABLED_HREF and back.
    const char* enable = "var h=e.getAttribute('HREF');if(h)return true;"
                         "var d=e.getAttribute('DISABLED_HREF');if(!d)return false;"
                         "e.setAttribute('HREF',d);e.removeAttribute('DISABLED_HREF');return true;";
    const char* disable = "var h=e.getAttribute('HREF');if(!h)return true;"
                          "e.setAttribute('DISABLED_HREF',h);e.removeAttribute('HREF');return true;";
    return PostScript(WithElement(id, enabled ? enable : disable));
}

BOOL CWebWnd::IsElementEnabled(const std::string& id)
{
    return RunScript(WithElement(id, "var h=e.getAttribute('HREF');return !!h;")).toBool();
}

BOOL CWebWnd::CallScript(const std::string& id, const std::string& name, const QVariant& value, BOOL flag)
{
    if (!s_webEnabled)
        return FALSE;
    QString body = "if(typeof e.ov_setParameter!=='function')return false;"
                   "return !!e.ov_setParameter(" +
                   JsString(name) + "," + JsString(plat::FromQ(value.toString())) + "," + (flag ? "true" : "false") +
                   ");";
    return RunScript(WithElement(id, body)).toBool();
}
