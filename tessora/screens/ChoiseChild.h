// The colour choice page: the colours of the current product, from the whole
// archive or one colour card at a time, as a searchable list and as a chip
// panel for one hue. The chosen colour opens a colour page, goes back to the
// page that waits for it (WM_USER+5), or ends a modal run (0). In picker
// mode (the colour search's reference) it lists the colours with spectra of
// the IMPORT folder's cards.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/screens/ColorChoiceModel.h"
#include "tessora/shell/ChildWnd.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class CColorChipPanel;
class CColorListCtrl;
class CHueButton;
class CPicButton;
class QLineEdit;

class CChoiseChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CChoiseChild)
public:
    // The page's buttons and the commands they send.
    static constexpr int kCmdOpen = 2053;
    static constexpr int kCmdHueUp = 2056;
    static constexpr int kCmdHueDown = 2057;
    static constexpr int kCmdShowAll = 2058;
    static constexpr int kCmdListTab = 2061;
    static constexpr int kCmdChipsTab = 2062;
    static constexpr int kCmdSearch = 3806;

    CChoiseChild();
    ~CChoiseChild() override;

    BOOL CanOpen() override;
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL first) override;

    void LoadColors(const std::string& archive);
    void FilterColors(const std::string& text);
    void OnSearch();
    void OnSelectTab(int id);
    void OnCardChanged();
    void OnHue(double hue);
    void OnHueStep(int direction);
    void OnShowAllChips();
    void OnOpenSelected();
    // Hands on the colour of that code; 1 when it went to a new colour page
    // or back to the waiting page.
    int OnOpenColor(const std::string& code);
    void OnPrintFormulaSheet();

    // Picker mode: set by the creator before a modal run (or "mode=picker").
    BOOL m_bPicker = FALSE;

    CColorListCtrl* List() const { return m_pList; }
    CColorListCtrl* Cards() const { return m_pCards; }
    CColorChipPanel* Chips() const { return m_pChips; }
    const std::vector<std::unique_ptr<COLORREC>>& Colors() const { return m_colors; }
    const std::string& ArchivePath() const { return m_strArchive; }
    const std::vector<choice::ColorCard>& CardList() const { return m_cards; }
    double HueCentre() const { return m_lch[2]; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::string ProductArchive() const;
    bool CheckProductArchive();
    int HandOn(const COLORREC& rec);
    void RedrawChips();
    void MakeHueBar();
    CPicButton* MakeButton(int id, const QRect& rect, const std::string& text, bool bold);
    void OnCommand(int id);

    std::string m_strArchive;
    double m_lch[3] = {50, 50, 180};
    double m_half[3] = {50, 50, 15};
    BOOL m_bCards = FALSE;
    BOOL m_bHideCode = FALSE;
    BOOL m_bHueEnabled = FALSE;
    std::vector<std::unique_ptr<COLORREC>> m_colors;
    std::vector<choice::ColorCard> m_cards; // row order of the card list (row 0 may be the whole product)
    bool m_bWholeRow = false;               // the card list's row 0 is the whole product
    QPointer<CColorListCtrl> m_pList, m_pCards;
    QPointer<CPicButton> m_pTabList, m_pTabChips, m_pSearchLabel, m_pTitle, m_pCount, m_pSearch, m_pOpen;
    QPointer<CPicButton> m_pHueDown, m_pHueUp, m_pShowAll;
    QPointer<CHueButton> m_pHueBar;
    QPointer<QLineEdit> m_pSearchBox;
    QPointer<CColorChipPanel> m_pChips;
};
