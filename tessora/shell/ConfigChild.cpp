#include "ConfigChild.h"

#include "MainW.h"
#include "ShellHooks.h"
#include "ShellTrace.h"
#include "TessoraApp.h"
#include "tessora/core/UpdateSourceDlg.h"

#include "platform/prompt.h"

TESSORA_IMPLEMENT_PAGE(CConfigChild)

namespace {
const std::string& Text(int n)
{
    static const std::string empty;
    return TheApp() ? TheApp()->GetText(n) : empty;
}
} // namespace

BOOL CConfigChild::Create(CMainW* parent, int ctrlId, const QImage* background)
{
    SetBackBitmap(background);
    if (!CreateWnd(parent, ctrlId))
        return FALSE;
    CTessoraApp* app = TheApp();
    if (app)
        LoadPage(app->m_strBacksDir + app->m_strLanguage + "CONFIG.HTM", TRUE, FALSE);
    return TRUE;
}

void CConfigChild::OnActivate(BOOL)
{
    if (m_pMainW) {
        m_pMainW->SetMenuState(FALSE, FALSE);
        m_pMainW->SetTitle(Text(322).c_str());
    }
}

void CConfigChild::OnPageLoaded(int)
{
    const ShellHooks& h = Hooks();
    int dispensers = h.machineCount ? h.machineCount(true, false) : 0;
    int withBalances = h.machineCount ? h.machineCount(true, true) : 0;
    SetElementValue(3101, dispensers > 0);
    SetElementValue(3102, withBalances > 0 || (h.anyMachineCanDispense && h.anyMachineCanDispense()));
}

LRESULT CConfigChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        OnCommand(UINT(wParam & 0xFFFF));
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

void CConfigChild::OnCommand(UINT id)
{
    ShellTrace("CONFIG " + std::to_string(id));
    if (!m_pMainW)
        return;
    switch (id) {
    case 3100:
        m_pMainW->OpenNamedPage("CPriceChild");
        break;
    case 3101:
        // The canister page opens in its configuration mode.
        m_pMainW->OpenNamedPage("CCanisterChild");
        break;
    case 3102:
        m_pMainW->OpenNamedPage("CStatChild");
        break;
    case 3103: {
        // Update from a package: where from, then the copy and data update.
        CUpdateSourceDlg dlg(this);
        if (plat::DoModal("CUpdateSourceDlg", [&dlg] { return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL; },
                          this) != IDOK)
            break;
        if (dlg.m_nChoice != 0 || dlg.m_strPath.empty()) // outside programs are not taken in here
            break;
        int result = TheApp() ? TheApp()->UpdateFromArchive(dlg.m_bOnlyNewer, dlg.m_strPath, FALSE) : 0;
        ShellTrace("UPDATE FROM ARCHIVE " + std::to_string(result));
        if (result)
            plat::MessageBox(Text(115), {}, MB_OK, this);
        break;
    }
    case 3104: {
        int answer = plat::MessageBox(Text(374), Text(45), MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, this);
        if (answer == IDCANCEL)
            break;
        bool ok = Hooks().updateDatabases ? Hooks().updateDatabases(answer == IDYES) : false;
        if (ok)
            plat::MessageBox(Text(115), {}, MB_OK, this);
        else
            plat::MessageBox(Text(116), {}, MB_OK | MB_ICONSTOP, this);
        break;
    }
    default:
        break;
    }
}
