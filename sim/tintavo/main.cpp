// TAVOED and TAVOIN: the stand-in for the outside matching program (see
// TintavoSim.h), one source built under both names.
#include "sim/tintavo/TintavoSim.h"

#include <string>
#include <unistd.h>

#ifndef TINTAVO_NAME
#define TINTAVO_NAME "TAVOED"
#endif

int main(int argc, char** argv)
{
    char cwd[4096];
    std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    return sim::RunTintavo(TINTAVO_NAME, std::vector<std::string>(argv + 1, argv + argc), folder);
}
