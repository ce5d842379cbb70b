// What the weighing page and the manual tinting page share: the formula's
// labels and read-only fields, the price line, the colour chip, the
// colorant list (2800) and the two HTML panes of their own, the message
// pane (2801) and the display pane (2802), the sunken frames and the price
// toggle. The page keeps its own copy of the formula it was given.
#pragma once

#include "tessora/core/TextUtils.h"

#include "tessora/core/FormulaRec.h"
#include "tessora/shell/ChildWnd.h"

#include <memory>
#include <string>
#include <vector>

class CPicButton;
class CRowPanel40;
class CColorantRec;

class CDosingPage : public CChildWnd {
public:
    CDosingPage();
    ~CDosingPage() override;

    // The formula the page works on (a copy of the caller's).
    void SetFormula(const CFormulaRec& formula)
    {
        m_formula = formula;
        m_bHasFormula = true;
    }
    const CFormulaRec& Formula() const { return m_formula; }

    CWebWnd* MessagePane() const { return m_pMsg; }
    CWebWnd* DisplayPane() const { return m_pDsp; }
    // The rows the colorant list shows (as given to it).
    const std::vector<std::string>& Rows() const { return m_rows; }
    BOOL IsPriceShown() const { return m_bShowPrice; }
    void TogglePrice();

    // Data set into a page as HTML: markup characters become entities, so a
    // name cannot add a link or a tag.
    static std::string HtmlEscape(const std::string& text) { return ::HtmlEscape(text); }

protected:
    // The page's controls, as both pages lay them out.
    void CreateControls();
    void ShowPrice();
    void SetRows(const std::vector<std::string>& rows);
    // Loads an installation page of the current language into a pane.
    BOOL LoadPane(CWebWnd* pane, const char* file);
    // Calls the slider object's ov_setParameter(name, value, FALSE), queued.
    void SetSlider(const char* name, long value);
    std::string Text(int n) const;
    const CColorantRec* Colorant(int slot) const;

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

    virtual unsigned BackColor() const = 0;

    CFormulaRec m_formula;
    bool m_bHasFormula = false;
    BOOL m_bShowPrice = TRUE;
    CWebWnd* m_pMsg = nullptr;
    CWebWnd* m_pDsp = nullptr;
    CPicButton* m_pPrice = nullptr;
    CPicButton* m_pChip = nullptr;
    std::unique_ptr<CRowPanel40> m_list;
    std::vector<std::string> m_rows;
};

// Opens the weighing ("balance", CBalanceChild) or manual tinting
// ("manual", CTintoManChild) page on the main window for a copy of the
// formula; FALSE when the page refuses (a page that does not open is
// deleted by the page stack).
BOOL OpenDosingPage(const char* kind, const CFormulaRec& formula);
