/*
 * Guides the operator through weighing a formula line by line on a balance. CanOpen readies the
 * balance, Create turns the formula into lines, and loading the display pane starts the readings,
 * which come back as window messages to OnWeight. Enter stops the readings and judges the weight;
 * then either NextLine tares for the next line or a question is put in the message pane, and
 * OnLink takes the answer. m_nCurLine runs from -1 (nothing begun) to the number of lines
 * (finished), and m_nQuestion must be set before its pane is loaded because OnPageLoaded fills the
 * pane by it.
 */
#include "tessora/machines/ui/BalanceChild.h"

#include "platform/prompt.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/Balance.h"
#include "tessora/machines/BalanceDemo.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/MtSics.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellTrace.h"

#include "platform/qt/wnd.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

TESSORA_IMPLEMENT_PAGE(CBalanceChild)

namespace {

// The number of decimals is passed in at run time: 12.34 with 1 decimal gives "12.3".
std::string Grams(int decimals, double grams)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, grams);
    return buf;
}

// The balance's readings, sent to the page as its reading message while the
// page stands.
CBalance::ReadingSink ReadingsTo(CWnd* wnd)
{
    return [wnd](WPARAM kind, LPARAM value) {
        if (wnd && CWnd::IsWindow(wnd))
            wnd->SendMessage(CBalance::kReadingMessage, kind, value);
    };
}

} // namespace

CBalanceChild::CBalanceChild() = default;

// m_pBalance is set only when CanOpen succeeded, so a balance that failed to open is not closed a
// second time. Readings stop before the close, and the balance object itself is not deleted here.
CBalanceChild::~CBalanceChild()
{
    if (m_pBalance) {
        if (m_pBalance->IsRepeating())
            m_pBalance->StopRepeat(nullptr);
        m_pBalance->Close();
    }
}

BOOL CBalanceChild::CanOpen()
{
    CBalance* b = m_pGivenBalance;
    // A balance given through UseBalance goes first; without one the current machine must be a
    // balance.
    if (!b) {
        CMachine* m = TheApp() ? TheApp()->GetCurrentMachine() : nullptr;
        if (!m || !m->IsBalance())
            return FALSE;
        b = dynamic_cast<CBalance*>(m);
    }
    if (!b || !b->IsBalance())
        return FALSE;
    if (b->m_nMachine >= 0)
        b->LoadSettings(CMachine::MachinesFile().c_str(), b->Section().c_str());
    if (b->Open(TRUE) != 0) {
        ShellTrace("BALANCE open failed");
        return FALSE;
    }
    // The balance is open by now, so a failure from here on has to close it again before giving
    // up.
    if (b->Identify(0) != 0 || b->Configure(0) != 0) {
        ShellTrace("BALANCE identify or configure failed");
        b->Close();
        return FALSE;
    }
    // Set last, so that elsewhere a non-null m_pBalance means one that was opened, identified and
    // configured.
    m_pBalance = b;
    m_nDecimals = weigh::Decimals(b->m_dPrecision);
    return TRUE;
}

BOOL CBalanceChild::Create(PageHost* host, int ctrlId, const QImage*)
{
    // This page weighs: a volume formula does not belong here.
    if (!m_bHasFormula || !m_formula.m_bWeight || !m_pBalance)
        return FALSE;
    CTessoraApp* app = TheApp();
    std::vector<std::string> unknown, tooSmall;
    // Codes the lookup cannot find and colorants too small for this precision come back in two
    // lists, each of which is put to the operator below.
    m_lines = weigh::BuildLines(
        m_formula.m_Color, m_formula.m_dUnit, m_formula.m_dFraction, m_pBalance->m_dPrecision,
        [app](const char* code) -> const CColorantRec* { return app ? app->FindColorant(code) : nullptr; }, &unknown,
        &tooSmall);
    if (!unknown.empty()) {
        std::string names;
        for (const std::string& c : unknown)
            names += (names.empty() ? "" : ", ") + c;
        if (plat::MessageBox(weigh::WithNames(Text(1830), names), "Tessora", MB_YESNO | MB_ICONQUESTION, this) != IDYES)
            return FALSE;
    }
    // A colorant below what the balance can weigh would be left out of the
    // can unseen: the operator decides, and nothing to weigh opens nothing.
    if (!tooSmall.empty()) {
        std::string names;
        for (const std::string& c : tooSmall)
            names += c + "\n";
        const std::string balance = m_pBalance->m_strDescr;
        if (m_lines.empty()) {
            plat::MessageBox(MachineTextFilled(5607, {balance}) + "\n" + names, "Tessora", MB_OK | MB_ICONSTOP, this);
            return FALSE;
        }
        if (plat::MessageBox(MachineTextFilled(5606, {balance}) + "\n" + names + MachineText(5608), "Tessora",
                             MB_OKCANCEL | MB_ICONQUESTION, this) != IDOK)
            return FALSE;
    }
    // The window is made only after all questions are answered, so a refusal leaves nothing to
    // take down.
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    CreateControls();
    ShowPrice();
    FillList();
    return TRUE;
}

