// The price list page: every colorant and every can size of every base
// with its price in the current list; edit a price, name the list, set the
// currency and decimals, hide prices, derive a list from another.
#pragma once

#include "tessora/core/PriceList.h"
#include "tessora/shell/ChildWnd.h"

#include <memory>
#include <vector>

class CColorListCtrl;
class CPicButton;
class QComboBox;

class CPriceChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CPriceChild)
public:
    // The page's buttons and the commands they send.
    static constexpr UINT kCmdEditPrice = 3251;
    static constexpr UINT kCmdMoney = 3252;
    static constexpr UINT kCmdCopyPrice = 3253;
    static constexpr UINT kCmdSelectList = 3254;

    CPriceChild();
    ~CPriceChild() override;
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;

    // The commands (3251 edit, 3252 options, 3253 copy, 3254 list chosen).
    void OnCommand(UINT id);
    void UpdateSelector();
    void FillList();
    void OnSelectList();
    // What the dialogs' OK does.
    void ApplyPrice(int item, double price);
    void ApplyOptions(const std::string& currency, int decimals, bool hide, const std::string& name);
    void ApplyCopy(int source, double percent);

    int PreselectedGroup() const { return m_nGroup; }
    CColorListCtrl* List() const { return m_pList; }
    QComboBox* Selector() const { return m_pSelector; }
    const CPriceRow* Row(int item) const;

private:
    void EditPrice();
    void OnMoney();
    void CopyPrice();
    void ShowPrice(int item);

    CColorListCtrl* m_pList = nullptr;
    CPicButton* m_pEdit = nullptr;
    CPicButton* m_pMoney = nullptr;
    CPicButton* m_pCopy = nullptr;
    QComboBox* m_pSelector = nullptr;
    // The rows the list items point to (item data = index here).
    std::vector<CPriceRow> m_Rows;
    int m_nGroup = -1;
    bool m_bFilling = false;
};
