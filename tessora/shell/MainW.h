// CMainW: the one top-level window. It shows the main page and owns the menu
// pane, the toolbar pane and the page area; operator pages live on its
// navigation stack (CPageStack) and reach it as their PageHost. It runs the
// delayed start-up and the machine timers.
#pragma once

#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/PageStack.h"

#include <QImage>

#include <string>
#include <vector>

constexpr UINT WM_USER_NOTIFY = WM_USER + 3;
constexpr UINT WM_USER_STARTUP = WM_USER + 7;
constexpr UINT WM_USER_MACHINE = WM_USER + 9;

class CMainW : public CWebWnd, public PageHost {
public:
    CMainW();
    ~CMainW() override;

    BOOL Create();
    // The frame for a screen of that size and [Options] WndStyle and
    // WndExStyle: both count only on screens larger than 800 x 600; a frame
    // without its caption gets the caption bar.
    static Qt::WindowFlags FrameFlags(int screenW, int screenH, int wndStyle, int wndExStyle = 512);
    // The page area and the two panes, empty (Create loads them).
    void CreatePanes();

    // Page stack (see CPageStack).
    BOOL OpenChild(CChildWnd* page, BOOL closeCurrent) override { return m_pages.Open(page, closeCurrent); }
    BOOL CloseChild(BOOL force, BOOL keepModal) override { return m_pages.Close(force, keepModal); }
    void CloseAllChildren() { m_pages.CloseAll(); }
    int RunChildModal(CChildWnd* page) override { return m_pages.RunModal(page); }
    void PostNotify(WPARAM code, LPARAM value) override { PostMessage(WM_USER_NOTIFY, code, value); }
    void NotifyChildren(WPARAM wParam, LPARAM lParam) { m_pages.Notify(wParam, lParam); }
    CChildWnd* GetCurrentPage() const { return m_pages.Current(); }
    void ClearCurrentPage(const CChildWnd* page) override { m_pages.ClearCurrent(page); }
    int GetStackSize() const { return m_pages.Size(); }
    QWidget* PageParent() override { return this; }

    int GetPreselectedProduct() const { return m_nColorGroup; }
    std::string GetPreselectedGroup() const { return m_strGroupName; }
    std::string GetGroupSuffix() const;
    // The colour group and group name, as the pages that work in a group
    // are opened with them ("group", "groupName").
    PageArgs GroupArgs() const;
    const std::string& GetSectionName() const { return m_strSection; }
    void SetSectionName(const std::string& s) { m_strSection = s; }

    void SetTitle(const char* text) override;
    void SetMenuState(BOOL visible, BOOL displayed) override;
    std::vector<BYTE> SaveMenuState() override;
    void RestoreMenuState(std::vector<BYTE>& state) override;
    void ShowMainPanes();
    // No page open: the main panes, no navigation elements, no title.
    void ShowHome();
    // Enables the main page's measuring entry when the configured instrument exists.
    void UpdateInstrumentEntry();
    // A page open: the menu and toolbar panes over it.
    void ShowPagePanes();
    // Elements 2010 and 2011 (home and back) of the menu pane.
    void ShowNavElements(BOOL show) override;

    CWebWnd& MenuPane() { return *m_pMenu; }
    CWebWnd& ToolbarPane() { return *m_pToolbar; }
    CWebWnd& PageArea() { return *m_pPageArea; }
    const QImage& BackBitmap() const { return m_bmpBack; }
    bool IsStarted() const { return m_bStarted; }
    // While held, the delayed start-up waits even when every pane has
    // loaded; letting go posts it if it was due (the start-up holds it
    // while it checks the web engine on the panes).
    void HoldStartup(bool hold);

    // Close request: closes every page, stops the timers, closes the
    // machines and ends the program.
    void DestroyMainWindow();

    BOOL OnLink(CWebWnd* source, const char* link) override;
    void OnPageLoaded(int ctrlId) override;

    // Opens a page by its class name; the refusal beep when that page is
    // not part of this program yet.
    BOOL OpenNamedPage(const char* className, const PageArgs& args = {}) override;
    void SetCommandState(int id, BOOL enabled) override;
    void SetCommandValue(int id, BOOL enabled) override;
    CChildWnd* CurrentPage() override { return GetCurrentPage(); }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnCommand(UINT id);
    void OnMainCommand(UINT id);
    void OnTimerTick(UINT id);
    void DelayedStartup();
    void ColorWizard();
    void ChooseGroup(int group);
    void ProductInformation();
    bool AskPassword();
    void LoadGroupPage(const char* name);
    // The default group's page (or the group choice), asked for in the page area.
    int AskDefaultGroupPage();
    void CreateCaptionBar(const std::string& title);
    std::string PagePath(const std::string& name) const;

    QImage m_bmpBack;
    CWebWnd* m_pMenu = nullptr;
    CWebWnd* m_pToolbar = nullptr;
    CWebWnd* m_pPageArea = nullptr;
    std::string m_strSection;
    int m_nColorGroup = -1;
    std::string m_strGroupName;
    bool m_bStarted = false;
    bool m_bHoldStartup = false;
    bool m_bStartupDue = false;
    bool m_bFirstMenu = true, m_bFirstToolbar = true, m_bFirstPage = true, m_bFirstBack = true;
    // The group page was asked for with the back page, not after it.
    bool m_bGroupAsked = false;
    bool m_bDestroyed = false;
    UINT m_nAutoPlayMsg = 0;
    QWidget* m_pCaption = nullptr; // caption bar of a window without frame
    int m_nCaptionHeight = 0;
    CPageStack m_pages{*this}; // last: its pages go before the panes
};
