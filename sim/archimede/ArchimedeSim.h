// The stand-in for TintWise (HERO_MAIN) and Archimede (ARCHIMEDE): one
// program under two names. It reads NIT_CONFIG.INI ([Settings] ExtPath and
// the file names; SIM.INI [Sim] Config, default APPDATA/NIT_CONFIG.INI of
// its working folder), watches INPUT.DAT and FORMULA.DAT, holds
// PROCESS.DAT while it works and answers in OUTPUT.DAT. Every command:
// VERSION, SETTINGS, the formula, PURGE, PURGEALL, MANUAL, CANISTERS, QUIT.
// SIM.INI [Sim]: Result (of a formula), Hang=1 (takes a command, never
// answers), Exit=1 (ends at once), NoNumber=1 (SETTINGS without Number),
// Slow (ms). Canisters in [Tanks] n=code;size;warning;level (cc), lowered
// by each formula. RECEIVED.LOG gets "INPUT ..." or "FORMULA ..." lines.
#pragma once

#include <string>

namespace sim {

class ArchimedeSim {
public:
    explicit ArchimedeSim(const std::string& folder);
    // Handles a command file when there is one; false after QUIT.
    bool Step();
    bool exitAtOnce = false;

private:
    std::string Answer(const std::string& command, bool formula);
    std::string folder_, ini_, process_, formula_, input_, output_;
};

} // namespace sim
