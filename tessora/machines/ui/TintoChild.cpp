/*
 * Runs the service page of a tinting machine: its links arrive as WM_COMMAND numbers, which
 * OnCommand turns into calls on the machine. The page keeps no machine pointer and asks the
 * application for the current one. Create builds the window, loads a page and adds the bar. The
 * first activation then notes the current machine's index, may switch to a dispenser and loads its
 * page; OnClose puts the index back. OnPageLoaded sets which links of the loaded page are on.
 */
#include "tessora/machines/ui/TintoChild.h"

#include "tessora/machines/Machine.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/PageNames.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/PicButton.h"

#include "platform/profile.h"
#include "platform/prompt.h"

#include <algorithm>

TESSORA_IMPLEMENT_PAGE(CTintoChild)

namespace tinto_page {

// A count outside 0 to 32 is clamped: 40 gives 1 to 32, and 0 or a negative count gives an empty
// list.
std::vector<int> PurgeNumbers(int count)
{
    std::vector<int> numbers;
    for (int i = 1; i <= std::clamp(count, 0, 32); ++i)
        numbers.push_back(i);
    return numbers;
}

// Entry i is the link that value i of ElementStates switches. A command added here needs its value
// pushed at the same place there, and one more false in the list for a null machine.
const int kSwitched[8] = {CTintoChild::kCmdShelf,
                          CTintoChild::kCmdServiceWindow,
                          CTintoChild::kCmdCalibrate,
                          CTintoChild::kCmdAgitationOn,
                          CTintoChild::kCmdAgitationOff,
                          CTintoChild::kCmdRecirculationOn,
                          CTintoChild::kCmdRecirculationOff,
                          CTintoChild::kCmdTimerSettings};

std::vector<bool> ElementStates(CMachine* m)
{
    std::vector<bool> on;
    if (!m)
        return std::vector<bool>(8, false);
    on.push_back(m->m_nOption[1] != 0);
    on.push_back(m->HasServiceWindow() != FALSE);
    on.push_back(m->HasCalibration() != FALSE);
    // Pushed twice because the on and off links, entries 3 and 4 of kSwitched, depend on one
    // ability; recirculation does the same for entries 5 and 6.
    on.push_back(m->HasAgitation() != FALSE);
    on.push_back(m->HasAgitation() != FALSE);
    on.push_back(m->HasRecirculation() != FALSE);
    on.push_back(m->HasRecirculation() != FALSE);
    on.push_back(m->HasTimerSettings() != FALSE);
    return on;
}

} // namespace tinto_page

using namespace tinto_page;

namespace {

CMachine* Current()
{
    CTessoraApp* app = TheApp();
    return app ? app->GetCurrentMachine() : nullptr;
}

// Makes the machine current by its place in the application's list; a
// machine not in the list changes nothing.
void SelectMachine(CMachine* m)
{
    CTessoraApp* app = TheApp();
    if (!app || !m)
        return;
    // SetCurrentMachine takes a place in the full list, so the pointer is looked up there instead
    // of passing on an index counted over dispensers.
    for (int i = 0; i < app->m_Machines.Size(); ++i)
        if (app->m_Machines[i].object == m) {
            app->SetCurrentMachine(i);
            return;
        }
}

int IniInt(const char* key, int def)
{
    CTessoraApp* app = TheApp();
    return app ? int(GetPrivateProfileInt("Timers", key, def, app->m_strIniFile.c_str())) : def;
}

void WriteIniInt(const char* key, int value)
{
    if (CTessoraApp* app = TheApp())
        WritePrivateProfileString("Timers", key, std::to_string(value).c_str(), app->m_strIniFile.c_str());
}

} // namespace

CTintoChild::CTintoChild() = default;
CTintoChild::~CTintoChild() = default;

