/*
 * Shows a machine's canisters as a grid of toggle buttons and lets the operator fill and purge
 * them or, in set-up mode, change their contents and sizes. Create reads the canister count from
 * the machines file and builds the buttons. The checked button is the selection that the other
 * actions read, and no selection means all canisters. Fill and purge offer the job to the machine
 * driver first and use the page's own dialogs only when it answers kNotSupported. Levels live in
 * the buttons and in the machines file, and m_bChanged makes OnClose tell the machine once more.
 */
#include "tessora/machines/ui/CanisterChild.h"

#include "tessora/machines/Machine.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/ui/CanisterSetupDlg.h"
#include "tessora/machines/ui/FillDlg.h"

#include "tessora/core/FormatText.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/PicButton.h"
#include "tessora/machines/ui/PurgeDlg.h"

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QPainter>
#include <QTextDocument>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

TESSORA_IMPLEMENT_PAGE(CCanisterChild)

namespace canister_page {

// Keeps the count within the fixed button array; a negative key becomes 0, which Create refuses.
int ShownCount(int key)
{
    return std::clamp(key, 0, kMaxCanisters);
}

// Sixteen canisters to a row, with the height shared among the rows. Both side edges come from the
// same formula, so neighbours meet without gap or overlap. For n = 3 of 16: one row, h = 321, x
// from 116 + 10 = 126 to 155 + 10 = 165, y = 30.
QRect CanisterRect(int n, int count)
{
    const int rows = (count + 15) / 16;
    // No canisters give an empty rectangle and no division by zero.
    if (rows <= 0)
        return {};
    const int h = WinMulDiv(1, 331 - 10 * rows, rows);
    const int r = n / 16, c = n % 16;
    const int x1 = WinMulDiv(c, 620, 16) + 10, x2 = WinMulDiv(c + 1, 620, 16) + 10;
    const int y1 = (h + 10) * r + 30;
    return QRect(x1, y1, x2 - x1, h);
}

// Mode 1 adds the amount, 2 sets the level to it, 3 fills to capacity, and another mode keeps the
// level. The result is then held between 0 and the capacity: 800 plus 300 in a canister of 1000
// gives 1000.
double FilledLevel(int mode, double amount, double level, double capacity)
{
    double next = level;
    if (mode == 1)
        next = level + amount;
    else if (mode == 2)
        next = amount;
    else if (mode == 3)
        next = capacity;
    next = std::min(next, capacity);
    return std::max(next, 0.0);
}

// Builds three lists that run in step: the page's index from 0, the driver's number from 1, and
// the quantity. Colorants in the first and third canister with quantity 5 give 0 and 2, 1 and 3, 5
// and 5. Canisters without a colorant are left out, so positions in the lists are not canister
// numbers.
PurgeLists PurgeOfAll(const std::vector<bool>& withColorant, int quantity)
{
    PurgeLists l;
    for (size_t i = 0; i < withColorant.size() && i < size_t(kMaxCanisters); ++i) {
        if (!withColorant[i])
            continue;
        l.canisters.push_back(int(i));
        l.numbers.push_back(int(i) + 1);
        l.quantities.push_back(quantity);
    }
    return l;
}

} // namespace canister_page

using namespace canister_page;

namespace {

std::string Fmt(int text, const std::vector<TextArg>& args)
{
    return FormatText(MachineText(text), args);
}

// Null when there is no shell or no bold font; the callers then keep the button's own font.
const QFont* BoldFont()
{
    CTessoraShell* shell = TheShell();
    return shell && shell->m_pFontBold ? shell->m_pFontBold.get() : nullptr;
}

const COLORREF kSelectedBack = RGB(220, 220, 220);

} // namespace

CCanisterChild::CCanisterChild() = default;
CCanisterChild::~CCanisterChild() = default;

// Asked for anew at each use and not kept, so each caller has to deal with null.
CMachine* CCanisterChild::Machine() const
{
    CTessoraApp* app = TheApp();
    return app ? app->GetCurrentMachine() : nullptr;
}

