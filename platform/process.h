// Starting and waiting for programs: argument lists, never a shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat {

class Process {
public:
    Process();
    ~Process(); // does not kill a running child
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // `program` goes through ResolveExecutable when it has no folder or ends
    // in ".EXE". `workdir` empty keeps the current folder. False when the
    // program cannot be started (the reason in Error()).
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& workdir = {});
    // Waits up to `ms` milliseconds (negative: forever). True when it ended.
    bool Wait(int ms);
    bool IsRunning();
    int ExitCode() const; // -1 until it ended; 128+signal when killed
    long Pid() const;
    void Kill();
    const std::string& Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Splits a Windows-style command line ("PROG.EXE /A \"x y\"") into words,
// honouring double quotes; no shell meaning is given to anything.
std::vector<std::string> SplitCommandLine(const std::string& line);

// True when a process of that file name (without folder and extension,
// without regard to case) is running.
bool IsProcessRunning(const std::string& nameOrPath);
bool IsPidRunning(long pid);

} // namespace plat
