// sim_colorguide: serves a simulated colour-guide instrument on a
// pseudo-terminal and prints the terminal's path. With --com N it also maps
// COMN to that path in the registry stand-in, so a program opening COMN
// reaches the simulator.
#include "platform/serial.h"
#include "sim/colorguide/ColorGuideSim.h"
#include "sim/instrument/LineSim.h"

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
    sim::LoadDemoCard("data/demo/BIN/SIMCARD.DAT"); // when run from a checkout
    auto device = std::make_shared<sim::ColorGuideSim>();
    // Stored samples: colours of the demo card, as the line instruments keep.
    const auto& colours = sim::DemoColours();
    for (size_t i = 2; i < 5 && i < colours.size(); ++i) {
        sim::ColorGuideSim::Sample s;
        s.description = colours[i].name;
        s.date = "1" + std::to_string(i - 2) + ".12.2026 10:" + std::to_string(10 + i);
        for (size_t k = 0; k < s.spectrum.size(); ++k)
            s.spectrum[k] = float(colours[i].values[k]);
        device->samples.push_back(s);
    }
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
