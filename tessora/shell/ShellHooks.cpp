#include "ShellHooks.h"

#include "ProductRec.h"
#include "ShellTrace.h"
#include "TessoraApp.h"

ShellHooks& Hooks()
{
    static ShellHooks hooks;
    return hooks;
}

std::vector<ConfiguredMachine>& ConfiguredMachines()
{
    static std::vector<ConfiguredMachine> machines;
    return machines;
}

int& CurrentMachineIndex()
{
    static int index = -1;
    return index;
}

void InstallDefaultHooks()
{
    ShellHooks& h = Hooks();
    if (!h.openMachines)
        h.openMachines = [](CMainW*) { ShellTrace("MACHINES open " + std::to_string(ConfiguredMachines().size())); };
    if (!h.machineTimer)
        h.machineTimer = [](CMainW*, UINT id) { ShellTrace("MACHINES tick " + std::to_string(id)); };
    if (!h.startupDone)
        h.startupDone = [](CMainW*) { ShellTrace("MACHINES startup done"); };
    if (!h.closeMachines)
        h.closeMachines = [](CMainW*) { ShellTrace("MACHINES close"); };
    if (!h.asyncMessage)
        h.asyncMessage = [](CMainW*, WPARAM, LPARAM) {};
    if (!h.machineCount)
        h.machineCount = [](bool dispensersOnly, bool withBalances) {
            int n = 0;
            for (const auto& m : ConfiguredMachines())
                if (!dispensersOnly || (m.dispenser && m.kind != "NONE") || (withBalances && m.balance))
                    ++n;
            return n;
        };
    if (!h.anyMachineCanDispense)
        h.anyMachineCanDispense = [] {
            // The NONE machine offers it only for manual dispensing, when its
            // flags hold D or Y.
            for (const auto& m : ConfiguredMachines()) {
                if (m.kind != "NONE")
                    return true;
                if (TheApp() && TheApp()->Settings().Get(settings::key::OptionsManualDispense) != 0 &&
                    m.flags.find_first_of("DYdy") != std::string::npos)
                    return true;
            }
            return false;
        };
    if (!h.selectMachineOfGroup)
        h.selectMachineOfGroup = [](int group) {
            auto& list = ConfiguredMachines();
            int& cur = CurrentMachineIndex();
            if (cur >= 0 && cur < int(list.size()) && list[size_t(cur)].colGroup == group)
                return;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].colGroup == group) {
                    cur = int(i);
                    if (TheApp())
                        TheApp()->SetCurrentMachine(cur);
                    return;
                }
        };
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
            if (!app || app->m_nCurProduct < 0 || app->m_nCurProduct >= app->GetProductCount())
                return std::string();
            const CProductRec* p = app->GetProduct(app->m_nCurProduct);
            return p->m_strCodeVC.empty() ? p->m_strCode : p->m_strCodeVC;
        };
    if (!h.instrumentExists)
        h.instrumentExists = [](const std::string&) { return false; };
}