// A machine of kind FAST asks for TINTO_FAST.HTM first. The folder is joined from two settings
// with no separator added, so those strings must bring their own. The shared page's name is
// returned whether or not its load succeeds.
std::string CTintoChild::LoadMachinePage()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return {};
    CMachine* m = Current();
    const std::string folder = app->m_strBacksDir + app->m_strLanguage;
    const std::string own = "TINTO_" + (m ? m->m_strKind : std::string()) + ".HTM";
    if (LoadPage(folder + own, TRUE, TRUE))
        return own;
    LoadPage(folder + "TINTO.HTM", TRUE, TRUE);
    return "TINTO.HTM";
}

BOOL CTintoChild::Create(PageHost* host, int ctrlId, const QImage*)
{
    if (!CreateWnd(host, ctrlId))
        return FALSE;
    LoadMachinePage();
    CTessoraShell* shell = TheShell();
    m_pMachineButton = new CPicButton(this);
    m_pMachineButton->setObjectName("2123");
    m_pMachineButton->setGeometry(10, 450, 200, 20);
    m_pMachineButton->SetButtonMode(CPicButton::ModePlain);
    if (shell && shell->m_pFontNormal)
        m_pMachineButton->SetFont(shell->m_pFontNormal.get());
    m_pMachineButton->SetStyle(3);
    m_pMachineButton->SetTextColor(0);
    m_pMachineButton->SetBackColor(RGB(255, 255, 255));
    m_pMachineButton->SetDrawRect(QRect(3, 0, 200 - 6, 20));
    m_pChoiceButton = new CPicButton(this);
    m_pChoiceButton->setObjectName(QString::number(kCmdChooseMachine));
    m_pChoiceButton->setGeometry(210, 450, 30, 20);
    m_pChoiceButton->SetButtonMode(CPicButton::ModePush);
    m_pChoiceButton->SetFrameWidth(2);
    if (shell && shell->m_pFontBold)
        m_pChoiceButton->SetFont(shell->m_pFontBold.get());
    m_pChoiceButton->SetStyle(CPicButton::StyleVCenter);
    m_pChoiceButton->SetTextColor(0);
    m_pChoiceButton->SetWindowText("...");
    connect(m_pChoiceButton, &QAbstractButton::clicked, this, [this] { OnCommand(kCmdChooseMachine); });
    // A child added to a window that is already visible stays hidden until it is shown, and
    // raising puts the bar above the page loaded before it.
    for (CPicButton* b : {m_pMachineButton, m_pChoiceButton}) {
        b->show();
        b->raise();
    }
    return TRUE;
}

void CTintoChild::OnActivate(BOOL first)
{
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        m_pHost->SetTitle(MachineText(329).c_str());
    }
    // The value -2 lets the selection run once. A later run would save the page's own choice of
    // dispenser as the machine to go back to.
    if (first && m_nSavedMachine == -2)
        SelectMachineOnFirstActivation();
}

void CTintoChild::SelectMachineOnFirstActivation()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    // Must be read before any SelectMachine below, which changes the index that OnClose restores.
    m_nSavedMachine = app->m_Machines.CurrentIndex();
    CMachine* m = Current();
    // A current dispenser is kept. Otherwise the first dispenser whose colorant group equals the
    // "group" argument is taken, and if the argument is absent (-1) or nothing matches, the first
    // dispenser in the list.
    if (!m || !m->IsDispenser()) {
        const int group = Args().GetInt("group", -1);
        const int count = app->GetMachineCount(TRUE, FALSE);
        if (group != -1)
            for (int i = 0; i < count; ++i) {
                CMachine* d = app->GetMachine(i, TRUE, FALSE);
                if (d && d->m_nColGroup == group) {
                    SelectMachine(d);
                    break;
                }
            }
        // Read again, since the search above may have changed the current machine.
        m = Current();
        if ((!m || !m->IsDispenser()) && count > 0)
            SelectMachine(app->GetMachine(0, TRUE, FALSE));
    }
    m = Current();
    ShellTrace("TINTO machine " + std::to_string(app->m_Machines.CurrentIndex()) + " (was " +
               std::to_string(m_nSavedMachine) + ")");
    if (m && m->IsDispenser()) {
        LoadMachinePage();
        ShowMachineName();
    }
}

