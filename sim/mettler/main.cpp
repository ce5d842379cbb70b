// sim_mettler: serves a simulated Mettler-Toledo balance on a pseudo-terminal
// and prints the terminal's path. With --com N it also maps COMN to that
// path. The pan is driven from the console, one line each:
//   w GRAMS   put this load on the pan (settled)
//   move      the load is moving (dynamic readings) until the next "w"
//   over / under / ok   overload, underload, back to normal
#include "platform/serial.h"
#include "sim/mettler/MettlerSim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

void Console(sim::MettlerSim& device, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "w") {
        double g = 0;
        in >> g;
        device.SetLoad(g);
        device.SetSettled(true);
    } else if (word == "move") {
        device.SetSettled(false);
    } else if (word == "over" || word == "under" || word == "ok") {
        device.SetOverload(word == "over");
        device.SetUnderload(word == "under");
    } else if (!word.empty()) {
        std::fprintf(stderr, "sim_mettler: w GRAMS | move | over | under | ok\n");
        return;
    }
    std::fprintf(stderr, "sim_mettler: %s\n", line.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    int com = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--com") == 0 && i + 1 < argc) {
            com = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--com N]\n", argv[0]);
            return 2;
        }
    }
    auto device = std::make_shared<sim::MettlerSim>();
    sim::MettlerPty server(device);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "sim_mettler: %s\n", error.c_str());
        return 1;
    }
    if (com > 0 && !plat::serial::MapComPort(com, server.Path())) {
        std::fprintf(stderr, "sim_mettler: cannot map COM%d in the registry\n", com);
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
            console = false;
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
