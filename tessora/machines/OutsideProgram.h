// Running a maker's program and waiting for its end, for the drivers that
// hand their work to outside programs. The wait keeps the windows alive and
// asks the operator now and then whether to keep waiting, so a program that
// never ends cannot freeze the machine page.
#pragma once

#include <string>
#include <vector>

namespace outside {

// A pause of real time with the windows kept alive (MachineSleep, plus the
// rest of the time when a test's MachineSleep costs nothing).
void PauseReal(int ms);

struct RunResult {
    enum Kind { Ended, CantRun, Abandoned } kind = CantRun;
    int exitCode = -1;
    std::string error; // "Can't run %s" with the command line, or the abandon text
};

// Starts `program` with `args` in `folder` (its own working folder; ours
// never changes) and waits for its end. Every `askEverySeconds` the
// operator is asked whether to keep waiting; No ends the wait (Abandoned,
// the program may still be running). 0 or less: no question.
RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
              int askEverySeconds);

// The command line as shown in messages.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args);

} // namespace outside
