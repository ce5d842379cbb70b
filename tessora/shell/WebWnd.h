// CWebWnd: the HTML host under the main window, its panes and every page.
// It loads pages (with the check line of the installation's pages), turns
// "EVENT:" links into commands, keys, programs and page changes, reports
// completed loads to its event sink, and sets elements of the document.
#pragma once

#include "platform/qt/wnd.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <deque>
#include <string>
#include <vector>

class QWebEngineView;
class QWebEnginePage;
class QWebEngineProfile;

class CWebWnd : public CWnd {
public:
    explicit CWebWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CWebWnd() override;

    // Program-wide switches, read at start-up.
    static bool s_webEnabled;   // TESSORA.CFG [Layout] WebEnabled
    static bool s_flashEnabled; // [Layout] FlashEnabled (Flash movies fall back to HTML)
    static bool s_showWebMenus; // TESSORA.INI [Options] ShowWebMenus
    static bool s_noWebExt;     // "/NOWEBEXT": plain host, no external object
    static int s_loadWaitMs;    // how long LoadPageAndWait waits before it fails
    // Folders whose pages may send "EVENT:" links (the installation's own).
    static std::vector<std::string> s_trustedFolders;

    // Registers the "event" scheme and locks the web engine down; must run
    // before the application object.
    static void RegisterSchemes();

    CWebWnd* SetEventSink(CWebWnd* sink);
    CWebWnd* GetEventSink() const { return m_pSink; }

    BOOL LoadPage(const std::string& address, BOOL isFile, BOOL check, BOOL setMovie = FALSE);
    BOOL LoadPageAndWait(const std::string& address, BOOL isFile, BOOL check);
    static BOOL CheckPage(const std::string& path);
    // CRC-32 of the page text without its check line (what the line must hold).
    static bool ComputePageCrc(const std::string& path, DWORD* crc, DWORD* stored);

    bool IsLoading() const { return m_bLoading; }
    // Whether a page of this window ever loaded, and whether its renderer
    // ever stopped other than normally (a crash, a kill): the start-up's
    // check of the web engine.
    bool HasLoadedAPage() const { return m_bLoadedOnce; }
    bool RendererLost() const { return m_bRendererLost; }
    int GetPageType() const { return m_nPageType; }
    const std::string& GetPageFolder() const { return m_strPageFolder; }
    // Address of the last completed page (as the browser gives it).
    const std::string& GetPageAddress() const { return m_strPageAddress; }

    // Element operations by id or name. The setters are queued to the
    // document (FALSE when HTML is off or no document is shown); the
    // questions wait for the document's answer (FALSE when the element is
    // missing). Scripts run in the order they were given.
    BOOL SetElementHtml(const std::string& id, const std::string& html);
    BOOL ShowElement(const std::string& id, BOOL show);
    BOOL IsElementVisible(const std::string& id);
    BOOL DisplayElement(const std::string& id, BOOL on);
    BOOL IsElementDisplayed(const std::string& id);
    BOOL SetElementState(const std::string& id, BOOL visible, BOOL displayed);
    BOOL SetElementValue(const std::string& id, BOOL enabled);
    BOOL IsElementEnabled(const std::string& id);
    BOOL GetElement(const std::string& id);
    BOOL SetElementHtml(int id, const std::string& html) { return SetElementHtml(std::to_string(id), html); }
    BOOL ShowElement(int id, BOOL show) { return ShowElement(std::to_string(id), show); }
    BOOL IsElementVisible(int id) { return IsElementVisible(std::to_string(id)); }
    BOOL DisplayElement(int id, BOOL on) { return DisplayElement(std::to_string(id), on); }
    BOOL IsElementDisplayed(int id) { return IsElementDisplayed(std::to_string(id)); }
    BOOL SetElementState(int id, BOOL visible, BOOL displayed)
    {
        return SetElementState(std::to_string(id), visible, displayed);
    }
    BOOL SetElementValue(int id, BOOL enabled) { return SetElementValue(std::to_string(id), enabled); }
    BOOL IsElementEnabled(int id) { return IsElementEnabled(std::to_string(id)); }
    BOOL GetElement(int id) { return GetElement(std::to_string(id)); }

