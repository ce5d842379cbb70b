// sim_fast: serves a simulated FAST (or, with --fluid, FLUIDFAST) turntable
// dispenser on a pseudo-terminal and prints the terminal's path. With --com N
// it also maps COMN to that path, so a machine configured on COMN reaches the
// simulator. --canisters N sets the table size (default 16); --quick makes
// every motion take 100 ms. Lines typed at the console plant faults:
//   err N     the next dose ends with machine error N (20 and 31 jam it)
//   short N   the next dose leaves N units undelivered
//   deaf      stop answering; "hear" answers again
//   empty P   the canister at position P runs dry
//   late N    the next turn's final line comes once more N ms after it
//   repeat    the next turn's final line comes once more as the following
//             command arrives
// ("late N D=" or "repeat S=" name another command: D=, S=, M=, P, R, ?).
#include "sim/common/SimProgram.h"
#include "sim/fast/FastSim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {
bool Console(sim::FastSim& device, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    long n = 0;
    in >> word;
    if (word != "repeat")
        in >> n;
    std::string command;
    in >> command;
    sim::FastSim::Fault f;
    f.command = "D=";
    if (word == "err") {
        f.error = int(n);
        device.PlantFault(f);
    } else if (word == "short") {
        f.leftDose = int(n);
        device.PlantFault(f);
    } else if (word == "deaf" || word == "hear") {
        device.SetDeaf(word == "deaf");
    } else if (word == "late" || word == "repeat") {
        f.command = command.empty() ? "T=" : command;
        if (word == "late")
            f.repeatAfter = std::max(0L, n);
        else
            f.repeatFinal = true;
        device.PlantFault(f);
    } else if (word == "empty") {
        device.SetContent(int(n), 0);
    } else if (!word.empty()) {
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    int canisters = 16;
    bool fluid = false, quick = false;
    sim::SimProgram program("sim_fast");
    const auto option = [&](int argc, char** argv, int& i) {
        if (std::strcmp(argv[i], "--canisters") == 0 && i + 1 < argc)
            canisters = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--fluid") == 0)
            fluid = true;
        else if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            return false;
        return true;
    };
    if (!program.ParseArgs(argc, argv, "[--canisters N] [--fluid] [--quick]", option))
        return 2;
    auto device = std::make_shared<sim::FastSim>(canisters, fluid);
    if (quick) {
        device->resetTime = device->purgeTime = 100;
        device->turnTimePerStep = device->doseTimePer100 = 20;
        device->busyInterval = 50;
    }
    sim::FastPty server(device);
    std::string error;
    if (!server.Start(&error))
        return program.StartFailed(error);
    const int code = program.ServeCommands(
        server.Path(), [&device](const std::string& line) { return Console(*device, line); },
        "err N | short N | deaf | hear | empty P | late N [CMD] | repeat [CMD]");
    server.Stop();
    return code;
}