void CTintoChild::ShowMachineName()
{
    CMachine* m = Current();
    if (m_pMachineButton) {
        m_pMachineButton->SetWindowText(m ? m->m_strDescr : std::string());
        m_pMachineButton->repaint();
    }
}

void CTintoChild::OnClose(BOOL closing)
{
    CTessoraApp* app = TheApp();
    // A saved -1 is restored too, so a page opened with no current machine leaves none behind.
    // With -2 the page was never activated and there is nothing to undo.
    if (closing && app && m_nSavedMachine >= -1) {
        app->SetCurrentMachine(m_nSavedMachine);
        ShellTrace("TINTO restores machine " + std::to_string(m_nSavedMachine));
    }
}

void CTintoChild::OnPageLoaded(int)
{
    CMachine* m = Current();
    const std::vector<bool> on = ElementStates(m);
    // Done at each load because a newly loaded page knows nothing of the states set on the one
    // before.
    for (size_t i = 0; i < on.size(); ++i)
        SetElementValue(kSwitched[i], on[i]);
    // Without a machine the commands that are not switched go off too.
    if (!m)
        for (UINT id : {kCmdReset, kCmdRecirculateOnce, kCmdCanisters, kCmdPurgeAll})
            SetElementValue(id, FALSE);
}

LRESULT CTintoChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The low word of wParam is the command id; the high word, a notification code, is
        // dropped.
        OnCommand(UINT(wParam & 0xFFFF));
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

// Works in two stages. The first switch serves commands that can run without a machine or test for
// one themselves; after the null check, the second may use m freely. Results of the second stage
// are traced at the end, except for the purge, which writes its own trace.
void CTintoChild::OnCommand(UINT id)
{
    ShellTrace("TINTO " + std::to_string(id));
    CTessoraApp* app = TheApp();
    CMachine* m = Current();
    const bool debug = app && app->m_nDebug;
    switch (id) {
    case kCmdChooseMachine: {
        MachineDialogArgs a;
        a.dispensersOnly = true;
        a.owner = this;
        if (RunMachineDialog("CMachineChoiceDlg", a) != IDOK)
            return;
        // The name and page are read from the machine that is current after the dialog, not from
        // m, which was fetched before it. The saved index is left alone, so closing the page still
        // returns to the earlier machine.
        ShowMachineName();
        LoadMachinePage();
        return;
    }
    case kCmdShelf:
        if (m && m->m_nOption[1]) {
            MachineDialogArgs a;
            a.machine = m;
            RunMachineDialog("CShelfDlg", a);
        }
        return;
    case kCmdCanisters:
        if (m_pHost)
            m_pHost->OpenNamedPage(PageOfCommand(id));
        return;
    case kCmdTimerSettings:
        TimerSettings();
        return;
    default:
        break;
    }
    if (!m)
        return;
    // The range relies on the four ids being consecutive, 2950 to 2953. In debug mode these
    // commands end here without reaching the machine.
    if (id >= kCmdAgitationOn && id <= kCmdRecirculationOff && debug)
        return;
    int result = 0;
    switch (id) {
    case kCmdReset: {
        CMachineWait wait(-1);
        result = m->Reset(this);
        // A driver with no reset of its own is initialised instead; any other result, a failure
        // included, is kept as it is.
        if (result == machine::kNotSupported)
            result = m->Initialise();
        break;
    }
    case kCmdRecirculateOnce:
        if (m->HasRecirculation()) {
            CMachineWait wait(-1);
            // Switches on and then off again within one wait. The traced result is that of
            // switching off; a machine without recirculation traces 0.
            m->Recirculation(this, TRUE);
            result = m->Recirculation(this, FALSE);
        }
        break;
    case kCmdServiceWindow: {
        CMachineWait wait(-1);
        result = m->ShowServiceWindow();
        break;
    }
    case kCmdCalibrate: {
        CMachineWait wait(-1);
        result = m->Calibrate();
        break;
    }
    case kCmdPurgeAll:
        PurgeAll(m);
        return;
    case kCmdAgitationOn:
    case kCmdAgitationOff: {
        CMachineWait wait(-1);
        result = m->Agitation(this, id == kCmdAgitationOn);
        break;
    }
    case kCmdRecirculationOn:
    case kCmdRecirculationOff: {
        CMachineWait wait(-1);
        result = m->Recirculation(this, id == kCmdRecirculationOn);
        break;
    }
    default:
        return;
    }
    ShellTrace("TINTO " + std::to_string(id) + " -> " + std::to_string(result));
}

