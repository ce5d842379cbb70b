/*
 * Starts outside programs and prepares the files exchanged with them. Run stays in a polling loop
 * until the program ends or the operator gives up, whereas StartFresh returns at once and hands
 * the running process to the caller. Old files are removed before a start or a new request.
 */
#include "tessora/machines/OutsideProgram.h"

#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"

#include "platform/busyfile.h"
#include "platform/process.h"
#include "platform/prompt.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace outside {

void PauseReal(int ms)
{
    auto start = std::chrono::steady_clock::now();
    MachineSleep(ms);
    // Only the unused time is slept: if MachineSleep(50) took 10 ms, about 40 ms remain.
    auto left = std::chrono::milliseconds(ms) - (std::chrono::steady_clock::now() - start);
    if (left.count() > 0)
        std::this_thread::sleep_for(left);
}

// Arguments are joined without quoting, so the text is for display; the process gets them as a
// separate list.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args)
{
    std::string s = program;
    for (const std::string& a : args)
        s += " " + a;
    return s;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
              int askEverySeconds)
{
    RunResult r;
    plat::Process p;
    if (!p.Start(program, args, folder)) {
        r.error = "Can't run " + CommandLine(program, args);
        return r;
    }
    auto asked = std::chrono::steady_clock::now();
    for (;;) {
        // Tested before the pause and the question, so a program that has already ended is
        // reported without asking.
        if (p.Wait(0)) {
            r.kind = RunResult::Ended;
            r.exitCode = p.ExitCode();
            return r;
        }
        PauseReal(50);
        if (askEverySeconds > 0 && std::chrono::steady_clock::now() - asked >= std::chrono::seconds(askEverySeconds)) {
            const std::string name = CommandLine(program, {});
            if (plat::MessageBox(name + " has not ended yet. Keep waiting?", MachineText(45),
                                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
                r.kind = RunResult::Abandoned;
                r.error = "The wait for " + name + " was ended; the program may still be running.";
                return r;
            }
            // Counted from the answer, so the time the question stood open does not bring the next
            // one sooner.
            asked = std::chrono::steady_clock::now();
        }
    }
}

std::unique_ptr<plat::Process> StartFresh(const std::string& program, const std::string& folder,
                                          const std::string& busyFile,
                                          std::initializer_list<const std::string*> leftovers, std::string& error)
{
    plat::DeleteBusyFile(busyFile);
    // Done before the start, since afterwards it could delete a file the new program has just
    // written. A file that does not exist is no error.
    for (const std::string* f : leftovers)
        std::remove(f->c_str());
    auto p = std::make_unique<plat::Process>();
    if (!p->Start(program, {}, folder)) {
        error = p->Error();
        return nullptr;
    }
    return p;
}

bool WriteRequest(const std::string& path, const std::string& bytes)
{
    std::remove(path.c_str());
    // With "x" the open fails if the file is still there, for instance because the removal failed.
    FILE* f = std::fopen(path.c_str(), "wbx");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        ok = std::fclose(f) == 0 && ok;
    return ok;
}

} // namespace outside
