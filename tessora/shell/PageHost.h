// PageHost: what a page may ask of the window that holds it. CMainW
// implements it; pages know nothing else of the main window.
#pragma once

#include "tessora/shell/PageArgs.h"

#include "platform/wintypes.h"

#include <vector>

class CChildWnd;
class QWidget;

class PageHost {
public:
    virtual ~PageHost() = default;

    // The widget a page is a child of.
    virtual QWidget* PageParent() = 0;
    // Goes back from the current page; `force` skips its consent, and a
    // modal page's run is ended unless `keepModal`.
    virtual BOOL CloseChild(BOOL force, BOOL keepModal) = 0;
    // The page is going: when it is the current page, there is none.
    virtual void ClearCurrentPage(const CChildWnd* page) = 0;
    // The toolbar's page commands, all at once.
    virtual void SetMenuState(BOOL visible, BOOL displayed) = 0;
    virtual std::vector<BYTE> SaveMenuState() = 0;
    virtual void RestoreMenuState(std::vector<BYTE>& state) = 0;
    virtual void SetTitle(const char* text) = 0;
    // Opens a page by its class name over the current one; the refusal
    // beep when no such page is part of the program.
    virtual BOOL OpenNamedPage(const char* className, const PageArgs& args = {}) = 0;
    // One toolbar command of the page: enabled (shown) or not.
    virtual void SetCommandState(int /*id*/, BOOL /*enabled*/) {}
    // One toolbar command's link: answers to a click or is greyed (it stays
    // shown).
    virtual void SetCommandValue(int /*id*/, BOOL /*enabled*/) {}
    // Shows or hides the Home and Back commands (2010, 2011).
    virtual void ShowNavElements(BOOL /*show*/) {}
    // The page on top of the stack; null when none.
    virtual CChildWnd* CurrentPage() { return nullptr; }
    // Opens the page over the current one and runs it modally (the caller
    // keeps it); its result, -1 when it did not open.
    virtual int RunChildModal(CChildWnd* /*page*/) { return -1; }
    // Opens the page over the current one; the stack owns it. FALSE when it
    // did not open (the caller deletes it then).
    virtual BOOL OpenChild(CChildWnd* /*page*/, BOOL /*closeCurrent*/) { return FALSE; }
    // Posts a page notification (WM_USER+3) that the pages on the stack are
    // offered, topmost first.
    virtual void PostNotify(WPARAM /*code*/, LPARAM /*value*/) {}
};
