// The ColorTecmecDriver stand-in: reads MACC.INI of its working folder
// ([Driver] BusyFile, NomeFile, SuppliedFormula), watches the formula
// file, holds the busy file while it works and answers each formula with
// a supplied-formula file ("&MODE", "&COMP" per colorant, "&TERM").
// "X,SML" is recorded, "X,XXX" ends it. Its tanks are the SERBATOI table of
// Macchina.mdb in its folder (made with four demo tanks when missing),
// lowered by each formula. SIM.INI [Sim]: Term (the &TERM result, default
// OK), Hang=1 (takes a formula, never answers), Exit=1, Slow (ms). Every
// file taken is appended to RECEIVED.LOG, its lines joined by " | ".
#pragma once

#include <string>

namespace sim {

class TecmecSim {
public:
    explicit TecmecSim(const std::string& folder);
    // Handles the formula file when there is one; false after "X,XXX".
    bool Step();
    bool exitAtOnce = false;
    static void MakeDemoDatabase(const std::string& path);

private:
    std::string Supply(const std::string& formula);
    std::string folder_, ini_, busy_, formula_, supplied_, database_;
};

} // namespace sim
