/*
 * Holds the registry that makes pages by name, and the life of a page from hidden widget to
 * removal. CreatePageByName finds the class record, calls its factory and sets the arguments;
 * CreateWnd then ties the page to its host and shows it. A modal page waits in RunModal until
 * EndModal stores a result and stops the loop; RunModal then closes the page through the host, or
 * leaves by a CNavException.
 */
#include "tessora/shell/ChildWnd.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/PageHost.h"

#include <QPainter>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <map>

namespace {
// This text is placed inside a single-quoted JavaScript string, so it must contain no single quote
// or line break.
const char* kScrollbarCss = "::-webkit-scrollbar{background:#404040}::-webkit-scrollbar-track{background:#404040}"
                            "::-webkit-scrollbar-corner{background:#404040}";

// The map is made on first use because registrations run from static constructors, whose order
// across source files is not fixed.
std::map<std::string, const CPageClass*>& Classes()
{
    static std::map<std::string, const CPageClass*> classes;
    return classes;
}
} // namespace

void RegisterPageClass(const CPageClass* cls)
{
    Classes()[cls->name] = cls;
}

void UnregisterPageClass(const CPageClass* cls)
{
    // A later registration under the same name replaces the earlier one, so the pointer is
    // compared to keep the replaced class from removing its successor.
    auto it = Classes().find(cls->name);
    if (it != Classes().end() && it->second == cls)
        Classes().erase(it);
}

const CPageClass* FindPageClass(const std::string& name)
{
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : it->second;
}

CChildWnd* CreatePageByName(const std::string& name, const PageArgs& args)
{
    const CPageClass* cls = FindPageClass(name);
    CChildWnd* page = cls ? cls->create() : nullptr;
    if (page)
        page->SetArgs(args);
    return page;
}

std::vector<std::string> RegisteredPageNames()
{
    std::vector<std::string> names;
    for (const auto& [name, cls] : Classes())
        names.push_back(name);
    return names;
}

CChildWnd::CChildWnd() : CWebWnd(nullptr)
{
    hide();
    // Scroll bars of a page are drawn on the dark grey brush: the native
    // ones of its controls and those of its HTML page.
    setStyleSheet("QScrollBar { background: #404040; }");
    if (QWebEngineView* view = View()) {
        QWebEngineScript css;
        css.setName("scrollbars");
        css.setInjectionPoint(QWebEngineScript::DocumentReady);
        css.setWorldId(QWebEngineScript::ApplicationWorld);
        css.setSourceCode(QString("(function(){var s=document.createElement('style');s.id='ov-scrollbars';"
                                  "s.textContent='%1';(document.head||document.documentElement).appendChild(s);})();")
                              .arg(kScrollbarCss));
        view->page()->scripts().insert(css);
    }
}

CChildWnd::~CChildWnd()
{
    // The destructor tells the host to forget this page. A host that goes first must call
    // DetachHost, or this pointer would dangle.
    if (m_pHost)
        m_pHost->ClearCurrentPage(this);
}

BOOL CChildWnd::CreateWnd(PageHost* host, int ctrlId)
{
    if (!host || !host->PageParent())
        return FALSE;
    m_pHost = host;
    int x = 120, y = 30;
    if (CTessoraApp* app = TheApp()) {
        x = app->m_Layout.childX;
        y = app->m_Layout.childY;
    }
    // In Qt, setParent hides the widget, which is why show() comes after it.
    setParent(host->PageParent());
    setWindowTitle("Olvaro Tessora");
    setGeometry(x, y, 640, 480);
    SetDlgCtrlID(ctrlId);
    m_bCreated = true;
    show();
    return TRUE;
}

BOOL CChildWnd::CreateHtmlPage(PageHost* host, int ctrlId, const QImage* background, const std::string& pageName,
                               BOOL check)
{
    SetBackBitmap(background);
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    if (CTessoraApp* app = TheApp())
        LoadPage(app->m_strBacksDir + app->m_strLanguage + pageName, TRUE, check);
    return TRUE;
}

void CChildWnd::SetBackBitmap(const QImage* bitmap)
{
    // Only the pointer is kept: the image must outlive its use by this page. A null image counts
    // as no background.
    m_pBackground = (bitmap && !bitmap->isNull()) ? bitmap : nullptr;
}

void CChildWnd::paintEvent(QPaintEvent* e)
{
    if (m_pBackground) {
        QPainter p(this);
        p.drawImage(0, 0, *m_pBackground);
        return;
    }
    CWebWnd::paintEvent(e);
}

LRESULT CChildWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CWebWnd::WindowProc(msg, wParam, lParam);
}

int CChildWnd::RunModal()
{
    m_bModal = TRUE;
    // A page without a window, or one already in its loop, gets -1 at once, but it has been marked
    // modal by then.
    if (!m_bCreated || m_bInModalLoop)
        return -1;
    m_bInModalLoop = TRUE;
    m_bKeepRunning = TRUE;
    bool running = true;
    try {
        running = plat::RunMessageLoop([this] { return !m_bKeepRunning; });
    } catch (...) {
        m_bInModalLoop = FALSE;
        m_bKeepRunning = FALSE;
        throw;
    }
    m_bInModalLoop = FALSE;
    m_bKeepRunning = FALSE;
    // A quit is tested first, so it wins over any stored result. Both exceptions leave before
    // CloseChild is called.
    if (!running)
        throw CNavException(-3); // the quit stays asked
    if (m_nModalResult == -2)
        throw CNavException(-2);
    if (m_pHost)
        m_pHost->CloseChild(TRUE, TRUE);
    // The result is still readable after the close because DestroyWindow does not delete a modal
    // page.
    return m_nModalResult;
}

void CChildWnd::EndModal(int result)
{
    m_nModalResult = result;
    if (m_bInModalLoop) {
        m_bKeepRunning = FALSE;
        // The empty message wakes a loop that is waiting for events, so that it tests its end
        // condition again.
        PostMessage(WM_NULL);
    }
}

void CChildWnd::DestroyWindow()
{
    if (!m_bCreated)
        return;
    m_bCreated = false;
    hide();
    // A modal page is left for its creator to delete, as RunModal is still using it.
    if (!m_bModal)
        deleteLater();
}
