// The GECSLAVE stand-in: started with "D" in its folder, it checks
// FORMULA.GEC there and appends what it read to RECEIVED.LOG ("OK colour
// code=amount …" or "BAD reason", exit code 2). SIM.INI of the folder,
// [Sim]: Exit (exit code of a good run, default 0), Hang (seconds it does
// not end), Slow (milliseconds a run takes).
#pragma once

#include <string>
#include <vector>

namespace sim {

int RunGecSlave(const std::vector<std::string>& args, const std::string& folder);

} // namespace sim
