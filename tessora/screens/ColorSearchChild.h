// The colour search by colour difference: the colours of one product's
// archive nearest a reference colour (picked on the colour choice page in
// picker mode), by CIE 1976 difference, with the reference and the selected
// result side by side; a result opens on the colour page.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/shell/ChildWnd.h"

#include <QPointer>

#include <cstddef>
#include <string>
#include <vector>

class CColorListCtrl;
class CPicButton;
class CProductRec;
class QComboBox;

class CColorSearchChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CColorSearchChild)
public:
    // The page's buttons and the commands they send.
    static constexpr int kCmdReference = 4000;
    static constexpr int kCmdProduct = 4002;
    static constexpr int kCmdChooseColor = 4006;

    struct Candidate {
        COLORREC rec;
        double dE = 0;
    };

    CColorSearchChild();
    ~CColorSearchChild() override;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL first) override;
    BOOL OnNotify(WPARAM code, LPARAM value) override;

    void Search();
    void FillList();
    void OnChooseReference();
    void OnChooseProduct();
    void OnChooseColor();
    void OnResultCount();
    // The number of results the count box asks for.
    int ResultCount() const;

    COLORREC m_reference{};
    const std::vector<Candidate>& Candidates() const { return m_candidates; }
    CColorListCtrl* List() const { return m_pList; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    CPicButton* MakeButton(int id, const QRect& rect, const std::string& text, bool label);

    const CProductRec* m_pProduct = nullptr;
    std::string m_strArchive;            // the product's archive, empty when its code is no file name
    std::vector<Candidate> m_candidates; // the nearest, as many as the count box may show
    std::size_t m_nRanked = 0;           // the colours searched
    bool m_bActivated = false;
    QPointer<CPicButton> m_pReference, m_pProductLabel;
    QPointer<CColorListCtrl> m_pList;
    QPointer<QComboBox> m_pCount;
};
