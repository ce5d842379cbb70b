/*
 * Moves the operator between pages, with one list entry per open level and the last entry standing
 * for the current page. The live current page is in m_pCurrent and its entry's kept pointer is
 * null; a lower entry holds either its hidden page or just the class and arguments to make it
 * again. Open pushes an entry only once the new page has been created, so a failure can bring the
 * old page back. Close pops the last entry and restores the one below. Modal pages belong to their
 * caller, so the deletes here pass them over.
 */
#include "tessora/shell/PageStack.h"

#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellTrace.h"

#include "platform/prompt.h"

CPageStack::~CPageStack()
{
    DeleteAll();
}

// The loop passes over m_pCurrent, which is deleted afterwards, so a page reachable both ways is
// deleted once.
void CPageStack::DeleteAll()
{
    // Pages first: they refer to the main window while they go.
    for (auto& e : m_stack)
        if (e.kept && e.kept != m_pCurrent && !e.kept->IsModal())
            delete e.kept;
    m_stack.clear();
    if (m_pCurrent && !m_pCurrent->IsModal())
        delete m_pCurrent;
    m_pCurrent = nullptr;
}

CChildWnd* CPageStack::Recreate(const Entry& entry)
{
    CChildWnd* page = entry.cls ? entry.cls->create() : nullptr;
    if (!page)
        return nullptr;
    // The arguments go in before Create, because that is where a page reads them.
    page->SetArgs(entry.args);
    if (!page->Create(&m_main, -1, &m_main.BackBitmap())) {
        delete page;
        page = nullptr;
    }
    return page;
}

// The pointer moves from the entry to m_pCurrent, so one page is never held in both. A kept page
// gets OnActivate(FALSE), where Open passes TRUE for a new one. m_pCurrent ends up null when the
// page cannot be made again.
void CPageStack::RestoreTop(Entry& top)
{
    if (top.kept) {
        CChildWnd* page = top.kept;
        top.kept = nullptr;
        m_pCurrent = page;
        page->OnActivate(FALSE);
        page->show();
    } else {
        // A page made again is only created: it starts fresh, as when it was
        // first made, and sets itself up in its Create.
        m_pCurrent = Recreate(top);
    }
}

BOOL CPageStack::Open(CChildWnd* page, BOOL closeCurrent)
{
    // CanOpen is asked before anything changes, so a refusal leaves the current page as it was.
    if (!page || !page->CanOpen()) {
        plat::Beep();
        ShellTrace("BEEP refused page");
        if (page && !page->IsModal())
            delete page;
        return FALSE;
    }
    Entry entry;
    entry.cls = page->GetPageClass();
    entry.args = page->Args();
    Entry* top = m_stack.empty() ? nullptr : &m_stack.back();
    CChildWnd* old = m_pCurrent;
    // The old page is told now, but its widget is hidden or destroyed only after the new page's
    // Create has succeeded.
    if (old) {
        if (!closeCurrent && top) {
            old->OnHide();
            top->kept = old;
        } else if (closeCurrent) {
            old->OnClose(FALSE);
        }
    }
    ShellTrace(std::string("OPEN ") + (entry.cls ? entry.cls->name : "?"));
    if (!page->Create(&m_main, -1, &m_main.BackBitmap())) {
        if (!page->IsModal())
            page->deleteLater();
        if (m_stack.empty()) {
            m_main.ShowHome();
            m_pCurrent = nullptr;
        } else if (top) {
            // A kept page is simply shown again. A closed one is made anew from its entry, and its
            // old widget is then destroyed.
            if (top->kept || !old) {
                RestoreTop(*top);
            } else {
                // The current page was closed above: bring it back.
                RestoreTop(*top);
                if (old && old != m_pCurrent)
                    old->DestroyWindow();
            }
        }
        return FALSE;
    }
    page->raise();
    if (old) {
        if (!closeCurrent && top)
            old->hide();
        else if (closeCurrent)
            old->DestroyWindow();
    }
    // With closeCurrent the old page's entry stays below: opening B over A gives two entries, and
    // going back makes A again from its class and arguments.
    m_stack.push_back(entry);
    m_pCurrent = page;
    page->OnActivate(TRUE);
    m_main.ShowPagePanes();
    return TRUE;
}

BOOL CPageStack::Close(BOOL force, BOOL keepModal)
{
    CChildWnd* old = m_pCurrent;
    if (old) {
        if (!force) {
            // A page can refuse to close, or use up the step itself by returning true from GoBack;
            // either way the stack stays as it is.
            if (!old->CanClose(TRUE) || old->GoBack())
                return FALSE;
        }
        // The page's RunModal is still on the call stack, so only its loop is ended here; the
        // entry is not popped and the page is not destroyed.
        if (!keepModal && old->IsModal() && old->IsInModalLoop()) {
            old->EndModal(-1);
            return TRUE;
        }
        old->OnClose(TRUE);
    }
    if (!m_stack.empty())
        m_stack.pop_back();
    m_pCurrent = nullptr;
    if (m_stack.empty())
        m_main.ShowHome();
    else
        RestoreTop(m_stack.back());
    // Destroyed last, when the page below or the main page is already back.
    if (old)
        old->DestroyWindow();
    ShellTrace(std::string("BACK ") + (m_pCurrent ? m_pCurrent->GetPageClass()->name : "main"));
    return TRUE;
}

void CPageStack::CloseAll()
{
    if (m_pCurrent) {
        if (!m_pCurrent->CanClose(FALSE))
            return;
        // Home ends a modal run with -2, where Close uses -1, and leaves the other entries alone
        // in this call.
        if (m_pCurrent->IsModal() && m_pCurrent->IsInModalLoop()) {
            m_pCurrent->EndModal(-2);
            m_pCurrent->DestroyWindow();
            return;
        }
    }
    m_main.ShowMainPanes();
    while (!m_stack.empty()) {
        // Copied and popped before the page's handlers run, so they do not find the entry on the
        // stack.
        Entry e = m_stack.back();
        m_stack.pop_back();
        if (e.kept) {
            e.kept->OnClose(TRUE);
            if (e.kept == m_pCurrent)
                m_pCurrent = nullptr;
            e.kept->DestroyWindow();
        }
    }
    // The current page is closed here and not in the loop, because its own entry has no kept
    // pointer.
    if (CChildWnd* cur = m_pCurrent) {
        m_pCurrent = nullptr;
        cur->OnClose(TRUE);
        cur->DestroyWindow();
    }
    m_main.ShowNavElements(FALSE);
    m_main.SetMenuState(FALSE, FALSE);
    m_main.SetTitle("");
    m_main.SetSectionName({});
    ShellTrace("HOME");
}

int CPageStack::RunModal(CChildWnd* page)
{
    std::vector<BYTE> state = m_main.SaveMenuState();
    // Must come before Open, which looks at IsModal to decide whether it may delete a page that
    // fails to open.
    page->SetModal();
    if (!Open(page, FALSE) || !m_pCurrent)
        return -1;
    try {
        int result = page->RunModal();
        m_main.RestoreMenuState(state);
        return result;
    } catch (const CNavException& e) {
        // Code -3 leaves the toolbar as it stands. The exception travels on in both cases, so
        // outer modal runs are unwound as well.
        if (e.m_nCode != -3)
            m_main.RestoreMenuState(state);
        throw;
    }
}

// The current page is not offered the message, since its entry's kept pointer is null.
void CPageStack::Notify(WPARAM wParam, LPARAM lParam)
{
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        if (it->kept && it->kept->OnNotify(wParam, lParam))
            return;
}
