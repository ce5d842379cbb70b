// The formula list: the colours of the current product's archive nearest a
// measured sample, ranked by colour difference or spectral distance
// (RankArchiveColors), with the sample's and the selected colour's chips.
// From here a listed colour opens on the colour page (3601), or the
// configured colour-matching link makes a new formula (3600). The
// measurement sequence builds it and hands it the spectre and description.
#pragma once

#include "chroma/ovChroma.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/shell/ChildWnd.h"

#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CCanButton;
class CColorantRec;
class CPicButton;
class CProductRec;
class CRowPanel40;
class QComboBox;
class QLineEdit;

class CFormulaChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CFormulaChild)
public:
    // The page's buttons and the commands they send.
    static constexpr int kCmdMatch = 3600;
    static constexpr int kCmdChooseColor = 3601;
    static constexpr int kCmdProducts = 3602;
    static constexpr int kCmdManualSelection = 3603;
    static constexpr int kCmdAutoSelection = 3604;
    static constexpr int kCmdColorantFirst = 3610; // colorant n is kCmdColorantFirst + n, up to 32
    static constexpr int kCmdColorantLast = 3641;
    static constexpr int kCmdCanSizeFirst = 3650; // can size i is kCmdCanSizeFirst + i, up to 8
    static constexpr int kCmdCanSizeLast = 3657;

    CFormulaChild();
    ~CFormulaChild() override;

    // The measurement, before the page is created: the page takes the
    // spectre (freed with SpectreFree).
    void SetMeasurement(SPECTRE* spectre, const std::string& description);

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL first) override;
    BOOL OnNotify(WPARAM code, LPARAM value) override;
    BOOL GetMatchRequest(CMatchRequest& request) const;
    void FillList();
    void SelectGroupColorants();

    void OnMatch();
    void OnChooseColor();
    void OnProducts();
    void OnManualSelection();
    void OnAutoSelection();
    void OnColorant(int n);
    void OnCanSize(int i);

    const double* MeasuredLab() const { return m_lab; }
    // The rows of the result list as shown (also published as "rows3605").
    const std::vector<std::string>& Rows() const { return m_rows; }
    const std::vector<std::string>& RowCodes() const { return m_codes; }
    int CurSel() const;
    bool IsManual() const;
    CCanButton* ColorantButton(int n) const { return m_colorants[size_t(n)]; }
    CCanButton* SizeButton(int i) const { return m_sizes[size_t(i)]; }
    QComboBox* BaseList() const { return m_pBase; }
    QComboBox* GroupList() const { return m_pGroup; }
    CPicButton* Button(int id) const;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    CPicButton* MakeButton(int id, const QRect& rect, int text, bool toggle);
    void SetPressed(CCanButton* b, bool pressed);
    void PublishRows();

    CProductRec* m_pProduct = nullptr;
    SPECTRE* m_pSpectre = nullptr;
    double m_lab[3] = {0, 0, 0};
    std::string m_strDescription;
    int m_nError = 0;
    bool m_bFirst = true;
    QPointer<CPicButton> m_pProducts, m_pMatch, m_pChoose, m_pManual, m_pAuto;
    QPointer<QLineEdit> m_pProductText;
    std::array<QPointer<CCanButton>, 32> m_colorants{};
    std::array<int, 32> m_groupPos{};
    std::array<QPointer<CCanButton>, 8> m_sizes{};
    QPointer<QComboBox> m_pBase, m_pGroup;
    std::unique_ptr<CRowPanel40> m_list;
    std::vector<std::string> m_rows, m_codes;
    int m_nSel = 0;
    std::array<int, 4> m_colWidth{};
};