BOOL CCanisterChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    m_bSetup = Args().Get("mode") == "config";
    CTessoraApp* app = TheApp();
    if (!app)
        return FALSE;
    // Set-up lets the operator choose the machine first. The current machine is read only after
    // that, so that a choice made in the dialog counts.
    if (m_bSetup) {
        MachineDialogArgs a;
        a.colGroup = -1;
        a.dispensersOnly = true;
        a.owner = host ? host->PageParent() : nullptr;
        if (RunMachineDialog("CMachineChoiceDlg", a) != IDOK) {
            plat::Beep();
            return FALSE;
        }
    }
    CMachine* machine = Machine();
    if (!machine)
        return FALSE;
    int info = machine->ReadMachineInfo();
    // Results 0 and 3 both let the page open; any other stops it before a window exists.
    if (info != 0 && info != 3) {
        ShellTrace("CANISTERS machine info " + std::to_string(info));
        return FALSE;
    }
    // Kept because the buttons are loaded from and saved to this file for as long as the page
    // lives.
    m_strMachinesFile = app->m_strMachinesFile;
    // More than 32 would run past the buttons: the start-up cuts the same key
    // to 32.
    const int key = int(GetPrivateProfileInt(machine->Section().c_str(), "Canisters", 0, m_strMachinesFile.c_str()));
    m_nCount = ShownCount(key);
    if (m_nCount == 0)
        return FALSE;
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    SetBackBitmap(background);
    // The page is drawn here, not by an HTML page.
    if (View())
        View()->hide();
    setWindowTitle("Olvaro Tessora");

    const QFont* bold = BoldFont();
    for (int n = 0; n < m_nCount; ++n) {
        auto* b = new CCanButton(this);
        b->setObjectName(QString::number(3050 + n));
        const QRect r = CanisterRect(n, m_nCount);
        b->setGeometry(r);
        b->SetButtonMode(CPicButton::ModeToggle);
        b->SetFrameWidth(2);
        // The caption (code and number) sits at the foot of the button.
        b->SetDrawRect(QRect(2, std::max(0, r.height() - 36), r.width() - 4, 34));
        b->SetStyle(CPicButton::StyleVCenter);
        if (bold)
            b->SetFont(bold);
        // Must come before the next test, which relies on the colorant loaded here.
        b->LoadCanister(n, m_strMachinesFile);
        // An empty canister can be neither filled nor purged, so it cannot be picked. In set-up it
        // has to stay enabled, since that is where it gets its colorant.
        if (!m_bSetup && !b->m_pColorant)
            b->setEnabled(false);
        connect(b, &QAbstractButton::clicked, this, [this, n] { OnCanister(n); });
        b->show();
        m_canisters[n] = b;
    }
    RefreshCaptions();

    // Makes the command buttons, which share one column at the right and differ in id, text and
    // height. Only those of the current mode are made; the pointers of the others stay unset and
    // are tested before use.
    auto button = [&](int id, int text, int top) {
        auto* b = new CPicButton(this);
        b->setObjectName(QString::number(id));
        b->setGeometry(490, top, 140, 30);
        b->SetButtonMode(CPicButton::ModePush);
        b->SetFrameWidth(2);
        b->SetStyle(CPicButton::StyleVCenter);
        b->SetTextColor(0);
        if (bold)
            b->SetFont(bold);
        b->SetWindowText(MachineText(text));
        b->show();
        return b;
    };
    if (m_bSetup) {
        m_pSetup = button(3003, 84, 400);
        connect(m_pSetup, &QAbstractButton::clicked, this, [this] { OnSetup(); });
    } else {
        m_pFill = button(3000, 81, 360);
        m_pPurge = button(3002, 57, 400);
        connect(m_pFill, &QAbstractButton::clicked, this, [this] { OnFill(); });
        connect(m_pPurge, &QAbstractButton::clicked, this, [this] { OnPurge(); });
    }
    m_pFillPos = button(3001, 56, 440);
    // Disabled until OnCanister selects a canister, since the position of one canister is meant.
    m_pFillPos->setEnabled(false);
    connect(m_pFillPos, &QAbstractButton::clicked, this, [this] { OnFillPosition(); });
    ShellTrace("CANISTERS " + std::to_string(m_nCount) + (m_bSetup ? " set-up" : ""));
    return TRUE;
}

