// The custom formulas menu: an HTML page whose links start a new formula,
// open the custom formula list in one of its modes, or take in the custom
// formulas of an update folder.
#pragma once

#include "tessora/core/FormulaRec.h"
#include "tessora/shell/ChildWnd.h"

class CManChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CManChild)
public:
    // The page's links. The list commands open CManListChild with the
    // command as its mode.
    static constexpr UINT kCmdNewFormula = 2600;
    static constexpr UINT kCmdEditList = 2601;
    static constexpr UINT kCmdDeleteList = 2602;
    static constexpr UINT kCmdCopyList = 2603;
    static constexpr UINT kCmdExportList = 2604;
    static constexpr UINT kCmdManualUpdate = 2605;
    static constexpr UINT kCmdViewList = 2606;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    // The menu's page: MANUAL with the group's suffix (its number, or "_"
    // and its name) when that page exists, else MANUAL.HTM.
    std::string MenuPageName() const;
    void OnActivate(BOOL isNew) override;
    void OnCommand(UINT id);
    // The formula a new custom formula starts from: today's date, the
    // units of the profile or the group's machine, the default can.
    static CFormulaRec NewFormula(int group);
    int Group() const { return m_nGroup; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnManualUpdate();
    int m_nGroup = -1;
};
