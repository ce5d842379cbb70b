// CChildWnd: the base of every operator page, with the contract between a
// page and the navigation stack, and its modal run. A page reaches the
// window that holds it only through its PageHost.
// Pages are opened by class name, and created again by it when the operator
// goes back to a page that was destroyed: each page class registers a
// factory under its name (TESSORA_DECLARE_PAGE / TESSORA_IMPLEMENT_PAGE).
// The registration runs from a static constructor, so a folder's pages are
// built as a library linked whole (see tessora_program in
// tessora/shell/CMakeLists.txt).
#pragma once

#include "tessora/shell/PageArgs.h"
#include "tessora/shell/WebWnd.h"

#include <QImage>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class CChildWnd;
class PageHost;

// Leaves a modal page: -2 home or an abandoned sequence, -3 quit.
class CNavException : public std::runtime_error {
public:
    explicit CNavException(int code) : std::runtime_error("navigation"), m_nCode(code) {}
    int m_nCode;
};

// The run-time class record of a page: its name and how to make one.
struct CPageClass {
    const char* name;
    CChildWnd* (*create)();
};

// Registry of page classes by name.
void RegisterPageClass(const CPageClass* cls);
// Removes the record when it is the one registered under its name.
void UnregisterPageClass(const CPageClass* cls);
const CPageClass* FindPageClass(const std::string& name);
// A new page of the named class, with its arguments; null when no such page
// is built.
CChildWnd* CreatePageByName(const std::string& name, const PageArgs& args = {});
// The names of every registered page class, sorted.
std::vector<std::string> RegisteredPageNames();

#define TESSORA_DECLARE_PAGE(cls)                                                                                      \
public:                                                                                                                \
    static const CPageClass s_class;                                                                                   \
    const CPageClass* GetPageClass() const override                                                                    \
    {                                                                                                                  \
        return &s_class;                                                                                               \
    }

#define TESSORA_IMPLEMENT_PAGE(cls)                                                                                    \
    const CPageClass cls::s_class = {#cls, []() -> CChildWnd* { return new cls; }};                                    \
    static const bool cls##_registered = (RegisterPageClass(&cls::s_class), true);

class CChildWnd : public CWebWnd {
public:
    CChildWnd();
    ~CChildWnd() override;

    virtual const CPageClass* GetPageClass() const = 0;

    virtual BOOL CanOpen() { return TRUE; }
    virtual BOOL Create(PageHost* host, int ctrlId, const QImage* background) = 0;
    virtual BOOL CreateWnd(PageHost* host, int ctrlId);
    // Create of a page that shows one HTML page of the installation's
    // language folder: background, window, page.
    BOOL CreateHtmlPage(PageHost* host, int ctrlId, const QImage* background, const std::string& pageName,
                        BOOL check = TRUE);

    // What the page was opened with (see PageArgs).
    const PageArgs& Args() const { return m_args; }
    void SetArgs(const PageArgs& args) { m_args = args; }
    virtual BOOL CanClose(BOOL /*closing*/) { return TRUE; }
    virtual void OnClose(BOOL /*closing*/) {}
    virtual void OnActivate(BOOL /*isNew*/) {}
    virtual void OnHide() {}
    virtual BOOL OnNotify(WPARAM, LPARAM) { return FALSE; }

    void SetBackBitmap(const QImage* bitmap);
    BOOL IsModal() const { return m_bModal; }
    void SetModal() { m_bModal = TRUE; }
    int RunModal();
    void EndModal(int result);
    int GetModalResult() const { return m_nModalResult; }
    bool IsInModalLoop() const { return m_bInModalLoop; }

    // The window is gone from the screen; a page that is not modal is then
    // deleted (later, once its messages are done).
    void DestroyWindow();
    bool IsWindowCreated() const { return m_bCreated; }
    // The host is going: the page must not reach it any more.
    void DetachHost() { m_pHost = nullptr; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

    PageHost* m_pHost = nullptr;

private:
    const QImage* m_pBackground = nullptr;
    BOOL m_bModal = FALSE;
    BOOL m_bInModalLoop = FALSE;
    BOOL m_bKeepRunning = FALSE;
    int m_nModalResult = 0;
    bool m_bCreated = false;
    PageArgs m_args;
};
