// HERO_MAIN / ARCHIMEDE: the stand-in for TintWise and Archimede (see
// ArchimedeSim.h).
#include "sim/archimede/ArchimedeSim.h"

#include <unistd.h>

int main()
{
    char cwd[4096];
    std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    sim::ArchimedeSim s(folder);
    if (s.exitAtOnce)
        return 1;
    while (s.Step()) {
    }
    return 0;
}
