// The EDEL stand-in: one program under four names (SGAB, EROGA, AGITAZ,
// RICIRC), told apart by the name it was started by. It works in its
// working folder (the EDEL folder) and reads SIM.INI there, [Sim]:
//   Can      height of the can on the shelf, -1 (default) for none
//   Error    "PROG:value": that program writes the error value into
//            EDEL.TMP (line 4 for SGAB, line 1 for the others)
//   Hang     a program name that does not end (for HangSeconds, 20)
//   Exit     exit code of every run (default 0)
//   Slow     milliseconds each run takes
// Every run appends one line to RECEIVED.LOG: the name and its arguments;
// EROGA adds "code=quantity" for each line of NUANCE.TXT (or BAD).
#pragma once

#include <string>
#include <vector>

namespace sim {

// One run in `folder`; returns the exit code.
int RunEdel(const std::string& name, const std::vector<std::string>& args, const std::string& folder);

} // namespace sim