// Tries three forms of the call and goes on to the next just when the machine answers
// kNotSupported, so a purge that failed for another reason is not repeated. First comes -1 with no
// lists, then 0 with canisters 1 to 32, then the machine's own count with its numbers.
void CTintoChild::PurgeAll(CMachine* m)
{
    CMachineWait wait(-1);
    int result = m->Purge(-1, nullptr, nullptr, this);
    std::string how = "self";
    if (result == machine::kNotSupported) {
        // Canister numbers run from 1: a 0 would name no canister (or all),
        // and the last would be missed.
        const std::vector<int> numbers = PurgeNumbers(32);
        const std::vector<int> ones(numbers.size(), 1);
        result = m->Purge(0, numbers.data(), ones.data(), this);
        how = "all";
        if (result == machine::kNotSupported) {
            const std::vector<int> own = PurgeNumbers(m->m_nCanisters);
            // The 32 ones are enough here, because PurgeNumbers gives at most 32 numbers. A
            // machine with 16 canisters passes 16 and the first 16 ones are meant for it.
            result = m->Purge(int(own.size()), own.data(), ones.data(), this);
            how = std::to_string(own.size());
        }
    }
    ShellTrace("TINTO purge " + how + " -> " + std::to_string(result));
}

// The dialog works on values read from the ini file, 60 for a missing key. Cancel leaves both file
// and timers as they were.
void CTintoChild::TimerSettings()
{
    MachineDialogArgs a;
    a.owner = this;
    a.machine = Current();
    a.agitDuration = IniInt("Agitation", 60);
    a.agitInterval = IniInt("Agit_Delay", 60);
    a.recDuration = IniInt("Ricirculation", 60);
    a.recInterval = IniInt("Ric_Delay", 60);
    if (RunMachineDialog("CAgitationDlg", a) != IDOK)
        return;
    // The key names, odd spelling included, must match those read above, or saved settings would
    // not be found again.
    WriteIniInt("Agitation", a.agitDuration);
    WriteIniInt("Agit_Delay", a.agitInterval);
    WriteIniInt("Ricirculation", a.recDuration);
    WriteIniInt("Ric_Delay", a.recInterval);
    MachineHost& h = Host();
    const int agit = IniInt("Agit_Delay", 60), ric = IniInt("Ric_Delay", 60);
    // The old timers are stopped before the new ones start. Either hook may be unset in the host,
    // so each is tested.
    if (h.killTimer) {
        h.killTimer(2040);
        h.killTimer(2042);
    }
    if (h.setTimer) {
        // Negative values are raised to 0 before the cast, which would otherwise wrap them to huge
        // unsigned numbers. A delay of 60 is passed as 3,600,000.
        h.setTimer(2040, UINT(std::max(agit, 0)) * 60000u);
        h.setTimer(2042, UINT(std::max(ric, 0)) * 60000u);
    }
    ShellTrace("TINTO timers " + std::to_string(agit) + " " + std::to_string(ric));
}