void CBalanceChild::OnActivate(BOOL)
{
    // The balance is zeroed before the panes load, since the loaded display pane starts the
    // readings.
    if (m_pBalance) {
        m_pBalance->Initialise();
        m_pBalance->Zero();
    }
    if (m_pHost)
        m_pHost->SetMenuState(FALSE, FALSE);
    LoadPane(m_pMsg, "BALMSG1.HTM");
    LoadPane(m_pDsp, "BALDSP1.HTM");
}

void CBalanceChild::OnClose(BOOL)
{
    if (m_pBalance && m_pBalance->IsRepeating())
        m_pBalance->StopRepeat(nullptr);
}

// Hiding also puts the balance back through Initialise, while OnClose only stops the readings.
void CBalanceChild::OnHide()
{
    if (!m_pBalance)
        return;
    if (m_pBalance->IsRepeating())
        m_pBalance->StopRepeat(nullptr);
    m_pBalance->Initialise();
}

LRESULT CBalanceChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CHAR) {
        OnChar(int(lParam & 0xFFFF));
        return 0;
    }
    if (msg == CBalance::kReadingMessage) {
        OnWeight(wParam, lParam);
        return 0;
    }
    return CDosingPage::WindowProc(msg, wParam, lParam);
}

void CBalanceChild::FillList()
{
    std::vector<std::string> rows;
    rows.push_back(weigh::FirstRow(Text(230), m_nCurLine >= 0));
    for (int i = 0; i < int(m_lines.size()); ++i)
        rows.push_back(weigh::WeighRow(i, m_nDecimals, m_lines[size_t(i)], m_nCurLine > i));
    SetRows(rows);
}

// Elements can be filled only once their page is loaded, so the figures are set here and not where
// LoadPane is called. NextLine also calls this directly when the message pane already stands and
// only its figures change.
void CBalanceChild::OnPageLoaded(int ctrlId)
{
    if (ctrlId == 2801 && m_pMsg) {
        m_pMsg->show();
        // The demo balance has no pan: the page says which keys load it.
        if (dynamic_cast<CBalanceDemo*>(m_pBalance))
            m_pMsg->ShowElement("DEMOKEYS", TRUE);
        // Before the first line and after the last there is no target to show.
        if (!IsLine(m_nCurLine))
            return;
        const WEIGH_LINE& l = m_lines[size_t(m_nCurLine)];
        // The open question tells which page is in the pane, and so which elements it has.
        switch (m_nQuestion) {
        case kNone: {
            m_pMsg->SetElementHtml("GR", Grams(m_nDecimals, l.target));
            const std::string descr = l.colorant ? l.colorant->m_strCode + " - " + l.colorant->m_strName : "";
            m_pMsg->SetElementHtml("DESCR", HtmlEscape(descr));
            break;
        }
        case kOvershoot:
        case kShortfall:
            m_pMsg->SetElementHtml("PERC", std::to_string(weigh::Percent(l.weighed, l.target)));
            break;
        case kLoad: {
            // Both loads are fractions, shown as base/colorant parts of 100 and cut, not rounded:
            // a limit of 0.25 reads "75/25", and a load of 0.256 reads the same.
            const int limit = int(m_dLoadLimit * 100);
            const int load = int(m_dLoad * 100);
            m_pMsg->SetElementHtml("TARGET", std::to_string(100 - limit) + "/" + std::to_string(limit));
            m_pMsg->SetElementHtml("SAMPLE", std::to_string(100 - load) + "/" + std::to_string(load));
            break;
        }
        }
        m_pMsg->update();
        return;
    }
    if (ctrlId == 2802 && m_pDsp) {
        m_pDsp->ShowElement("SLIDE", FALSE);
        m_pDsp->ShowElement("STOP", FALSE);
        m_pDsp->DisplayElement("INST", FALSE);
        m_pDsp->DisplayElement("STAB", FALSE);
        m_pDsp->SetElementHtml("WEIGHT", "0.0 g");
        m_pDsp->show();
        // The check keeps a second load of this pane from starting the readings twice.
        if (m_pBalance && !m_pBalance->IsRepeating())
            m_pBalance->StartRepeat(ReadingsTo(this));
    }
}

