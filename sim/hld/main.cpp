// HLD: the stand-in for Lenteq's High Level Driver (see HldSim.h).
#include "sim/hld/HldSim.h"

#include <chrono>
#include <thread>
#include <unistd.h>

int main()
{
    char cwd[4096];
    std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    sim::HldSim hld(folder);
    if (hld.exitAtOnce)
        return 1;
    for (;;)
        if (!hld.Step())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
