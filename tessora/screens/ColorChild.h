// The colour page: one colour's formula for a product, base and can, with a
// canister per colorant of the group, the colorant list in the machine's
// units, the can buttons, the price line and the machine. Its decisions are
// in ColorModel.h; this class puts them on the controls and runs the
// commands.
#pragma once

#include "tessora/core/FormulaRec.h"
#include "tessora/core/MatchRequest.h"
#include "tessora/screens/ColorModel.h"
#include "tessora/screens/FormulaPage.h"
#include "tessora/shell/ChildWnd.h"

#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCanButton;
class CPicButton;
class CRowPanel40;
class QLineEdit;
class QTextEdit;
class QWidget;

class CColorChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CColorChild)
public:
    // The page's own commands; the toolbar's are in ShellCommands.h.
    static constexpr int kCmdCanSizeFirst = 2400; // can size k is kCmdCanSizeFirst + k
    static constexpr int kCmdChooseMachine = 2122;

    CColorChild();
    ~CColorChild() override;

    // A new formula from an archive colour for the current product; 0 when
    // no record is given or there is no current product.
    BOOL SetColor(const COLORREC* rec);
    // A copy of the formula; `id` its custom-formula id in the database of
    // `group` (0 for none). 0 when no formula is given.
    BOOL SetFormula(const CFormulaRec* formula, int group, long id);
    CFormulaRec* GetFormula() { return &m_formula; }

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    BOOL CanClose(BOOL closing) override;
    void OnActivate(BOOL first) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam) override;

    // Commands.
    void ReadFields();
    BOOL SaveFormula(BOOL ask);
    void OnDispense();
    void OnRescale();
    void OnCanisterClick(int i);
    void OnQuantityClick(int i);
    void OnCanSize(int id);
    void OnFormulaSize();
    void OnChooseBase();
    void OnReferenceColor();
    void OnNextGroup();
    void OnChooseMachine();
    void OnChooseProduct();
    void OnChooseColor();
    void OnHidePrices();
    // The price list dialog: OK shows the price line of the chosen list,
    // its hide button hides the line.
    void OnChoosePriceList();
    void OnDescriptionChange();
    void OnFieldChange();
    // Printing: labels or the formula page.
    void OnPrint();
    void PrintFormulaPage();
    // What the formula page prints, read from the page (UI thread only).
    FormulaPageContent FormulaPageText();

    // The refresh chain.
    void SetColorantGroup(int group);
    void MakeDispenseRecord(COLORREC* rec = nullptr);
    void ShowCanisterQuantities();
    void ShowCanSizes(BOOL selectDefault);
    void FillColorantList(BOOL headers);
    void ShowPrices();
    std::string ToolTipText(int id) const;

    // A control by id (for the test control); null when there is none.
    QWidget* Control(int id) const;
    // The colorant list's rows as shown.
    const std::vector<std::string>& ListRowsShown() const { return m_rows; }
    const std::string& UnitLine() const { return m_strUnitLine; }

    CFormulaRec m_formula;
    CFormulaRec m_stored;
    long m_nStoredId = 0;
    int m_nStoredGroup = -1; // the database the id belongs to
    int m_nCanisters = 0;
    BOOL m_bEditable = TRUE;
    BOOL m_bArchiveColor = FALSE;
    BOOL m_bModified = FALSE;
    BOOL m_bCorrection = FALSE;
    BOOL m_bFromColorCard = FALSE;
    int m_nGroup = 0;
    BOOL m_bShowPrices = TRUE;
    int m_nFormulaUnit = 1;
    BOOL m_bUpdating = FALSE;
    COLORREC m_dispense{};
    CMatchRequest m_match;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    void PrintLabelsWithLibrary();
    void PrintLabelSheet();
    std::optional<MachineView> Machine() const;
    const CProductRec* Product() const;
    void SetModified();
    void RunChain(BOOL prices, BOOL sizes, BOOL listHeaders, BOOL selectDefault);
    void ApplyRRule();
    void HideSwatch();
    void SetEditText(int id, const std::string& text);
    std::string EditText(int id) const;
    void UpdateMachineLabel();
    void SetMenu(int id, BOOL on);
    int MessageBox(int text, int caption, UINT style);

    bool m_bFilled = false; // SetColor or SetFormula ran
    bool m_bHideColorCode = false;
    bool m_bFirstActivation = true;
    std::string m_strUnitLine;
    QRect m_rcUnitLine;
    std::vector<std::string> m_rows;
    std::vector<const CColorantRec*> m_groupColorants;
    std::array<QPointer<CPicButton>, 13> m_buttons{};
    std::array<QPointer<QWidget>, 18> m_edits{}; // by id - 2100
    std::array<QPointer<CCanButton>, kMaxCanisters> m_canisters{};
    std::array<QPointer<CPicButton>, kMaxCanisters> m_quantities{};
    std::array<QPointer<CCanButton>, 6> m_cans{};
    std::array<QPointer<CPicButton>, 5> m_headers{};
    QPointer<CPicButton> m_price, m_swatch, m_machineLabel, m_machineButton, m_groupButton, m_priceList;
    std::unique_ptr<CRowPanel40> m_list;
    std::array<int, 6> m_canSizeNumber{};
};
