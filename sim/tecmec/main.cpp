// ColorTecmecDriver: the stand-in for Tecmec's program (see TecmecSim.h).
#include "sim/tecmec/TecmecSim.h"

#include "tessora/core/FileUtils.h"

#include <unistd.h>

// Read by GetFileVersion, as a Windows program's version resource is.
__attribute__((used)) static const char kVersion[] = TESSORA_FILE_VERSION_MARKER "3.1.4.1";

int main()
{
    char cwd[4096];
    std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    sim::TecmecSim s(folder);
    if (s.exitAtOnce)
        return 1;
    while (s.Step()) {
    }
    return 0;
}
