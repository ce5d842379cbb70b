// sim_mettler: serves a simulated Mettler-Toledo balance on a pseudo-terminal
// and prints the terminal's path. With --com N it also maps COMN to that
// path. The pan is driven from the console, one line each:
//   w GRAMS   put this load on the pan (settled)
//   move      the load is moving (dynamic readings) until the next "w"
//   over / under / ok   overload, underload, back to normal
#include "sim/common/SimProgram.h"
#include "sim/mettler/MettlerSim.h"

#include <sstream>

namespace {
bool Console(sim::MettlerSim& device, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "w") {
        double g = 0;
        in >> g;
        device.SetLoad(g);
        device.SetSettled(true);
    } else if (word == "move") {
        device.SetSettled(false);
    } else if (word == "over" || word == "under" || word == "ok") {
        device.SetOverload(word == "over");
        device.SetUnderload(word == "under");
    } else if (!word.empty()) {
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    sim::SimProgram program("sim_mettler");
    if (!program.ParseArgs(argc, argv))
        return 2;
    auto device = std::make_shared<sim::MettlerSim>();
    sim::MettlerPty server(device);
    std::string error;
    if (!server.Start(&error))
        return program.StartFailed(error);
    const int code = program.ServeCommands(
        server.Path(), [&device](const std::string& line) { return Console(*device, line); },
        "w GRAMS | move | over | under | ok");
    server.Stop();
    return code;
}