CPicButton* CCanisterChild::Button(int id) const
{
    switch (id) {
    case 3000:
        return m_pFill;
    case 3001:
        return m_pFillPos;
    case 3002:
        return m_pPurge;
    case 3003:
        return m_pSetup;
    default:
        // Canister ids follow the count: with 12 canisters, 3050 to 3061 are valid and 3062 gives
        // null.
        return id >= 3050 && id < 3050 + m_nCount ? m_canisters[id - 3050] : nullptr;
    }
}

// The range is tested before the array is touched, so callers may pass the -1 that Selected gives
// for none.
bool CCanisterChild::HasColorant(int n) const
{
    return n >= 0 && n < m_nCount && m_canisters[n] && m_canisters[n]->m_pColorant;
}

// The selection is stored nowhere but in the buttons' check state. OnCanister keeps at most one
// checked, so the first one found is the selection.
int CCanisterChild::Selected() const
{
    for (int n = 0; n < m_nCount; ++n)
        if (m_canisters[n] && m_canisters[n]->GetCheck())
            return n;
    return -1;
}

void CCanisterChild::RefreshCaptions()
{
    // All buttons get one common scale, the largest capacity among canisters with a colorant: 1000
    // and 2000 give 2000 for both. It takes a loop of its own because the scale must be final
    // before the first button is repainted.
    double scale = 0;
    for (int n = 0; n < m_nCount; ++n)
        if (HasColorant(n))
            scale = std::max(scale, m_canisters[n]->m_dCapacity);
    for (int n = 0; n < m_nCount; ++n) {
        CCanButton* b = m_canisters[n];
        if (!b)
            continue;
        b->m_dScale = scale;
        if (b->m_pColorant) {
            b->SetWindowText(FormatText("%s\n%d", {b->m_pColorant->m_strCode, (long long)(n + 1)}));
            // A name from the data is text, never markup.
            b->setToolTip(Qt::convertFromPlainText(plat::ToQ(b->m_pColorant->m_strName)));
        } else {
            b->SetWindowText(FormatText("\n%d", {(long long)(n + 1)}));
            b->setToolTip({});
        }
        b->repaint();
    }
}

// Replaces what the buttons hold by what the machines file says, so a level not yet saved there
// would be lost.
void CCanisterChild::Reload()
{
    for (int n = 0; n < m_nCount; ++n)
        if (m_canisters[n])
            m_canisters[n]->LoadCanister(n, m_strMachinesFile);
    RefreshCaptions();
}

void CCanisterChild::OnCanister(int n)
{
    CCanButton* clicked = Canister(n);
    if (!clicked)
        return;
    // The toggle itself is ours: the button's check is the selection.
    const bool wasSelected = clicked->GetCheck() != 0;
    // Clears every button, which is why the clicked one's state was read before. Clicking the
    // selected canister again therefore ends with none selected, and the actions then apply to
    // all.
    for (int i = 0; i < m_nCount; ++i) {
        if (!m_canisters[i])
            continue;
        m_canisters[i]->SetCheck(0);
        m_canisters[i]->SetBackColor(COLORREF(-1));
    }
    if (wasSelected) {
        if (m_pFillPos)
            m_pFillPos->setEnabled(false);
    } else {
        clicked->SetCheck(1);
        clicked->SetBackColor(kSelectedBack);
        // A selection alone is not enough: the machine must also have m_bFillButton set for the
        // position button to be enabled.
        CMachine* m = Machine();
        if (m_pFillPos)
            m_pFillPos->setEnabled(m && m->m_bFillButton);
    }
    for (int i = 0; i < m_nCount; ++i)
        if (m_canisters[i])
            m_canisters[i]->update();
    update();
}

void CCanisterChild::OnFillPosition()
{
    CMachine* m = Machine();
    const int n = Selected();
    if (!m || n < 0)
        return;
    CMachineWait wait(-1);
    // PrepareFill has the first say. Only a driver that does not support it gets the plain turn; a
    // failure ends here and no turn is tried.
    if (m->PrepareFill(n, Owner()) == machine::kNotSupported)
        m->TurnToCanister(n);
}

