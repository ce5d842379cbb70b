/*
 * Runs a simulator program from its arguments to its exit code. ParseArgs has to come before
 * Serve, which maps a port only when com_ is above zero. Serve then loops until a signal sets
 * g_stop, meanwhile cutting standard input into lines for the console callback; ServeCommands is
 * the same loop with a callback that reports on standard error.
 */
#include "sim/common/SimProgram.h"

#include "platform/serial.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace sim {

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}
} // namespace

bool SimProgram::ParseArgs(int argc, char** argv, const char* options, const Option& option)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--com") == 0 && i + 1 < argc) {
            // Text that is not a number gives 0, which Serve takes as no mapping.
            com_ = std::atoi(argv[++i]);
        } else if (!option || !option(argc, argv, i)) {
            std::fprintf(stderr, "usage: %s [--com N]%s%s\n", argv[0], *options ? " " : "", options);
            return false;
        }
    }
    return true;
}

int SimProgram::StartFailed(const std::string& error) const
{
    std::fprintf(stderr, "%s: %s\n", name_, error.c_str());
    return 1;
}

int SimProgram::Serve(const std::string& path, const Console& console) const
{
    if (com_ > 0 && !plat::serial::MapComPort(com_, path)) {
        std::fprintf(stderr, "%s: cannot map COM%d in the registry\n", name_, com_);
        return 1;
    }
    std::printf("%s\n", path.c_str());
    // Output to a pipe is buffered, so without the flush a program waiting for the path would not
    // see it yet.
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::string pending;
    bool open = bool(console);
    while (!g_stop) {
        pollfd p{0, POLLIN, 0};
        // The 200 ms limit matters when a signal lands just after g_stop was tested: the loop
        // still comes round to see it.
        if (!open || ::poll(&p, 1, 200) <= 0) {
            if (!open)
                ::usleep(200000);
            continue;
        }
        char buf[256];
        const ssize_t k = ::read(0, buf, sizeof buf);
        if (k <= 0) {
            open = false; // no console (a pipe closed, started in the background): keep serving
            continue;
        }
        pending.append(buf, size_t(k));
        // Input "ab\ncd" hands over "ab" and keeps "cd" until its line end arrives.
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
            console(pending.substr(0, nl));
    }
    if (com_ > 0)
        plat::serial::ClearComPort(path);
    return 0;
}

int SimProgram::ServeCommands(const std::string& path, const Command& command, const char* help) const
{
    return Serve(path, [&](const std::string& line) {
        if (command(line))
            std::fprintf(stderr, "%s: %s\n", name_, line.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", name_, help);
    });
}

} // namespace sim
