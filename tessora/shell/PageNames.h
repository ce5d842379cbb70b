// Which page each command of the main window, the configuration page and
// the tinting page opens, by class name: the one table the commands and the
// page-presence test read.
#pragma once

#include "platform/wintypes.h"

#include <vector>

// The page the command opens; null for a command that opens none.
const char* PageOfCommand(UINT id);
// The colour wizard's pages, in their order (command 2033 and the
// OPT.FORMULE links).
const std::vector<const char*>& ColorWizardPages();
// Every command that opens a page.
std::vector<UINT> PageCommands();
