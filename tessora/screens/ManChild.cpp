/*
 * Runs the custom formulas menu, an HTML page whose links arrive as WM_COMMAND messages. Create
 * takes the group from the page arguments and picks the page to show; OnCommand then opens the
 * colour window on a fresh formula, opens the formula list, or starts an update. A group of -1
 * means none was given, and the cases treat that differently.
 */
#include "tessora/screens/ManChild.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/TextUtils.h"
#include "tessora/screens/ColorWindowSeam.h"
#include "tessora/shell/FolderDialog.h"
#include "tessora/shell/PageHost.h"
#include "tessora/shell/ShellTrace.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <ctime>

TESSORA_IMPLEMENT_PAGE(CManChild)

namespace {
std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}
} // namespace

BOOL CManChild::Create(PageHost* host, int ctrlId, const QImage* background)
{
    m_nGroup = Args().GetInt("group", -1);
    return CreateHtmlPage(host, ctrlId, background, MenuPageName());
}

// A group number wins over a group name: group 3 gives MANUAL3.HTM, while no number and the name
// "Wood" give MANUAL_Wood.HTM. The name must be a plain file name because it is appended to the
// folder path.
std::string CManChild::MenuPageName() const
{
    const CTessoraApp* app = TheApp();
    const int group = Args().GetInt("group", -1);
    const std::string name = Args().Get("groupName");
    const std::string suffix = group != -1 ? std::to_string(group) : name.empty() ? std::string() : "_" + name;
    if (app && !suffix.empty() && plat::IsPlainFileName("MANUAL" + suffix + ".HTM")) {
        const std::string own = "MANUAL" + suffix + ".HTM";
        if (FileExists(app->m_strBacksDir + app->m_strLanguage + own))
            return own;
    }
    return "MANUAL.HTM";
}

void CManChild::OnActivate(BOOL)
{
    if (m_pHost) {
        m_pHost->SetMenuState(FALSE, FALSE);
        m_pHost->SetTitle(Text(304).c_str());
    }
}

LRESULT CManChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The low word of wParam holds the command number.
    if (msg == WM_COMMAND) {
        OnCommand(UINT(wParam & 0xFFFF));
        return 0;
    }
    return CChildWnd::WindowProc(msg, wParam, lParam);
}

// Builds the formula from the profile. Without an application only the date is set.
CFormulaRec CManChild::NewFormula(int group)
{
    CFormulaRec f;
    CTessoraApp* app = TheApp();
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Day and month are written without leading zeros, unlike TodayText.
    f.m_strDate = std::to_string(tm.tm_mday) + "/" + std::to_string(tm.tm_mon + 1) + "/" +
                  std::to_string(tm.tm_year + 1900);
    if (!app)
        return f;
    const char* cfg = app->m_strProfile.c_str();
    // The units and the default can are where the kit keeps them.
    auto file = [app](const char* key) { return app->Settings().ProfileFor("Options", key).c_str(); };
    auto cfgDouble = [file](const char* key, const char* def) {
        char buf[64] = {};
        GetPrivateProfileString("Options", key, def, buf, sizeof buf, file(key));
        return ParseDecimal(buf);
    };
    double unit = cfgDouble("UnitN", "31.2"), fraction = cfgDouble("UnitD", "192.0");
    BOOL weight = GetPrivateProfileInt("Options", "UnitW", 0, file("UnitW")) != 0;
    // The machine's units replace the profile's only when a group is given and FormulaUnit is set
    // to 0; a missing key counts as 1. Selecting the machine changes the application's current
    // one, not just this formula.
    if (group != -1 && GetPrivateProfileInt("Options", "FormulaUnit", 1, cfg) == 0) {
        app->m_Machines.SelectOfGroup(group);
        if (const ConfiguredMachine* m = app->m_Machines.Current()) {
            unit = m->unit;
            fraction = m->fraction;
            weight = m->weight != 0;
        }
    }
    f.m_dUnit = unit;
    f.m_dFraction = fraction;
    f.m_bWeight = weight;
    f.m_Color.BaseQuantity = DWORD(GetPrivateProfileInt("Options", "DefCan", 1000, file("DefCan")));
    char um[16] = {};
    GetPrivateProfileString("Options", "DefCanUM", "L", um, sizeof um, file("DefCanUM"));
    SetRecText(f.m_Color.BaseUnit, std::string(um).substr(0, 7));
    // The can size is stored in thousandths of its unit, so the defaults 1000 and "L" give "1 L".
    f.m_strPack = FormatDoubleC("%g", f.m_Color.BaseQuantity / 1000.0) + " " + RecText(f.m_Color.BaseUnit);
    // No product chosen yet; products are numbered from 0.
    f.m_nProduct = -1;
    return f;
}

void CManChild::OnCommand(UINT id)
{
    ShellTrace("MANUAL " + std::to_string(id));
    if (!m_pHost)
        return;
    switch (id) {
    case kCmdNewFormula: {
        ColorWindowRequest r;
        r.formula = NewFormula(m_nGroup);
        // The colour window needs a real group, so -1 becomes 0 here, while NewFormula gets the -1
        // and keeps the profile's units.
        r.group = m_nGroup == -1 ? 0 : m_nGroup;
        if (CTessoraApp* app = TheApp())
            app->m_nCurProduct = -1;
        OpenColorWindow(m_pHost, r);
        break;
    }
    case kCmdEditList:
    case kCmdDeleteList:
    case kCmdCopyList:
    case kCmdExportList:
    case kCmdViewList:
        // The command number doubles as the list's mode. A group of -1 is passed on, and the list
        // replaces it with the profile's default group.
        m_pHost->OpenNamedPage("CManListChild", PageArgs().Set("group", m_nGroup).Set("mode", int(id)));
        break;
    case kCmdManualUpdate:
        OnManualUpdate();
        break;
    default:
        break;
    }
}

void CManChild::OnManualUpdate()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return;
    char start[1024] = {};
    // The list's export writes this same key, so browsing begins at the folder last exported to.
    GetPrivateProfileString("Directories", "ManualUpdate", "", start, sizeof start, app->m_strIniFile.c_str());
    std::string folder = BrowseFolder(this, Text(412).c_str(), start);
    if (folder.empty())
        return;
    if (app->UpdateFromArchive(FALSE, plat::WithTrailingSlash(folder), TRUE))
        plat::MessageBox(Text(115), {}, MB_OK);
    else
        plat::MessageBox(Text(116), {}, MB_OK | MB_ICONSTOP);
}
