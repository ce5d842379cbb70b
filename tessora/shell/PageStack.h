// CPageStack: the main window's navigation stack of operator pages. Pages
// under the current one are kept hidden, or only their class and arguments
// are kept and the page is made again when the operator comes back to it.
#pragma once

#include "tessora/shell/PageArgs.h"

#include "platform/wintypes.h"

#include <list>

class CChildWnd;
class CMainW;
struct CPageClass;

class CPageStack {
public:
    explicit CPageStack(CMainW& main) : m_main(main) {}
    ~CPageStack();
    CPageStack(const CPageStack&) = delete;
    CPageStack& operator=(const CPageStack&) = delete;

    // Opens the page over the current one, which is kept hidden, or closed
    // with `closeCurrent`. A refused page is deleted (unless modal).
    BOOL Open(CChildWnd* page, BOOL closeCurrent);
    // Back to the page below; see PageHost::CloseChild.
    BOOL Close(BOOL force, BOOL keepModal);
    // Home: every page closed, the main page shown.
    void CloseAll();
    // Opens the page modal and runs it; its result, -1 when it did not open.
    int RunModal(CChildWnd* page);
    // Offers the message to the kept pages, top first, until one takes it.
    void Notify(WPARAM wParam, LPARAM lParam);
    // Deletes the pages (the main window is going).
    void DeleteAll();

    CChildWnd* Current() const { return m_pCurrent; }
    void ClearCurrent(const CChildWnd* page)
    {
        if (m_pCurrent == page)
            m_pCurrent = nullptr;
    }
    int Size() const { return int(m_stack.size()); }

private:
    struct Entry {
        const CPageClass* cls = nullptr;
        PageArgs args;
        CChildWnd* kept = nullptr;
    };
    void RestoreTop(Entry& top);
    CChildWnd* Recreate(const Entry& entry);

    CMainW& m_main;
    CChildWnd* m_pCurrent = nullptr;
    std::list<Entry> m_stack;
};
