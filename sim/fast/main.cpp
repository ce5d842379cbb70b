// sim_fast: serves a simulated FAST (or, with --fluid, FLUIDFAST) turntable
// dispenser on a pseudo-terminal and prints the terminal's path. With --com N
// it also maps COMN to that path, so a machine configured on COMN reaches the
// simulator. --canisters N sets the table size (default 16); --quick makes
// every motion take 100 ms. Lines typed at the console plant faults:
//   err N     the next dose ends with machine error N (20 and 31 jam it)
//   short N   the next dose leaves N units undelivered
//   deaf      stop answering; "hear" answers again
//   empty P   the canister at position P runs dry
#include "platform/serial.h"
#include "sim/fast/FastSim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

void Console(sim::FastSim& device, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    long n = 0;
    in >> word >> n;
    sim::FastSim::Fault f;
    f.command = "D=";
    if (word == "err") {
        f.error = int(n);
        device.PlantFault(f);
    } else if (word == "short") {
        f.leftDose = int(n);
        device.PlantFault(f);
    } else if (word == "deaf" || word == "hear") {
        device.SetDeaf(word == "deaf");
    } else if (word == "empty") {
        device.SetContent(int(n), 0);
    } else if (!word.empty()) {
        std::fprintf(stderr, "sim_fast: err N | short N | deaf | hear | empty P\n");
        return;
    }
    std::fprintf(stderr, "sim_fast: %s\n", line.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    int com = 0, canisters = 16;
    bool fluid = false, quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--com") == 0 && i + 1 < argc) {
            com = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--canisters") == 0 && i + 1 < argc) {
            canisters = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--fluid") == 0) {
            fluid = true;
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: %s [--com N] [--canisters N] [--fluid] [--quick]\n", argv[0]);
            return 2;
        }
    }
    auto device = std::make_shared<sim::FastSim>(canisters, fluid);
    if (quick) {
        device->resetTime = device->purgeTime = 100;
        device->turnTimePerStep = device->doseTimePer100 = 20;
        device->busyInterval = 50;
    }
    sim::FastPty server(device);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "sim_fast: %s\n", error.c_str());
        return 1;
    }
    if (com > 0 && !plat::serial::MapComPort(com, server.Path())) {
        std::fprintf(stderr, "sim_fast: cannot map COM%d in the registry\n", com);
        return 1;
    }
    std::printf("%s\n", server.Path().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::string pending;
    bool console = true;
    while (!g_stop) {
        pollfd p{0, POLLIN, 0};
        if (!console || ::poll(&p, 1, 200) <= 0) {
            if (!console)
                ::usleep(200000);
            continue;
        }
        char buf[256];
        const ssize_t k = ::read(0, buf, sizeof buf);
        if (k <= 0) {
            console = false; // no console (started in the background)
            continue;
        }
        pending.append(buf, size_t(k));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
            Console(*device, pending.substr(0, nl));
    }
    if (com > 0)
        plat::serial::ClearComPort(server.Path());
    server.Stop();
    return 0;
}
