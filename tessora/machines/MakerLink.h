// What the drivers over maker libraries and DDE share: their settings
// files, the Debug option, the language folder's error tables, the
// dispense confirmation, and where a maker library is taken from.
#pragma once

#include "tessora/machines/Machine.h"

#include <string>
#include <vector>

namespace makerlink {

std::string IniFile(); // TESSORA.INI of the work folder
bool Debug();          // TESSORA.CFG [Options] Debug
// The work folder as an absolute path with a trailing slash.
std::string WorkFolder();
// A text file of the language folder of the database folder (COROB.DAT),
// empty when missing (read up to 1 MiB).
std::string LanguageFile(const char* name);
// Text 208 with the can size and unit, OK and Cancel: true on OK.
bool ConfirmDispense(const COLORREC* rec, MachineOwner owner);

// Where a maker library is loaded from: TESSORA.INI [section] Library when
// set (it must be absolute, or a drive path, which is mapped; nothing is
// searched for), else the work folder's `fileName` (found without regard
// to case), else each of the Windows paths given, mapped. Empty when none exists; `problem` then says
// why in a line for the operator (or stays empty).
std::string LibraryPath(const char* section, const char* fileName, const std::vector<std::string>& windowsPaths,
                        std::string* problem);

} // namespace makerlink
