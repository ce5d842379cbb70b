// SGAB, EROGA, AGITAZ, RICIRC: the stand-in for the EDEL programs (see
// EdelSim.h). Link or copy it under the four names into the EDEL folder.
#include "sim/edel/EdelSim.h"

#include <cctype>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string name = argv[0];
    if (size_t p = name.find_last_of('/'); p != std::string::npos)
        name = name.substr(p + 1);
    if (size_t p = name.find('.'); p != std::string::npos)
        name.resize(p);
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    char cwd[4096];
    std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    return sim::RunEdel(name, std::vector<std::string>(argv + 1, argv + argc), folder);
}
