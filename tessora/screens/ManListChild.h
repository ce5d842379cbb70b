// The custom formula list: the stored formulas with five filters, in one
// of its modes (open, delete, copy, export, view, pick). Its first
// activation takes in the custom formula files waiting in the folder.
#pragma once

#include "tessora/core/CustomFormulas.h"
#include "tessora/shell/ChildWnd.h"

#include <memory>
#include <vector>

class CColorListCtrl;
class CDaoDatabaseEx;
class CFormulaRec;
class CPicButton;
class CProductRec;
class QComboBox;

class CManListChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CManListChild)
public:
    // Modes: the manual page's list command that opened the list, or the
    // spectro sequence's pick.
    static constexpr int kModeEdit = 2601;
    static constexpr int kModeDelete = 2602;
    static constexpr int kModeCopy = 2603;
    static constexpr int kModeExport = 2604;
    static constexpr int kModeView = 2606;
    static constexpr int kModePick = 2607;
    // The page's buttons: one of the first five by mode, then the selection pair.
    static constexpr UINT kCmdOpen = 2700;
    static constexpr UINT kCmdDelete = 2701;
    static constexpr UINT kCmdCopy = 2702;
    static constexpr UINT kCmdExport = 2703;
    static constexpr UINT kCmdView = 2704;
    static constexpr UINT kCmdSelectAll = 2706;
    static constexpr UINT kCmdSelectNone = 2707;

    CManListChild();
    ~CManListChild() override;
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;

    void OnCommand(UINT id);
    void UpdateCombo(bool keep);
    void UpdateList(bool keep);
    void SortBy(int column, bool toggle);
    // Pick mode: what the chosen formula is written to.
    void SetPickTargets(long* id, CFormulaRec* formula, CProductRec** product)
    {
        m_pPickedId = id;
        m_pPickedFormula = formula;
        m_pPickedProduct = product;
    }

    int Mode() const { return m_nMode; }
    int Group() const { return m_nGroup; }
    CColorListCtrl* List() const { return m_pList; }
    QComboBox* Filter(int i) const { return m_pCombo[i]; }
    CDaoDatabaseEx* Database() const { return m_pDb.get(); }
    const CManListRow* Row(int item) const;
    std::vector<int> SelectedItems() const;
    // The export into a folder already chosen and confirmed.
    bool ExportTo(const std::string& folder);

protected:
    // The menu pane's choose command (2028) reaches the page as WM_COMMAND.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void Activate(bool first);
    void OpenFormula(bool editable);
    void OnDel();
    void OnCopy();
    void OnExport();
    void OnPick();
    void ImportTextFiles();

    int m_nMode = -1;
    int m_nGroup = -1;
    std::unique_ptr<CDaoDatabaseEx> m_pDb;
    bool m_bActivated = false;
    long* m_pPickedId = nullptr;
    CFormulaRec* m_pPickedFormula = nullptr;
    CProductRec** m_pPickedProduct = nullptr;
    CPicButton* m_pLabel[5] = {};
    QComboBox* m_pCombo[5] = {};
    CColorListCtrl* m_pList = nullptr;
    CPicButton* m_pButton[5] = {}; // 2700 to 2704
    CPicButton* m_pSelectAll = nullptr;
    CPicButton* m_pSelectNone = nullptr;
    std::vector<CManListRow> m_Rows;
};
