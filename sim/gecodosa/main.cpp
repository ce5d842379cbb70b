// sim_gecodosa [folder]: a GeCo dosing server of ours on loopback TCP for
// the GECOTCP driver (see GecoDosaSim.h for SIM.INI). The driver starts it
// from its [GECOTCP] Directory, which is also its folder. Runs until it is
// ended (SIGTERM or SIGINT); its id is in sim_gecodosa.pid in the folder.
#include "sim/gecodosa/GecoDosaSim.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_end = 0;
void OnSignal(int)
{
    g_end = 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : ".";
    sim::GecoDosa server(folder);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "sim_gecodosa: %s\n", error.c_str());
        return 1;
    }
    // Who started it can end it by its id.
    if (FILE* pid = std::fopen((folder + "/sim_gecodosa.pid").c_str(), "w")) {
        std::fprintf(pid, "%ld\n", long(getpid()));
        std::fclose(pid);
    }
    std::printf("sim_gecodosa: listening on 127.0.0.1:%d\n", server.Port());
    std::fflush(stdout);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    while (!g_end)
        pause();
    server.Stop();
    return 0;
}
