#include "ShellHooks.h"

#include "ShellTrace.h"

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
    h.openMachines = [](CMainW*) { ShellTrace("MACHINES open " + std::to_string(ConfiguredMachines().size())); };
    h.machineTimer = [](CMainW*, UINT id) { ShellTrace("MACHINES tick " + std::to_string(id)); };
    h.startupDone = [](CMainW*) { ShellTrace("MACHINES startup done"); };
    h.closeMachines = [](CMainW*) { ShellTrace("MACHINES close"); };
    h.asyncMessage = [](CMainW*, WPARAM, LPARAM) {};
    h.machineCount = [](bool dispensersOnly, bool withBalances) {
        int n = 0;
        for (const auto& m : ConfiguredMachines())
            if (!dispensersOnly || (m.dispenser && m.kind != "NONE") || (withBalances && m.balance))
                ++n;
        return n;
    };
    h.selectMachineOfGroup = [](int group) {
        auto& list = ConfiguredMachines();
        int& cur = CurrentMachineIndex();
        if (cur >= 0 && cur < int(list.size()) && list[size_t(cur)].colGroup == group)
            return;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].colGroup == group) {
                cur = int(i);
                return;
            }
    };
    h.countColorantsOfGroup = [](int) { return 0; };
    h.updateDatabases = [](bool) { return true; };
    h.currentProductCode = [] { return std::string(); };
    h.instrumentExists = [](const std::string&) { return false; };
}
