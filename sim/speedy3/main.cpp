// SPEEDY3: the stand-in for the maker's Speedy3 program (see Speedy3Sim.h).
// Started by the SPEEDY3 driver in its Speedy3 folder ("SPEEDY3 /SERVER"),
// or by hand there.
#include "sim/speedy3/Speedy3Sim.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main()
{
    char cwd[4096];
    std::string folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    sim::Speedy3Sim sim(folder);
    if (!sim.Start()) {
        std::fprintf(stderr, "SPEEDY3: another server holds SPEEDY3/CMD\n");
        return 2;
    }
    while (sim.Step(500)) {
    }
    return 0;
}
