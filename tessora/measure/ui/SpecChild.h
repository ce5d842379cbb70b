// The stored measurements page: the rows of Measures of Measure.mdb of one
// kind, newest first, filtered by description; delete one or all, measure a
// new one, store a colour-card colour's spectre. Run modally it is the
// picker of the spectrophotometer page: the run's result is the chosen
// IdMeas (-1 none). In batch-pick mode every line also shows its colour
// difference to the reference CIELAB and the list is ordered by it.
//
// A caller that runs it as a picker makes it by name (measpages::kSpecChild),
// casts it, sets m_nType, m_nBatchPick and m_RefLab, then runs it modally.
#pragma once

#include "tessora/shell/ChildWnd.h"

#include "chroma/ovChroma.h"
#include "tessora/core/ColorRec.h"

#include <string>

class CColorListCtrl;
class CDaoDatabaseEx;
class CMeasure;
class CPicButton;
class QComboBox;
class QLineEdit;

class CSpecChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CSpecChild)
public:
    // The page's buttons and the commands they send.
    static constexpr int kCmdDelete = 3801;
    static constexpr int kCmdDeleteAll = 3803;
    static constexpr int kCmdMeasure = 3804;
    static constexpr int kCmdSearch = 3806;
    static constexpr int kCmdAddFromColor = 3808;

    CSpecChild();
    ~CSpecChild() override;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;

    // Refills the list from the database.
    void UpdateList();
    // Shows one measurement at `pos` (-1: at the end), or refreshes its line
    // when it is listed already; the line, or -1.
    int AddRow(const CMeasure& m, double dE, int pos);

    void OnSearch();
    void OnDelete();
    void OnDeleteAll();
    void OnMeasure();
    void OnAddFromColour();
    void OnChoose();
    void OnTypeChanged();
    void OnListDblClk(int line);
    // Stores the spectre of the colour found by its code in `archives` (a
    // path with wildcards) as a new measurement of the page's kind; FALSE
    // when there is none or it cannot be written.
    BOOL AddColor(const std::string& archives, const COLORREC& chosen);

    // The description of a measurement taken from a colour-card colour: the
    // code, or "code - name" when the name says more.
    static std::string ColorDesc(const std::string& code, const std::string& name);

    // Set before the page is created (a page argument "type" does the same).
    int m_nType = 0;      // 0 measurements, 1 samples
    int m_nBatchPick = 0; // non-zero: batch-pick mode
    LabValue m_RefLab{0, 0, 0};

    CColorListCtrl* List() const { return m_pList; }
    QComboBox* TypeList() const { return m_pType; }
    QLineEdit* SearchBox() const { return m_pSearch; }
    CPicButton* Button(int id) const;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    CDaoDatabaseEx* Database() const;

    CPicButton* m_pButton[5] = {}; // 3801, 3803, 3804, 3806, 3808
    CColorListCtrl* m_pList = nullptr;
    QComboBox* m_pType = nullptr;
    QLineEdit* m_pSearch = nullptr;
};
