/*
 * Holds one process-wide table of replaceable functions and fills its empty entries with defaults
 * that write trace lines or ask the application object. An entry that is already set is left
 * alone, so other code can install its functions before or after this runs, and a second call
 * changes nothing.
 */
#include "tessora/shell/ShellHooks.h"

#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/WelcomeDlg.h"

ShellHooks& Hooks()
{
    static ShellHooks hooks;
    return hooks;
}

void InstallDefaultHooks()
{
    // loadMachines, closeDatabases and instrumentExists get no default, so callers must test them
    // before calling.
    ShellHooks& h = Hooks();
    if (!h.openMachines)
        h.openMachines = [](CMainW*) {
            ShellTrace("MACHINES open " + std::to_string(TheApp() ? TheApp()->m_Machines.Size() : 0));
        };
    if (!h.machineTimer)
        h.machineTimer = [](CMainW*, UINT id) { ShellTrace("MACHINES tick " + std::to_string(id)); };
    if (!h.startupDone)
        h.startupDone = [](CMainW*) { ShellTrace("MACHINES startup done"); };
    if (!h.closeMachines)
        h.closeMachines = [](CMainW*) { ShellTrace("MACHINES close"); };
    // Does nothing, yet it is needed: calling an empty std::function throws.
    if (!h.asyncMessage)
        h.asyncMessage = [](CMainW*, WPARAM, LPARAM) {};
    if (!h.welcome)
        h.welcome = CWelcomeDlg::RunOverMainWindow;
    if (!h.countColorantsOfGroup)
        h.countColorantsOfGroup = [](int group) { return TheApp() ? TheApp()->CountColorantsOfGroup(group) : 0; };
    // Until the database update is part of the program, the update loads the
    // product and colorant lists.
    if (!h.updateDatabases)
        h.updateDatabases = [](bool) {
            CTessoraApp* app = TheApp();
            if (!app)
                return false;
            app->LoadProducts();
            app->LoadColorants();
            ShellTrace("LISTS " + std::to_string(app->GetProductCount()) + " products " +
                       std::to_string(app->GetColorantCount()) + " colorants");
            return true;
        };
    if (!h.currentProductCode)
        h.currentProductCode = [] {
            CTessoraApp* app = TheApp();
            // With 5 products the indexes 0 to 4 pass, while -1 and 5 give the empty code.
            if (!app || app->m_nCurProduct < 0 || app->m_nCurProduct >= app->GetProductCount())
                return std::string();
            const CProductRec* p = app->GetProduct(app->m_nCurProduct);
            // m_strCodeVC wins when it is filled; otherwise m_strCode is used.
            return p->m_strCodeVC.empty() ? p->m_strCode : p->m_strCodeVC;
        };
}
