// The HLD stand-in (Lenteq's High Level Driver): watches its link file,
// holds its busy file while it works, and answers each command in
// RESULTS.DAT beside the link file. Paths from HLD.INI of its working
// folder ([General] CorobBusyFile, [flink] FLinkFile; defaults under
// FLINK/). SIM.INI there, [Sim]: Result (for every command, default 0),
// Version (default 10203), Canisters (default 4), Hang=1 (takes commands
// but never answers), Exit=1 (ends at once), Slow (ms per command).
// Levels live in SIM.INI [Tanks] n=size;warn;level in microlitres. Every
// command is appended to RECEIVED.LOG, its lines joined by " | ".
#pragma once

#include <string>

namespace sim {

class HldSim {
public:
    explicit HldSim(const std::string& folder);
    // Handles the link file when there is one; false when there was none.
    bool Step();
    std::string Answer(const std::string& command);

    bool exitAtOnce = false;

private:
    std::string folder_, ini_, busy_, link_, results_;
    int result_ = 0, version_ = 10203, canisters_ = 4, slow_ = 0;
    bool hang_ = false;
};

} // namespace sim
