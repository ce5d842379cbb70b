// What the shell needs of parts built elsewhere (the machines, the data
// update, the colorant look-ups), as replaceable functions. The machine and
// data code install theirs at start-up; until then the defaults below keep
// the main window's start-up and timers running on the configured list.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>
#include <vector>

class CMainW;

// A machine as the configuration names it (MACHINES.INI "Machine n").
// The drivers make their objects from these values, which override what a
// machine's constructor sets.
struct ConfiguredMachine {
    int number = 0;   // n of its section
    std::string kind; // Cod, upper-cased
    std::string descr;
    std::string flags;
    double unit = 1.0;
    double fraction = 1.0;
    int weight = 0; // 0 or 1
    int colGroup = 0;
    int canisters = 0; // at most 32
    int cutL = 0;
    int cutH = 0;
    int special = 0;
    bool dispenser = true;
    bool balance = false;
};

struct ShellHooks {
    // Machines.
    std::function<void(CMainW*)> openMachines;                 // timer 2049
    std::function<void(CMainW*, UINT)> machineTimer;           // 2040-2045, each machine in list order
    std::function<void(CMainW*)> startupDone;                  // timer 2047
    std::function<void(CMainW*)> closeMachines;                // main window destruction
    std::function<void(CMainW*, WPARAM, LPARAM)> asyncMessage; // WM_USER+9
    std::function<int(bool dispensersOnly, bool withBalances)> machineCount;
    // True when some machine may offer the dispense command.
    std::function<bool()> anyMachineCanDispense;
    // Makes current the first machine of the colour group unless the
    // current one already belongs to it.
    std::function<void(int group)> selectMachineOfGroup;
    // Data.
    std::function<int(int group)> countColorantsOfGroup;
    std::function<bool(bool rebuild)> updateDatabases; // WM_USER+7 and the configuration page
    // Code of the current product for product information (empty: none).
    std::function<std::string()> currentProductCode;
    // Start-up and shutdown: the machine objects from ConfiguredMachines(),
    // the welcome dialog, the databases' close.
    std::function<void()> loadMachines;
    std::function<void()> welcome;
    std::function<void()> closeDatabases;
    // True when the instrument key names an instrument that can be made.
    std::function<bool(const std::string& key)> instrumentExists;
};

ShellHooks& Hooks();

// The machines read from the machines file at start-up (one NONE machine
// when none is configured), and the current one (-1 until loaded).
std::vector<ConfiguredMachine>& ConfiguredMachines();
int& CurrentMachineIndex();
// Installs the defaults over the configured list, for every hook not set.
void InstallDefaultHooks();
