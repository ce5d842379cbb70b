// The WINTINT stand-in: reads its mailslot, takes the FORMULA.DAT each
// message names and lowers the levels of its TANKS table by what the
// formula asks, as WinTint would after dispensing. Settings in SIM.INI of
// its working folder, [Sim]:
//   Mailslot  the slot name (default "\\.\mailslot\COROB_FormulaLink")
//   Local     folder of TANKS.DBF (default the working folder)
//   Error     "exit" ends at once, "noslot" never opens the slot,
//             "nolower" answers without lowering a level
//   Slow      milliseconds before the slot opens and before each formula
//   Record    file that gets one line per message (default RECEIVED.LOG)
// A missing TANKS.DBF is made with the sixteen demo colorants at 1500 cc.
// A message "QUIT" ends it. The program writes its process id to PID.
#pragma once

#include "platform/mailslot.h"

#include <string>

namespace sim {

class WinTintSim {
public:
    explicit WinTintSim(const std::string& folder);
    // Opens the slot (unless told not to); false when it cannot.
    bool Start();
    // Handles one message if one comes within `ms`; false after QUIT.
    bool Step(int ms);
    // What a message did, as the record line says it.
    std::string Handle(const std::string& message);

    std::string error;
    int slow = 0;

private:
    std::string folder_, slot_, local_, record_;
    plat::MailslotReader reader_;
};

} // namespace sim