void CBalanceChild::OnWeight(WPARAM kind, LPARAM value)
{
    // A reading that arrives after the readings were stopped is dropped, so it cannot overwrite
    // what the page shows.
    if (!m_pBalance || !m_pBalance->IsRepeating() || !m_pDsp)
        return;
    if (kind == CBalance::kStable || kind == CBalance::kUnstable) {
        // Readings come as whole thousandths of a gram: 12340 is 12.34 g. The slider takes the
        // thousandths as they are.
        const double grams = double(value) / 1000.0;
        m_dLastWeight = grams;
        SetSlider("WPOS", long(value));
        m_pDsp->SetElementHtml("WEIGHT", Grams(m_nDecimals, grams) + " g");
        m_pDsp->DisplayElement("INST", kind == CBalance::kUnstable);
        m_pDsp->DisplayElement("STAB", kind == CBalance::kStable);
        // STOP appears as soon as the live weight passes the bare target. The balance's precision
        // counts only when Enter is pressed and Judge is asked.
        if (IsLine(m_nCurLine))
            m_pDsp->ShowElement("STOP", grams > m_lines[size_t(m_nCurLine)].target);
    } else if (kind == CBalance::kError) {
        m_pDsp->DisplayElement("INST", FALSE);
        m_pDsp->DisplayElement("STAB", FALSE);
        m_pDsp->ShowElement("STOP", FALSE);
        std::string text;
        // Three codes have a text of their own; any other is shown in hexadecimal after a general
        // text, so 0x2A ends in " 2A".
        if (value == 0x1001)
            text = "---";
        else if (value == 0x1002)
            text = Text(231);
        else if (value == 0x1003)
            text = Text(232);
        else {
            char code[32];
            std::snprintf(code, sizeof code, " %lX", static_cast<unsigned long>(value));
            text = Text(67) + code;
        }
        m_pDsp->SetElementHtml("WEIGHT", text);
    }
    m_pDsp->update();
}

void CBalanceChild::OnChar(int key)
{
    if (key != 13 || !m_pBalance)
        return;
    // An open question is answered by a link in the message pane. Enter must not get past it, or
    // the line would be left before the operator has decided.
    if (m_nQuestion != kNone) {
        plat::Beep();
        return;
    }
    // No readings run while a tare is owed, so this comes before StopRepeat: Enter tries the tare
    // again instead of taking a weight.
    if (m_bTareOwed) {
        TareAndWeigh();
        return;
    }
    double weight = 0;
    // The readings are off from here on. Each way out either starts them again or leaves that to
    // the tare or to the answer of a question.
    const int code = m_pBalance->StopRepeat(&weight);
    if (code != 0) {
        // Retry always weighs on. Cancel on an unstable weight (0x1000) falls through and takes
        // the weight as it stands; cancel on another error records nothing.
        const bool unstable = code == 0x1000;
        const int answer = plat::MessageBox(Text(unstable ? 233 : 234), Text(45),
                                            MB_RETRYCANCEL | (unstable ? MB_ICONEXCLAMATION : MB_ICONSTOP), this);
        if (answer == IDRETRY) {
            m_pBalance->StartRepeat(ReadingsTo(this));
            return;
        }
        if (!unstable) {
            // A weight that came with an error is no weight: nothing is
            // recorded and the line stays open.
            ShellTrace("BALANCE reading error " + std::to_string(code) + ", nothing recorded");
            m_pBalance->StartRepeat(ReadingsTo(this));
            return;
        }
    }
    QApplication::beep();
    if (IsLine(m_nCurLine)) {
        WEIGH_LINE& l = m_lines[size_t(m_nCurLine)];
        // Stored before it is judged, because the percentage, the rescaling and the load check all
        // read it from the line. If the operator weighs on, the next Enter replaces it.
        l.weighed = weight;
        const int judged = weigh::Judge(weight, l.target, m_pBalance->m_dPrecision);
        if (judged == 1) {
            m_nQuestion = kOvershoot;
            LoadPane(m_pMsg, "BALMSG3.HTM");
            return;
        }
        if (judged == 2) {
            m_nQuestion = kShortfall;
            LoadPane(m_pMsg, "BALMSG4.HTM");
            return;
        }
    }
    NextLine();
}

