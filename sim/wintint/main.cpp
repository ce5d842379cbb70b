// WINTINT: the stand-in for the maker's program WinTint (see WinTintSim.h).
// Started by the WINTINT driver in its own folder, or by hand:
//   WINTINT [folder]
#include "sim/wintint/WinTintSim.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    char cwd[4096];
    std::string folder = argc > 1 ? argv[1] : (getcwd(cwd, sizeof cwd) ? cwd : ".");
    sim::WinTintSim sim(folder);
    // Its process id, for whoever has to end it.
    if (FILE* f = std::fopen((folder + "/PID").c_str(), "w")) {
        std::fprintf(f, "%ld\n", long(getpid()));
        std::fclose(f);
    }
    if (sim.error == "exit")
        return 3;
    if (!sim.Start()) {
        std::fprintf(stderr, "WINTINT: cannot open the mailslot\n");
        return 2;
    }
    while (sim.Step(1000)) {
    }
    return 0;
}
