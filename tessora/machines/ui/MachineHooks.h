// Connects the machine layer to the program: the shell's machine hooks
// (machine objects made from the configured list by the factory, timer
// 2049 opening them, timers 2040-2045, 2047, WM_USER+9 and the close
// reaching them) and the machines' host (wait dialogs, the main window's
// timers, the machine dialogs). Installed before the shell starts, from a
// static of this library, which the program links whole.
#pragma once

void InstallMachineHooks();
