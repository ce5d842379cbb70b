// What the shell asks of the instruments, plugged in by the program at
// start-up (tessora/main.cpp): whether a key makes an instrument (the main
// page's measuring entry) and the instrument choice of the configuration
// page (the named dialog "CInstrumentDlg").
#pragma once

void InstallInstrumentHooks();
