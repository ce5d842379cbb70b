// The product page: the supplier's HTML list of products (the program writes
// the list into the page from a template in it), and on key 115 a plain
// list view of every product. A choice makes the product current and tells
// the opener (notification WM_USER+4), or ends a modal run with its index.
#pragma once

#include "tessora/shell/ChildWnd.h"

#include <QPointer>

#include <string>

class CColorListCtrl;
class CPicButton;
class CProductRec;

class CProdChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CProdChild)
public:
    CProdChild();
    ~CProdChild() override;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL first) override;
    BOOL OnLink(CWebWnd* source, const char* link) override;
    void OnDocumentComplete(const std::string& address) override;
    BOOL GoBack() override;

    // Chooses the product of that code (exactly); FALSE with the beep when
    // it cannot be chosen.
    BOOL ChooseProduct(const std::string& code);
    const CProductRec* GetSelectedProduct() const;
    void OnSelect();
    void ToggleView();
    bool IsHtmlView() const { return m_bHtmlView; }
    CColorListCtrl* List() const { return m_pList; }
    // The body text expanded for this page's preselections.
    std::string BuildProductList(const std::string& body) const;

    int m_nGroup = -1;          // a product group number, -1 none
    std::string m_strTrademark; // a trademark, empty none

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void ExpandDocument(const QString& frame);

    bool m_bHtmlView = true;
    QPointer<CColorListCtrl> m_pList;
    QPointer<CPicButton> m_pSelect;
};
