// GECSLAVE: the stand-in for the maker's program (see GecSlaveSim.h).
#include "sim/gecslave/GecSlaveSim.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    char cwd[4096];
    std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    return sim::RunGecSlave(std::vector<std::string>(argv + 1, argv + argc), folder);
}