void CBalanceChild::NextLine()
{
    // The index stops at the number of lines, which means finished: with three lines it goes -1,
    // 0, 1, 2, 3 and stays at 3.
    m_nCurLine = std::min(m_nCurLine + 1, int(m_lines.size()));
    FillList();
    if (IsLine(m_nCurLine)) {
        const double t = m_lines[size_t(m_nCurLine)].target;
        const weigh::Slider s = weigh::SliderFor(t);
        SetSlider("WMIN", s.wmin);
        SetSlider("WMAX", s.wmax);
        SetSlider("WINTERVAL", s.winterval);
        SetSlider("WWARN", s.wwarn);
        if (m_nCurLine == 0) {
            LoadPane(m_pMsg, "BALMSG2.HTM");
            if (m_pDsp)
                m_pDsp->ShowElement("SLIDE", TRUE);
        } else {
            OnPageLoaded(2801);
        }
        if (m_pBalance)
            TareAndWeigh();
        return;
    }
    LoadPane(m_pMsg, "BALMSG5.HTM");
    LoadPane(m_pDsp, "BALDSP2.HTM");
}

void CBalanceChild::TareAndWeigh()
{
    for (;;) {
        const int code = m_pBalance->Tare();
        // Set on each try, so giving up below leaves the tare owed and the next Enter comes back
        // here.
        m_bTareOwed = code != 0;
        if (!m_bTareOwed) {
            m_pBalance->StartRepeat(ReadingsTo(this));
            return;
        }
        // Without its tare the container would count as colorant: nothing
        // is weighed until the balance takes one.
        ShellTrace("BALANCE tare refused " + std::to_string(code) + ", nothing weighed");
        if (plat::MessageBox(Text(1832), Text(45), MB_RETRYCANCEL | MB_ICONSTOP, this) != IDRETRY)
            return;
    }
}

void CBalanceChild::ToNextLine()
{
    // m_nCurLine has not moved yet, so this page may first be filled for the old line. NextLine
    // then fills it for the new one, or replaces it after the last line.
    LoadPane(m_pMsg, "BALMSG2.HTM");
    NextLine();
}

// Goes on with the same line without a new tare, so what is added counts on top of what is already
// there.
void CBalanceChild::WeighOn()
{
    LoadPane(m_pMsg, "BALMSG2.HTM");
    if (m_pBalance)
        m_pBalance->StartRepeat(ReadingsTo(this));
}

// TRUE means go on, also when there is no product or its limit is not above zero. FALSE means the
// load question is now open and the caller must not move to the next line.
BOOL CBalanceChild::CheckColorantLoad()
{
    const CTessoraApp* app = TheApp();
    const CProductRec* p = app && m_formula.m_nProduct >= 0 ? app->GetProduct(m_formula.m_nProduct) : nullptr;
    if (!p)
        return TRUE;
    const double limit = p->m_dColorantPerc;
    if (limit <= 0)
        return TRUE;
    const double load = weigh::ColorantLoad(m_lines, m_formula.m_Color.BaseQuantity);
    if (load <= limit)
        return TRUE;
    m_dLoadLimit = limit;
    m_dLoad = load;
    m_nQuestion = kLoad;
    LoadPane(m_pMsg, "BALMSG6.HTM");
    return FALSE;
}

BOOL CBalanceChild::OnLink(CWebWnd* source, const char* link)
{
    if (CDosingPage::OnLink(source, link))
        return TRUE;
    if (!link)
        return FALSE;
    const std::string word = link;
    const int q = m_nQuestion;
    if (q == kOvershoot && (word == "CONTINUE" || word == "REBUILD")) {
        // The question is cleared before the load check, since that check may open a question of
        // its own; clearing it afterwards would lose that one.
        m_nQuestion = kNone;
        if (word == "REBUILD") {
            // Rescaling comes before the load check, which reads the changed lines.
            weigh::Rebuild(m_lines, m_nCurLine);
            FillList();
        }
        if (CheckColorantLoad())
            ToNextLine();
        return TRUE;
    }
    if ((q == kOvershoot || q == kShortfall) && word == "THISCOL") {
        m_nQuestion = kNone;
        WeighOn();
        return TRUE;
    }
    if (q == kShortfall && word == "NEXTCOL") {
        m_nQuestion = kNone;
        if (CheckColorantLoad())
            ToNextLine();
        return TRUE;
    }
    // This answer goes on without a load check. After the load question itself a check would only
    // ask the same thing again.
    if ((q == kShortfall || q == kLoad) && word == "CONTINUE") {
        m_nQuestion = kNone;
        ToNextLine();
        return TRUE;
    }
    // A word that does not fit the open question is not handled here and changes nothing.
    return FALSE;
}
