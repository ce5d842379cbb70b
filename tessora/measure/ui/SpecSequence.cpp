/*
 * Runs each sequence as a small state machine: a loop holds the step number, opens that step's
 * page through Run and lets the result choose the next step. The chosen measurements stay in
 * m_standard and m_batch, which own their spectres until End or the destructor frees them. A page
 * result of -1 moves one step back, while a CNavException leaves the loop and ends the sequence.
 * Begin comes before the first page, and End follows completion or a CNavException, so
 * m_nColorReturn is back at 0 after either.
 */
#include "tessora/measure/ui/SpecSequence.h"

#include "tessora/core/MatchLinks.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/Spectre.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextFormat.h"
#include "tessora/measure/ui/MeasPageNames.h"
#include "tessora/screens/ColorChild.h"
#include "tessora/screens/FormulaChild.h"
#include "tessora/screens/ManListChild.h"
#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/widgets/PicButton.h"

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/qt/wnd.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstring>
#include <memory>
#include <utility>

namespace specmenu {

namespace {

std::string Text(int n)
{
    CTessoraApp* app = TheApp();
    return app ? app->GetText(n) : std::string();
}

// A copy of a spectre for a page that takes one over.
SPECTRE* CopySpectre(const SPECTRE* s)
{
    long long n = s ? SpectreCount(s) : -1;
    if (n <= 0)
        return nullptr;
    SPECTRE* copy = nullptr;
    if (SpectreAlloc(&copy, s->first, s->last, s->step) != 0)
        return nullptr;
    // The allocator sizes the copy from first, last and step, so its count is compared before
    // memcpy writes n values; a smaller block would be overrun.
    if (SpectreCount(copy) != n) {
        SpectreFree(&copy);
        return nullptr;
    }
    std::memcpy(SpectreValues(copy), SpectreValues(s), size_t(n) * sizeof(double));
    return copy;
}

void Forget(Sample& s)
{
    SpectreFree(&s.spectre);
    s = Sample{};
}

// Does not return null: a missing page throws -1, which ends the whole sequence, unlike a page
// result of -1, which only steps back.
std::unique_ptr<CChildWnd> MakePage(const char* name, const PageArgs& args = {})
{
    std::unique_ptr<CChildWnd> page(CreatePageByName(name, args));
    if (!page) {
        // A page this program lacks ends the sequence rather than looping.
        plat::Beep();
        ShellTrace(std::string("BEEP no page ") + name);
        throw CNavException(-1);
    }
    return page;
}

} // namespace

std::string CorrectionDate(int day, int month, int year)
{
    return std::to_string(day) + "/" + std::to_string(month) + "/" + std::to_string(year);
}

std::string TodayCorrectionDate()
{
    const std::tm t = plat::LocalNow();
    // tm counts months from 0 and years from 1900, so tm_mon 2 and tm_year 100 give month 3 of
    // 2000.
    return CorrectionDate(t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
}

CSpecSequence::CSpecSequence(PageHost* host, int group, std::string groupName)
    : m_pHost(host), m_nGroup(group), m_strGroupName(std::move(groupName))
{
}

CSpecSequence::~CSpecSequence()
{
    // Needed when a run was left by an exception other than CNavException, because End was not
    // reached then.
    Forget(m_standard);
    Forget(m_batch);
}

int CSpecSequence::Run(CChildWnd* page)
{
    ShellTrace(std::string("SEQUENCE run ") + page->GetPageClass()->name);
    // Without a host the result is -1, so the first step finds nothing chosen and the sequence
    // ends there.
    int r = m_pHost ? m_pHost->RunChildModal(page) : -1;
    ShellTrace(std::string("SEQUENCE ") + page->GetPageClass()->name + " " + std::to_string(r));
    return r;
}

void CSpecSequence::Begin(int title)
{
    (void)title; // the colour page has no place for a sequence title here
    m_nLastStep = 0;
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        m_pHost->SetCommandState(kCmdChoose, TRUE);
    }
}

void CSpecSequence::End(bool home)
{
    Forget(m_standard);
    Forget(m_batch);
    if (CTessoraApp* app = TheApp())
        app->m_nColorReturn = 0;
    if (!m_pHost)
        return;
    if (home) {
        // The command is posted, not sent, so it is handled after the sequence has returned. This
        // path leaves title and menu state alone.
        if (auto* main = dynamic_cast<CWnd*>(m_pHost->PageParent()))
            main->PostMessage(WM_COMMAND, kCmdHome, 0);
        ShellTrace("SEQUENCE home");
        return;
    }
    m_pHost->SetTitle("");
    m_pHost->SetMenuState(FALSE, FALSE);
    ShellTrace("SEQUENCE end " + std::to_string(m_nLastStep));
}

bool CSpecSequence::ChooseSample(int title, int type, bool batchPick, const double lab[3], Sample& slot)
{
    if (m_pHost)
        m_pHost->SetTitle(Text(title).c_str());
    std::unique_ptr<CChildWnd> page =
        MakePage(measpages::kSpecChild, PageArgs().Set("type", type).Set("batch", batchPick ? 1 : 0));
    // The search passes no reference colour; the picker then gets zeros instead of a null pointer.
    const double none[3] = {0, 0, 0};
    if (TheLinks().setupPicker)
        TheLinks().setupPicker(page.get(), type, batchPick, lab ? lab : none);
    int id = Run(page.get());
    page.reset();
    if (id < 0 || !TheLinks().readMeasure)
        return false;
    Sample s;
    // A measurement without a spectre fails even when the reader returned true, since later steps
    // work on the curve. Forget frees whatever the reader had put in s.
    if (!TheLinks().readMeasure(id, s) || !s.spectre) {
        Forget(s);
        return false;
    }
    // The old spectre is freed only once the new one is read, so a failed choice keeps the slot.
    // The plain copy hands the pointer over: Sample has no destructor, so nothing is freed when s
    // goes out of scope.
    Forget(slot);
    slot = s;
    return true;
}

void CSpecSequence::RunSearch()
{
    Begin(314);
    try {
        int step = 0;
        while (step < 3) {
            m_nLastStep = step;
            if (step == 0) {
                // No step comes before this one, so choosing nothing ends the sequence through the
                // catch below, with LastStep at 0.
                if (!ChooseSample(311, 0, false, nullptr, m_standard))
                    throw CNavException(-1);
                step = 1;
            } else if (step == 1) {
                if (m_pHost)
                    m_pHost->SetTitle(Text(312).c_str());
                if (CTessoraApp* app = TheApp())
                    app->m_nColorReturn = 2;
                std::unique_ptr<CChildWnd> page =
                    MakePage("CProdChild", PageArgs().Set("group", m_nGroup).Set("groupName", m_strGroupName));
                step = Run(page.get()) == -1 ? 0 : 2;
            } else {
                if (m_pHost)
                    m_pHost->SetTitle(Text(313).c_str());
                std::unique_ptr<CChildWnd> page =
                    MakePage("CFormulaChild", PageArgs().Set("group", m_nGroup).Set("groupName", m_strGroupName));
                // Each run of the list gets its own copy of the measurement.
                if (auto* list = dynamic_cast<CFormulaChild*>(page.get()))
                    list->SetMeasurement(CopySpectre(m_standard.spectre), m_standard.description);
                step = Run(page.get()) == -1 ? 1 : 3;
            }
        }
        m_nLastStep = 3;
        End(false);
    } catch (const CNavException& e) {
        // Inside another modal run, -3 is cleaned up here and then passed on; at depth 0 it stops
        // here like -1. Only -2 makes End go home.
        if (e.m_nCode == -3 && plat::ModalDepth() > 0) {
            End(false);
            throw; // an outer modal run unwinds too
        }
        End(e.m_nCode == -2);
    }
}

int CSpecSequence::PickFormula(PickedFormula& out)
{
    std::unique_ptr<CChildWnd> page =
        MakePage("CManListChild", PageArgs().Set("mode", 2607).Set("group", m_nGroup).Set("groupName", m_strGroupName));
    auto* list = dynamic_cast<CManListChild*>(page.get());
    long id = 0;
    CFormulaRec formula;
    CProductRec* product = nullptr;
    // The list reports its choice through these pointers, so the locals must stay alive until Run
    // returns.
    if (list)
        list->SetPickTargets(&id, &formula, &product);
    int r = Run(page.get());
    // A choice without a product counts as the back command, and `out` is left untouched.
    if (r == -1 || !list || !product)
        return -1;
    out.id = id;
    // The database the formula was read from: the list's own group (the
    // configured default one when none was preselected).
    out.group = list->Group();
    out.formula = formula;
    out.product = product;
    return 0;
}

int CSpecSequence::Correct(CFormulaRec& formula, CProductRec* product)
{
    CTessoraApp* app = TheApp();
    // Without an application the mode is 0, which leaves the formula unchanged and reports
    // success. Result 99 means that a link has no product to work with; RunCorrection shows a text
    // of its own for it.
    const int mode = app ? app->m_nColorMatching : 0;
    switch (mode) {
    case 1:
        SimulateCorrection(formula);
        return 0;
    case 2: {
        if (!product)
            return 99;
        int r = GetCalculatorProductInfo(*product);
        // The calculator is asked for a match only after the product's data was obtained; a
        // failure there is returned as the result code.
        if (r == 0)
            r = MatchWithCalculator(2, product->CalcGroup(), product->CalcProduct(), m_match, m_batch.description,
                                    m_batch.spectre, m_batch.lab, *product, formula);
        return r;
    }
    case 3:
        if (!product)
            return 99;
        return MatchWithExternalProgram(2, formula.m_strMatchData, m_batch.description, m_batch.spectre, m_batch.lab,
                                        *product, formula);
    default:
        return 0;
    }
}

void CSpecSequence::RunCorrection(bool quality)
{
    Begin(318);
    // The request is a member and would otherwise carry the last run's content to the colour page.
    m_match.Clear();
    PickedFormula picked;
    try {
        int step = 0;
        while (step < 5) {
            m_nLastStep = step;
            switch (step) {
            case 0: {
                if (!ChooseSample(quality ? 503 : 502, 0, false, nullptr, m_standard))
                    throw CNavException(-1);
                step = 1;
                break;
            }
            case 1: {
                if (!ChooseSample(quality ? 320 : 316, 1, true, m_standard.lab, m_batch)) {
                    step = 0;
                    break;
                }
                step = 2;
                break;
            }
            case 2: {
                // Without quality control this step only passes on to 3, which lets the failures
                // below go to step 2 in both variants.
                if (!quality) {
                    step = 3;
                    break;
                }
                if (m_pHost)
                    m_pHost->SetTitle(Text(321).c_str());
                std::unique_ptr<CChildWnd> page = MakePage(measpages::kQualityChild);
                if (TheLinks().setupQuality)
                    TheLinks().setupQuality(page.get(), m_standard.spectre, m_batch.spectre, m_standard.description,
                                            m_batch.description);
                step = Run(page.get()) == -1 ? 1 : 3;
                break;
            }
            case 3: {
                // Correct changes the formula in place, so each pass starts from an empty pick and
                // not from one already corrected.
                picked = PickedFormula{};
                if (PickFormula(picked) == -1) {
                    // Going back must skip step 2 when there is no quality control: it would lead
                    // straight to 3 again, reopening the list with no way back to the batch.
                    step = quality ? 2 : 1;
                    break;
                }
                if (m_pHost)
                    m_pHost->SetTitle(Text(317).c_str());
                int code = Correct(picked.formula, picked.product);
                ShellTrace("SEQUENCE correction " + std::to_string(code));
                // The formula is tested before the code, so an empty one gives this message even
                // with code 0. After either message the operator sees the quality page again, or
                // directly the formula list without quality control.
                if (picked.formula.IsEmpty() || code == 99) {
                    plat::MessageBox(Text(207), {}, MB_OK | MB_ICONEXCLAMATION);
                    step = 2;
                } else if (code != 0) {
                    plat::MessageBox(FormatChecked(Text(184), {(long long)code}), {}, MB_OK);
                    step = 2;
                } else {
                    step = 4;
                }
                break;
            }
            default: {
                std::unique_ptr<CChildWnd> page = MakePage("CColorChild");
                auto* color = dynamic_cast<CColorChild*>(page.get());
                if (!color) {
                    step = 3;
                    break;
                }
                color->m_bEditable = TRUE;
                color->m_bArchiveColor = FALSE;
                color->m_bModified = TRUE;
                color->m_bCorrection = TRUE;
                if (!color->SetFormula(&picked.formula, picked.group, picked.id)) {
                    step = 3;
                    break;
                }
                color->GetFormula()->m_strDate = TodayCorrectionDate();
                color->m_match = m_match;
                step = Run(page.get()) == -1 ? 3 : 5;
                break;
            }
            }
        }
        m_nLastStep = 5;
        End(false);
    } catch (const CNavException& e) {
        if (e.m_nCode == -3 && plat::ModalDepth() > 0) {
            End(false);
            throw;
        }
        End(e.m_nCode == -2);
    }
}

} // namespace specmenu
