// Running a maker's program and waiting for its end, for the drivers that
// hand their work to outside programs. The wait keeps the windows alive and
// asks the operator now and then whether to keep waiting, so a program that
// never ends cannot freeze the machine page.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class Process;
}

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

// Starts a maker's program that stays running, in `folder`, afresh: its
// busy file and the exchange files an earlier run left are removed first,
// so no old answer is read as new. Null when it cannot start, the reason in
// `error`.
std::unique_ptr<plat::Process> StartFresh(const std::string& program, const std::string& folder,
                                          const std::string& busyFile,
                                          std::initializer_list<const std::string*> leftovers, std::string& error);

// A request file written anew and only by us (an existing one removed
// first, then created exclusively); false when it could not be written whole.
bool WriteRequest(const std::string& path, const std::string& bytes);

} // namespace outside
