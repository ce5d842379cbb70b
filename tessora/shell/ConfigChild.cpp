/*
 * Turns the commands of the configuration page into actions. OnPageLoaded sets which entries are
 * available from the machines at hand; WindowProc takes WM_COMMAND and passes the id to OnCommand.
 * From there a command opens another page through the host, is posted on to the main window, or
 * runs a dialog or data update here and reports the outcome. Without a host, a command is only
 * traced.
 */
#include "tessora/shell/ConfigChild.h"

#include "tessora/core/MatchLinks.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/NamedDialogs.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/PageNames.h"
#include "tessora/shell/ShellCommands.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/UpdateSourceDlg.h"

#include "platform/prompt.h"

TESSORA_IMPLEMENT_PAGE(CConfigChild)

namespace {
// A reference is returned, so the empty text must be static to remain valid after the call when
// there is no application.
const std::string& Text(int n)
{
    static const std::string empty;
    return TheApp() ? TheApp()->GetText(n) : empty;
}
} // namespace

BOOL CConfigChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    return CreateHtmlPage(host, ctrlId, background, "CONFIG.HTM", FALSE);
}

void CConfigChild::OnActivate(BOOL)
{
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        m_pHost->SetTitle(Text(322).c_str());
    }
}

// The element values can be set only once the HTML document is there. Command numbers serve as
// element ids. Statistics is on when a machine with balances is counted or when any machine can
// dispense under the manual setting; without an application both entries are off.
void CConfigChild::OnPageLoaded(int)
{
    CTessoraApp* app = TheApp();
    int dispensers = app ? app->GetMachineCount(TRUE, FALSE) : 0;
    int withBalances = app ? app->GetMachineCount(TRUE, TRUE) : 0;
    bool manual = app && app->Settings().Get(settings::key::OptionsManualDispense) != 0;
    SetElementValue(kCmdCanisters, dispensers > 0);
    SetElementValue(kCmdStatistics, withBalances > 0 || (app && app->m_Machines.AnyCanDispense(manual)));
}

LRESULT CConfigChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Only the low 16 bits hold the command; the high word may carry a notification code. For
    // example 0x00010C1D gives 0x0C1D, which is 3101, the canisters.
    if (msg == WM_COMMAND) {
        OnCommand(UINT(wParam & 0xFFFF));
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

void CConfigChild::OnCommand(UINT id)
{
    ShellTrace("CONFIG " + std::to_string(id));
    if (!m_pHost)
        return;
    switch (id) {
    case kCmdPrices:
    case kCmdStatistics:
        // Both work on the main window's preselected group.
        m_pHost->OpenNamedPage(PageOfCommand(id), Args());
        break;
    case kCmdCanisters:
        // The canister page opens in its configuration mode.
        m_pHost->OpenNamedPage(PageOfCommand(id), PageArgs().Set("mode", "config"));
        break;
    // The cast gives null when the host's parent is not a CWnd, and the command is then dropped.
    case kCmdMonitor:
        // The monitor calibration is the main window's command: one dialog,
        // whichever page asks for it.
        if (auto* main = dynamic_cast<CWnd*>(m_pHost->PageParent()))
            main->PostMessage(WM_COMMAND, kCmdMonitor, 0);
        break;
    case kCmdUpdateFromPackage: {
        // Update from a package: where from, then the copy and data update.
        CUpdateSourceDlg dlg(this);
        if (plat::DoModal("CUpdateSourceDlg", [&dlg] { return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL; },
                          this) != IDOK)
            break;
        // OK with an empty path or an unknown choice ends the command without a message, before
        // any import or update starts.
        if (dlg.m_strPath.empty() || (dlg.m_nChoice != 0 && dlg.m_nChoice != 1))
            break;
        int result = 0;
        if (dlg.m_nChoice == 1) {
            // A partner program's export of products and formulas.
            result = TheApp() && ImportPartnerExport(dlg.m_strPath) ? 1 : 0;
            ShellTrace("PARTNER IMPORT " + std::to_string(result));
        } else {
            result = TheApp() ? TheApp()->UpdateFromArchive(dlg.m_bOnlyNewer, dlg.m_strPath, FALSE) : 0;
            ShellTrace("UPDATE FROM ARCHIVE " + std::to_string(result));
        }
        if (result)
            plat::MessageBox(Text(115), {}, MB_OK, this);
        else
            plat::MessageBox(Text(116), {}, MB_OK | MB_ICONSTOP, this);
        break;
    }
    case kCmdUpdateDatabases: {
        // Yes asks for a rebuild and No for an update without one; Cancel does nothing. The second
        // button, No, is the default, so a plain Enter does not rebuild.
        int answer = plat::MessageBox(Text(374), Text(45), MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, this);
        if (answer == IDCANCEL)
            break;
        // With no hook installed the update counts as failed and the operator sees text 116.
        bool ok = Hooks().updateDatabases ? Hooks().updateDatabases(answer == IDYES) : false;
        if (ok)
            plat::MessageBox(Text(115), {}, MB_OK, this);
        else
            plat::MessageBox(Text(116), {}, MB_OK | MB_ICONSTOP, this);
        break;
    }
    case kCmdInstrument: {
        // The instrument choice, built by the instruments' side (it traces
        // the chosen key); the main page follows the key when shown.
        std::optional<int> result = RunNamedDialog("CInstrumentDlg", this);
        // An empty result, meaning no answer from the named dialog, is not traced as unchanged.
        if (result && *result != IDOK)
            ShellTrace("INSTRUMENT unchanged");
        break;
    }
    default:
        break;
    }
}
