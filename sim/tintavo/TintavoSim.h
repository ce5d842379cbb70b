// The stand-in for the outside matching program Tintavo, as TAVOED and
// TAVOIN. It works in its working folder, where the main program left the
// hand-off files: CAMPFILE.DAT (the sample's name), SFM.DAT (1, then 31
// reflectances x 100 as 16-bit values) and the exchange file (OLVARO.EDI
// for TAVOED, OLVARO.IND for TAVOIN; the other when that one is missing).
// The mode argument is "<n>;0" for a first match, "<n>;1" for a correction.
//
// A first match answers with the formula of the nearest card colour of
// CARDS.DAT (code, base, colorants as "code:cc per litre" separated by
// blanks, 31 reflectances separated by ";", TAB between the four); a
// correction adds a little of each colorant it finds in CORRECT.DAT (one
// code a line; default the first colorants of the nearest card colour).
// Both write OLVARO.DAT and the result line into the exchange file:
//   "<code>;<sample>;<0|1>;<dE x 100>;<metamerism x 100>;".
//
// TINTAVO.INI in the folder, [Sim]: Delay (ms before answering), NoAnswer=1
// (write nothing), Size (the batch size answered, 1000), Malformed=1 (an OLVARO.DAT that is not one), Hang=1 (run
// until ended). Every run appends "<program> <args>" to RUNS.LOG.
#pragma once

#include <string>
#include <vector>

namespace sim {

int RunTintavo(const std::string& program, const std::vector<std::string>& args, const std::string& folder);

} // namespace sim
