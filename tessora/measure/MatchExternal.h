// The outside colour-matching program link (colour-matching mode 3) and the
// simulated correction of mode 1.
#pragma once

#include "chroma/ovChroma.h"

#include <functional>
#include <string>

class CTessoraApp;
class CProductRec;
class CFormulaRec;

namespace matchext {

// [Directories] Merin of TESSORA.INI with a trailing slash; a relative value
// lies in the work folder.
std::string ProgramFolder(const CTessoraApp& app);
// The command line of [Merin] "Group%d" (or its default) for the product's
// colorant group, and the exchange file's name.
std::string CommandLine(const CTessoraApp& app, int mode, int colorantGroup);
std::string ExchangeFileName(const CTessoraApp& app, int colorantGroup);

// Mode 1 first match (text: the product's CalcGroup), 2 correction (text:
// the formula's match data). 0 answer read, 99 no answer, -1 failure.
int MatchWithExternalProgram(CTessoraApp& app, int mode, const std::string& text, const std::string& sampleName,
                             const SPECTRE* sample, const double lab[3], CProductRec* product, CFormulaRec& formula);

// The simulated correction: a little of each colorant the formula holds.
void SimulateCorrection(CTessoraApp& app, CFormulaRec& formula);

// Tests: what tells that the operator pressed Esc during the wait (default:
// an Esc key press seen by the application).
void SetEscapeCheck(std::function<bool()> check);
// The wait's round (100 ms) and the simulated correction's pause (500 ms).
struct Limits {
    int roundMs = 100;
    int correctionPauseMs = 500;
};
Limits& TheLimits();

} // namespace matchext