    // Calls the element's script method ov_setParameter(name, value, flag).
    BOOL CallScript(const std::string& id, const std::string& name, const QVariant& value, BOOL flag);

    // Runs a script in the document and waits for its answer (at most
    // `timeoutMs`); an invalid variant when there is no document or no answer.
    QVariant RunScript(const QString& script, int timeoutMs = 5000);
    // Queues a script to the document without waiting; FALSE without one.
    BOOL PostScript(const QString& script);

    // The link handling of an "EVENT:" address (tests call it directly).
    void HandleEventAddress(const std::string& upperAddress);
    // While a page's link is handled: the address as the page wrote it
    // (links reach OnLink upper-cased); empty otherwise.
    const std::string& LinkAsWritten() const { return m_strLinkWritten; }

    virtual BOOL GoBack();
    // `source` is the window whose page held the link.
    virtual BOOL OnLink(CWebWnd* source, const char* link);
    virtual void OnPageLoaded(int ctrlId);
    virtual void OnDocumentComplete(const std::string& address);
    virtual LRESULT OnWebNotify(WPARAM wParam, LPARAM lParam);

    QWebEngineView* View() const { return m_pView; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class CWebPage;
    void CreateBrowser();
    static void RefuseDrops();
    // Marks the document shown as older than this request, then loads
    // m_requested.
    void AskForRequested();
    // A load's end as the browser reports it (not its start).
    void OnLoadEnd(bool succeeded, const QUrl& reported);
    // Asks the document shown whether it is the page last requested and
    // whole; ends our load when it is. `decide`: when it is not, and the
    // browser has been quiet long enough, ask for the page again. `ownEnd`:
    // the browser has just reported our page's own successful end.
    void CheckShown(bool decide, bool ownEnd);
    void OnLoadCheck();
    void OnLoadFinished(bool ok);
    void OnNavigationRequest(const QUrl& url);
    bool PageIsTrusted() const;
    // Runs the pending link of that navigation (the browser has reported it
    // stopped, or its fallback time has come); nothing when it already ran.
    // `busy`: it was clicked while a page loaded, and is refused.
    void RunPendingLink(const QByteArray& navigation, bool busy = false);
    void HandleLink(const std::string& upperAddress, bool busy);

    UINT m_notifyMsg;
    QWebEngineView* m_pView = nullptr;
    CWebWnd* m_pSink = nullptr;
    bool m_bLoading = false;
    bool m_bLoadedOnce = false;
    bool m_bRendererLost = false;
    bool m_bBackAllowed = false;
    int m_nPageType = 0;
    QUrl m_requested; // the page LoadPage asked for
    int m_nRetries = 0;         // pages asked for again in this load
    QTimer m_check;             // looks at the shown document while we load
    unsigned m_nLoadSerial = 0; // one more for each load asked of the view
    qint64 m_lastActivityMs = 0; // the browser's last load start or end, or our ask
    bool m_bLinkSinceAsk = false; // a link's navigation met our last ask
    // The browser's own end of the document we reported can still come:
    // it is not a new load.
    bool m_bOwnEndMayFollow = false;
    struct PendingLink {
        QByteArray navigation; // the refused address, as the browser gave it
        std::string address;   // "EVENT:..." in upper case
        std::string written;   // the same as the page wrote it
    };
    std::deque<PendingLink> m_pendingLinks; // links not handled yet
    // Addresses of loaded documents posted to this window (notify 2): kept
    // here rather than sent through LPARAM, so that none is lost when the
    // window goes before the message arrives.
    std::deque<std::string> m_loadedAddresses;
    std::string m_strLinkWritten;
    std::string m_strPageFolder;
    std::string m_strRealFolder; // the same folder as found on disk
    std::string m_strPageAddress;
};