void CCanisterChild::OnFill()
{
    CMachine* m = Machine();
    CTessoraApp* app = TheApp();
    if (!m || !app)
        return;
    // A driver that runs the filling itself ends the matter here, whether it succeeded or not; the
    // page's own dialog is for kNotSupported only.
    int r = m->FillCanisters(Owner());
    ShellTrace("CANISTERS fill " + std::to_string(r));
    if (r != machine::kNotSupported)
        return;
    const int sel = Selected();
    // No selection means every canister with a colorant, so the operator has to agree first.
    if (sel < 0 && plat::MessageBox(MachineText(83), {}, MB_OKCANCEL | MB_ICONQUESTION, Owner()) != IDOK)
        return;
    CFillDlg dlg(m->m_nFillSide, this);
    const int mode = dlg.DoModal();
    if (mode == 0)
        return;
    // The chosen side is kept with the machine and, unless it is -1, written to the ini file under
    // the machine's kind.
    m->m_nFillSide = dlg.m_nSide;
    if (m->m_nFillSide != -1)
        WritePrivateProfileString(m->m_strKind.c_str(), "FillSide", std::to_string(m->m_nFillSide).c_str(),
                                  app->m_strIniFile.c_str());
    std::string overflow;
    for (int n = 0; n < m_nCount; ++n) {
        if ((sel >= 0 && n != sel) || !HasColorant(n))
            continue;
        CCanButton* b = m_canisters[n];
        if (m->m_bFillButton) {
            int answer = plat::MessageBox(Fmt(358, {(long long)(n + 1), b->m_pColorant->m_strCode}), {},
                                          MB_YESNOCANCEL | MB_ICONQUESTION, Owner());
            // Cancel ends the round, but canisters already done stay filled and saved. No skips
            // just this one.
            if (answer == IDCANCEL)
                break;
            if (answer == IDNO)
                continue;
            // A canister that did not reach its fill place (the machine has
            // said why) is not filled.
            const int placed = m->SetFillOffset(n, Owner());
            // kNotSupported counts as placed, so a driver without this step does not block the
            // filling.
            if (placed != 0 && placed != machine::kNotSupported)
                break;
        }
        // The level before it is limited, worked out now because the next step changes m_dLevel.
        // With 900 in a canister of 1000, adding 250 wants 1150, so 150 is reported as left over.
        // Filling to capacity uses 0 here and so reports nothing.
        const double wanted = mode == 1 ? b->m_dLevel + dlg.m_nAmount : mode == 2 ? double(dlg.m_nAmount) : 0.0;
        if (wanted > b->m_dCapacity)
            overflow += MachineTextFilled(5605, {std::to_string(n + 1), b->m_pColorant->m_strCode,
                                                 FormatText("%g", {wanted - b->m_dCapacity}) + " " + MachineText(99)}) +
                        "\n";
        b->m_dLevel = FilledLevel(mode, dlg.m_nAmount, b->m_dLevel, b->m_dCapacity);
        // Saved canister by canister, so a later cancel loses nothing. The machine is then told
        // the new level by colorant code, not by canister number.
        b->SaveCanister(n, m_strMachinesFile);
        m->SetCanisterLevel(b->m_pColorant->m_strCode.c_str(), b->m_dLevel);
        b->repaint();
    }
    m_bChanged = TRUE;
    update();
    // The level stops at the capacity; what did not fit is still in the
    // operator's tin.
    if (!overflow.empty())
        plat::MessageBox(MachineText(5604) + "\n" + overflow, {}, MB_OK | MB_ICONEXCLAMATION, Owner());
}

