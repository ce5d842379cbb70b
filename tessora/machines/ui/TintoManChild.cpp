/*
 * Leads the operator through a volume formula one colorant at a time, with m_nStep as the single
 * record of progress: -1 is the introduction, 0 to Count() - 1 a colorant, Count() the end. Create
 * fixes the list of slots, OnActivate shows the current step, and each Enter goes through OnChar
 * to NextStep. That redraws the list and fills the two panes, or at the end shows the closing
 * pages and logs the dispense.
 */
#include "tessora/machines/ui/TintoManChild.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/Machine.h"
#include "tessora/machines/WeighModel.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellTrace.h"

#include <algorithm>

TESSORA_IMPLEMENT_PAGE(CTintoManChild)

CTintoManChild::CTintoManChild()
{
    const CTessoraApp* app = TheApp();
    const int start =
        app ? int(GetPrivateProfileInt("Options", "StartOperationInTintoMan", 0, app->m_strIniFile.c_str())) : 0;
    // The page knows two starts: the introduction (-1) or the first colorant.
    m_nStep = start < 0 ? -1 : 0;
}

CTintoManChild::~CTintoManChild() = default;

BOOL CTintoManChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    // This page serves volume formulas only.
    if (!m_bHasFormula || m_formula.m_bWeight)
        return FALSE;
    SetBackBitmap(background);
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    // The slots must be known before FillList, which makes one row for each.
    m_slots = weigh::ManualSlots(m_formula.m_Color);
    CreateControls();
    ShowPrice();
    FillList();
    return TRUE;
}

LRESULT CTintoManChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CHAR) {
        OnChar(int(lParam & 0xFFFF));
        return 0;
    }
    return CDosingPage::WindowProc(msg, wParam, lParam);
}

void CTintoManChild::OnActivate(BOOL)
{
    if (m_pHost)
        m_pHost->SetMenuState(FALSE, FALSE);
    if (m_nStep == -1) {
        LoadPane(m_pMsg, "MANMSG1.HTM");
        LoadPane(m_pDsp, "MANDSP2.HTM");
        return;
    }
    // Shows the current step again.
    --m_nStep;
    NextStep();
}

void CTintoManChild::OnChar(int key)
{
    if (key != 13)
        return;
    // With three colorants, Enter on step 2 leads to step 3, the end; any further Enter just
    // beeps.
    if (m_nStep == -2 || m_nStep >= Count()) {
        plat::Beep();
        return;
    }
    NextStep();
}

void CTintoManChild::NextStep()
{
    ++m_nStep;
    FillList();
    // A formula without slots has Count() 0, so the first call goes straight to the end and the
    // log.
    if (m_nStep < Count()) {
        if (m_nStep == 0) {
            LoadPane(m_pMsg, "MANMSG2.HTM");
            LoadPane(m_pDsp, "MANDSP1.HTM");
        } else {
            // From the second colorant on, the pages are already in the panes, so their fields are
            // filled directly instead of waiting for a load.
            OnPageLoaded(2801);
            OnPageLoaded(2802);
        }
        return;
    }
    LoadPane(m_pMsg, "MANMSG5.HTM");
    LoadPane(m_pDsp, "MANDSP2.HTM");
    if (!m_bLogged) {
        // Set before the call, so that coming back here while logging cannot log twice.
        m_bLogged = true;
        LogDispense();
    }
}

void CTintoManChild::FillList()
{
    std::vector<std::string> rows;
    rows.push_back(weigh::FirstRow(Text(230), m_nStep >= 0));
    for (int i = 0; i < Count(); ++i) {
        const int slot = m_slots[size_t(i)];
        // A row counts as done once the step has passed it. At step 1 of three colorants, the
        // introduction and row 2 are done, while rows 3 and 4 are pending.
        const unsigned color = m_nStep > i ? weigh::kDone : weigh::kPending;
        std::string name = RecText(m_formula.m_Color.Dye[slot]);
        if (const CColorantRec* c = Colorant(slot))
            name = c->m_strCode + " " + c->m_strName;
        // Row 1 is the introduction, so colorant i gets number i + 2.
        rows.push_back(std::to_string(i + 2) + "\t" + std::to_string(m_formula.m_Color.Quantity[slot]) + "\t" + name +
                       "\t$(COL)" + std::to_string(color));
    }
    SetRows(rows);
}

void CTintoManChild::OnPageLoaded(int ctrlId)
{
    CWebWnd* pane = ctrlId == 2801 ? m_pMsg : ctrlId == 2802 ? m_pDsp : nullptr;
    if (!pane)
        return;
    pane->show();
    // The introduction and the end have no colorant, so their pages are shown without filling any
    // fields.
    if (!IsStep(m_nStep))
        return;
    const int slot = m_slots[size_t(m_nStep)];
    const COLORREC& rec = m_formula.m_Color;
    if (ctrlId == 2801) {
        std::string descr = RecText(rec.Dye[slot]);
        if (const CColorantRec* c = Colorant(slot))
            descr = c->m_strCode + " - " + c->m_strName;
        pane->SetElementHtml("DESCR", HtmlEscape(descr));
    } else {
        CMachine* m = TheApp() ? TheApp()->GetCurrentMachine() : nullptr;
        pane->SetElementHtml("HDG1", "Y");
        pane->SetElementHtml("HDG2", "48");
        pane->SetElementHtml("HDG3", m && m->HasFlagsYI() ? std::to_string(int(m->m_dFraction)) : Text(111));
        const std::string text = m_formula.FormatQuantity(rec.Quantity[slot], (rec.Flags & 2) ? TRUE : FALSE, m);
        std::vector<std::string> fields;
        size_t from = 0;
        // Splits at tabs into at most three parts. Two parts, say 2 and 13, fill QTY1 and QTY2 and
        // leave QTY3 empty; a fourth would be dropped. Empty parts are written too, since the page
        // still holds the previous colorant's quantities.
        while (fields.size() < 3) {
            const size_t tab = text.find('\t', from);
            fields.push_back(text.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        fields.resize(3);
        for (int i = 0; i < 3; ++i)
            pane->SetElementHtml("QTY" + std::to_string(i + 1), HtmlEscape(fields[size_t(i)]));
    }
    pane->update();
}

void CTintoManChild::LogDispense()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    const CMachine* m = app->GetCurrentMachine();
    // The current machine's unit and fraction take precedence over the formula's own, which serve
    // when no machine is current.
    const double unit = m ? m->m_dUnit : m_formula.m_dUnit;
    const double fraction = m ? m->m_dFraction : m_formula.m_dFraction;
    const CProductRec* p = m_formula.m_nProduct >= 0 ? app->GetProduct(m_formula.m_nProduct) : nullptr;
    for (const weigh::LogEntry& e : weigh::ManualLog(m_formula.m_Color, unit, fraction, p ? p->m_strCode : "",
                                                     RecText(m_formula.m_Color.BaseUnit)))
        app->LogDispense(e.kind, e.name.c_str(), e.quantity, e.dated ? TRUE : FALSE);
    ShellTrace("MANUAL logged " + RecText(m_formula.m_Color.Code));
}
