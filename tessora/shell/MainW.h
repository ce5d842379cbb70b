// CMainW: the one top-level window. It shows the main page and owns the menu
// pane, the toolbar pane and the page area; operator pages live on its
// navigation stack. It runs the delayed start-up and the machine timers.
#pragma once

#include "tessora/shell/ChildWnd.h"

#include <QImage>

#include <list>
#include <string>
#include <vector>

constexpr UINT WM_USER_NOTIFY = WM_USER + 3;
constexpr UINT WM_USER_STARTUP = WM_USER + 7;
constexpr UINT WM_USER_MACHINE = WM_USER + 9;

class CMainW : public CWebWnd {
public:
    CMainW();
    ~CMainW() override;

    static CMainW* Instance();

    BOOL Create();
    // The frame for a screen of that size and [Options] WndStyle: the extra
    // style counts only on screens larger than 800 x 600; a frame without
    // its caption gets the caption bar.
    static Qt::WindowFlags FrameFlags(int screenW, int screenH, int wndStyle);
    // The page area and the two panes, empty (Create loads them).
    void CreatePanes();

    // Page stack.
    BOOL OpenChild(CChildWnd* page, BOOL closeCurrent);
    BOOL CloseChild(BOOL force, BOOL keepModal);
    void CloseAllChildren();
    int RunChildModal(CChildWnd* page);
    void NotifyChildren(WPARAM wParam, LPARAM lParam);
    CChildWnd* GetCurrentPage() const { return m_pCurrent; }
    void ClearCurrentPage() { m_pCurrent = nullptr; }
    int GetStackSize() const { return int(m_stack.size()); }

    int GetPreselectedProduct() const { return m_nColorGroup; }
    std::string GetPreselectedGroup() const { return m_strGroupName; }
    std::string GetGroupSuffix() const;
    const std::string& GetSectionName() const { return m_strSection; }
    void SetSectionName(const std::string& s) { m_strSection = s; }

    void SetTitle(const char* text);
    void SetMenuState(BOOL visible, BOOL displayed);
    std::vector<BYTE> SaveMenuState();
    void RestoreMenuState(std::vector<BYTE>& state);
    void ShowMainPanes();
    // Elements 2010 and 2011 (home and back) of the menu pane.
    void ShowNavElements(BOOL show);

    CWebWnd& MenuPane() { return *m_pMenu; }
    CWebWnd& ToolbarPane() { return *m_pToolbar; }
    CWebWnd& PageArea() { return *m_pPageArea; }
    const QImage& BackBitmap() const { return m_bmpBack; }
    bool IsStarted() const { return m_bStarted; }

    // Close request: closes every page, stops the timers, closes the
    // machines and ends the program.
    void DestroyMainWindow();

    BOOL OnLink(CWebWnd* source, const char* link) override;
    void OnPageLoaded(int ctrlId) override;

    // Opens a page of a class built elsewhere by its name; the refusal beep
    // when that page is not part of this program yet.
    BOOL OpenNamedPage(const char* className);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct PageEntry {
        const CPageClass* cls = nullptr;
        CChildWnd* kept = nullptr;
    };
    void OnCommand(UINT id);
    void OnMainCommand(UINT id);
    void OnTimerTick(UINT id);
    void DelayedStartup();
    void ColorWizard();
    void ChooseGroup(int group);
    void ProductInformation();
    bool AskPassword();
    void RestoreTop(PageEntry& top);
    CChildWnd* RecreatePage(const PageEntry& entry);
    void LoadGroupPage(const char* name);
    void CreateCaptionBar(const std::string& title);
    std::string PagePath(const std::string& name) const;

    CChildWnd* m_pCurrent = nullptr;
    QImage m_bmpBack;
    CWebWnd* m_pMenu = nullptr;
    CWebWnd* m_pToolbar = nullptr;
    CWebWnd* m_pPageArea = nullptr;
    std::string m_strSection;
    std::list<PageEntry> m_stack;
    int m_nColorGroup = -1;
    std::string m_strGroupName;
    bool m_bStarted = false;
    bool m_bFirstMenu = true, m_bFirstToolbar = true, m_bFirstPage = true;
    bool m_bDestroyed = false;
    UINT m_nAutoPlayMsg = 0;
    QWidget* m_pCaption = nullptr; // caption bar of a window without frame
    int m_nCaptionHeight = 0;
};