void CCanisterChild::OnPurge()
{
    CMachine* m = Machine();
    CTessoraApp* app = TheApp();
    if (!m || !app)
        return;
    CMachineWait wait(-1);
    // Asks with -1 whether the driver has a purge of its own. Only kNotSupported leads on to the
    // page's dialog.
    int r = m->Purge(-1, nullptr, nullptr, Owner());
    ShellTrace("CANISTERS purge " + std::to_string(r));
    if (r != machine::kNotSupported) {
        // The machine purged by itself and keeps its own levels.
        Reload();
        return;
    }
    const int sel = Selected();
    if (sel < 0 && plat::MessageBox(MachineText(82), {}, MB_OKCANCEL | MB_ICONQUESTION, Owner()) != IDOK)
        return;
    CPurgeDlg dlg(this);
    dlg.m_dQuantity = 1.0;
    const int result = dlg.DoModal();
    if (result == 0)
        return;
    // Turns the dialog's answer into whole machine units. An amount that comes out at zero or less
    // purges nothing.
    const int quantity = CPurgeDlg::ToMachineUnits(result, dlg.m_dQuantity, m->m_dUnit, m->m_dFraction);
    if (quantity <= 0)
        return;
    // In debug mode the machine is not called, so the levels must not go down either.
    if (app->m_nDebug) {
        ShellTrace("CANISTERS purge skipped (debug)");
        update();
        return;
    }
    if (sel < 0) {
        std::vector<bool> with(static_cast<size_t>(m_nCount), false);
        for (int n = 0; n < m_nCount; ++n)
            with[size_t(n)] = HasColorant(n);
        // Only canisters with a colorant: a 0 in the list would make a driver
        // purge canister 0, or every canister.
        PurgeLists l = PurgeOfAll(with, quantity);
        if (l.numbers.empty())
            return;
        // First asks for all canisters at once with a count of 0 and no numbers. A driver that
        // does not know this form gets the explicit list instead.
        int done = m->Purge(0, nullptr, l.quantities.data(), Owner());
        if (done == machine::kNotSupported)
            done = m->Purge(int(l.numbers.size()), l.numbers.data(), l.quantities.data(), Owner());
        ShellTrace("CANISTERS purge all " + std::to_string(l.numbers.size()) + " -> " + std::to_string(done));
        // Levels go down only after a finished purge. UpdateCanisterLevel takes the index from 0
        // and an amount in cc, whereas Purge took numbers from 1 and machine units.
        if (done == machine::kDone) {
            for (int n : l.canisters)
                m_canisters[n]->m_dLevel = m->UpdateCanisterLevel(n, m->ToCc(quantity), FALSE, nullptr);
            m_bChanged = TRUE;
            Reload();
        }
    } else {
        // The driver counts from 1, so the canister with index 4 is purged as number 5. Its level
        // is updated by index again below.
        int number = sel + 1;
        int done = m->Purge(1, &number, &quantity, Owner());
        ShellTrace("CANISTERS purge " + std::to_string(number) + " -> " + std::to_string(done));
        if (done == machine::kDone) {
            m_canisters[sel]->m_dLevel = m->UpdateCanisterLevel(sel, m->ToCc(quantity), FALSE, nullptr);
            m_canisters[sel]->repaint();
            m_bChanged = TRUE;
        }
    }
    update();
}

void CCanisterChild::OnSetup()
{
    CMachine* m = Machine();
    CTessoraApp* app = TheApp();
    if (!m || !app)
        return;
    const int sel = Selected();
    if (sel < 0 && plat::MessageBox(MachineText(85), {}, MB_OKCANCEL | MB_ICONQUESTION, Owner()) != IDOK)
        return;
    // The fields start from the selected canister, or the first with a
    // colorant.
    int from = sel >= 0 && HasColorant(sel) ? sel : -1;
    // The loop ends at the first hit because from is then no longer negative. Without a colorant
    // anywhere, canister 0 supplies the values.
    for (int n = 0; from < 0 && n < m_nCount; ++n)
        if (HasColorant(n))
            from = n;
    if (from < 0)
        from = 0;
    const std::string number = sel >= 0 ? std::to_string(sel + 1) : MachineText(86);
    // -1 stands for no colorant: an empty canister, or all canisters at once.
    const int colorant = sel >= 0 && HasColorant(sel) ? m_canisters[sel]->m_nColorant : -1;
    CCanisterSetupDlg dlg(number, m->m_nColGroup, colorant, sel < 0, this);
    const CCanButton* src = m_canisters[from];
    dlg.m_strCapacity = FormatText("%g", {src->m_dCapacity});
    dlg.m_strReserve = FormatText("%g", {src->m_dReserve});
    dlg.m_strLevel = FormatText("%g", {src->m_dLevel});
    if (dlg.DoModal() != IDOK)
        return;
    double cap = 0, res = 0, lvl = 0;
    CCanisterSetupDlg::ParseNumber(dlg.m_strCapacity, cap);
    CCanisterSetupDlg::ParseNumber(dlg.m_strReserve, res);
    CCanisterSetupDlg::ParseNumber(dlg.m_strLevel, lvl);
    // Without a selection, capacity, reserve and level go to every canister, empty ones included,
    // but each keeps its own colorant.
    for (int n = 0; n < m_nCount; ++n) {
        if (sel >= 0 && n != sel)
            continue;
        CCanButton* b = m_canisters[n];
        b->m_dCapacity = cap;
        b->m_dReserve = res;
        b->m_dLevel = lvl;
        if (sel >= 0) {
            CColorantRec* c = dlg.m_nColorant >= 0 ? app->GetColorant(dlg.m_nColorant) : nullptr;
            // Choosing no colorant empties the canister. The reset is saved below like any other
            // change.
            if (!c) {
                b->ResetCanister();
            } else {
                // Pointer, index and colour belong together: the page tests the pointer, while the
                // next set-up starts from the index. Changing one alone would make them disagree.
                b->m_pColorant = c;
                b->m_nColorant = dlg.m_nColorant;
                b->m_crFill = c->m_crColor;
                b->m_bShowCanister = TRUE;
            }
        }
        b->SaveCanister(n, m_strMachinesFile);
    }
    ShellTrace("CANISTERS set-up " + (sel >= 0 ? std::to_string(sel + 1) : std::string("all")));
    RefreshCaptions();
    update();
}

