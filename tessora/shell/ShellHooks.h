// What the shell needs of parts built elsewhere (the machines, the data
// update, the colorant look-ups), as replaceable functions: the one hook
// mechanism of the shell. The machine and data code install theirs at
// start-up; until then the defaults below keep the main window's start-up
// and timers running on the application's machine list.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>

class CMainW;

struct ShellHooks {
    // Machines.
    std::function<void(CMainW*)> openMachines;                 // timer 2049
    std::function<void(CMainW*, UINT)> machineTimer;           // 2040-2045, each machine in list order
    std::function<void(CMainW*)> startupDone;                  // timer 2047
    std::function<void(CMainW*)> closeMachines;                // main window destruction
    std::function<void(CMainW*, WPARAM, LPARAM)> asyncMessage; // WM_USER+9
    // Data.
    std::function<int(int group)> countColorantsOfGroup;
    std::function<bool(bool rebuild)> updateDatabases; // WM_USER+7 and the configuration page
    // Code of the current product for product information (empty: none).
    std::function<std::string()> currentProductCode;
    // Start-up and shutdown: the machine objects from the application's
    // machine list (CTessoraApp::m_Machines),
    // the welcome dialog, the databases' close.
    std::function<void()> loadMachines;
    std::function<void()> welcome;
    std::function<void()> closeDatabases;
    // True when the instrument key names an instrument that can be made;
    // the program installs it with the instruments (none: no instrument).
    std::function<bool(const std::string& key)> instrumentExists;
};

ShellHooks& Hooks();

// Installs the defaults over the configured list, for every hook not set.
void InstallDefaultHooks();
