// Starting outside programs from a command line, and asking whether one runs.
#pragma once

#include <string>

// RunProgram wait flags.
constexpr unsigned RUN_WAITIDLE = 0x1; // wait until the program is ready (no-op here)
constexpr unsigned RUN_WAITEND = 0x2;  // wait for its end, pumping events
constexpr unsigned RUN_ESCAPE = 0x4;   // Escape ends the wait
constexpr unsigned RUN_IDLE = 0x8;     // idle processing while waiting
// Starts a command line (split into arguments, never through a shell) in the
// folder of `dirPath` (blank: the current folder). 0 when the program could
// not be started, else non-zero (the process id). `createFlags` is accepted
// for the callers' sake and has no meaning here.
long RunProgram(const std::string& commandLine, const std::string& dirPath, unsigned waitFlags,
                unsigned createFlags = 0);
bool IsProcessRunning(const std::string& nameOrPath);