void CCanisterChild::OnActivate(BOOL)
{
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        m_pHost->SetTitle(MachineText(330).c_str());
    }
}

void CCanisterChild::OnClose(BOOL)
{
    CMachine* m = Machine();
    // Only a fill or purge that changed levels leads to this call. It passes no colorant code,
    // unlike the call for each canister in OnFill, and shows the wait cursor because the operator
    // has to wait for it.
    if (m_bChanged && m) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m->SetCanisterLevel(nullptr, 0);
        QApplication::restoreOverrideCursor();
    }
}

// Draws the machine's name on top and, for a selected canister, a table of five rows below.
// OnCanister and the actions call update() so that the table follows the selection and the levels.
void CCanisterChild::paintEvent(QPaintEvent* e)
{
    CChildWnd::paintEvent(e);
    QPainter p(this);
    QFont f("Arial");
    f.setPixelSize(14);
    f.setWeight(QFont::Weight(600));
    p.setFont(f);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    CMachine* m = Machine();
    if (m)
        p.drawText(QRect(10, 5, 620, 20), Qt::AlignCenter | Qt::TextSingleLine, plat::ToQ(m->m_strDescr));
    const int n = Selected();
    if (n < 0)
        return;
    const CCanButton* b = m_canisters[n];
    p.setBrush(Qt::NoBrush);
    // An outline is drawn one pixel beyond the rectangle's size, so it is made smaller by one to
    // end at 479 and 469, where the inner lines end.
    p.drawRect(QRect(10, 360, 470, 110).adjusted(0, 0, -1, -1));
    for (int y : {382, 404, 426, 448})
        p.drawLine(10, y, 479, y);
    p.drawLine(155, 360, 155, 469);
    std::vector<std::string> values;
    values.push_back(FormatText("%d", {(long long)(n + 1)}));
    if (b->m_pColorant) {
        values.push_back(b->m_pColorant->m_strCode + " - " + b->m_pColorant->m_strName);
        values.push_back(FormatText("%g cc", {b->m_dCapacity}));
        values.push_back(FormatText("%g cc", {b->m_dReserve}));
        values.push_back(FormatText("%g cc", {b->m_dLevel}));
    } else {
        values.push_back(MachineText(348));
    }
    // Rows are 22 high from 360, so row 4 starts at 448, on the last dividing line.
    for (int row = 0; row < 5; ++row) {
        const QRect line(15, 360 + 22 * row, 135, 22);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, plat::ToQ(MachineText(70 + row)));
        // All five labels are drawn, but an empty canister has only two values, its number and
        // text 348; the other cells stay blank.
        if (size_t(row) < values.size())
            p.drawText(QRect(160, 360 + 22 * row, 315, 22), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       plat::ToQ(values[size_t(row)]));
    }
}
