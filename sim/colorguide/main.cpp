// sim_colorguide: serves a simulated colour-guide instrument on a
// pseudo-terminal and prints the terminal's path. With --com N it also maps
// COMN to that path in the registry stand-in, so a program opening COMN
// reaches the simulator.
#include "platform/serial.h"
#include "sim/colorguide/ColorGuideSim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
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
    auto device = std::make_shared<sim::ColorGuideSim>();
    sim::ColorGuidePty server(device);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "sim_colorguide: %s\n", error.c_str());
        return 1;
    }
    if (com > 0 && !plat::serial::MapComPort(com, server.Path())) {
        std::fprintf(stderr, "sim_colorguide: cannot map COM%d in the registry\n", com);
        return 1;
    }
    std::printf("%s\n", server.Path().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        ::pause();
    if (com > 0)
        plat::serial::ClearComPort(server.Path());
    server.Stop();
    return 0;
}
