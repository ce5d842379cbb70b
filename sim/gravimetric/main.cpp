// sim_gravimetric: a FAST turntable over a Mettler balance on two
// pseudo-terminals; what the turntable doses lands on the balance's pan. It
// prints the balance's terminal, then the FAST's. --com N maps COMN to the
// FAST, --balance-com M maps COMM to the balance; --canisters N sets the
// table size (default 16); --quick makes every motion take 100 ms. Console:
//   g P GRAMS    one unit of the canister at position P weighs GRAMS
//   short PCT    PCT percent of every dose misses the pan
//   w GRAMS      put this load on the pan
//   err N        the next dose ends with machine error N
#include "platform/serial.h"
#include "sim/common/SimProgram.h"
#include "sim/gravimetric/GravimetricSim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {
bool Console(sim::GravimetricPair& pair, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "g") {
        int p = 0;
        double g = 0;
        if (!(in >> p >> g))
            return false;
        pair.SetGramsPerUnit(p, g);
    } else if (word == "short") {
        double pct = 0;
        if (!(in >> pct))
            return false;
        pair.SetShortfall(pct / 100.0);
    } else if (word == "w") {
        double g = 0;
        in >> g;
        pair.balance->SetLoad(g);
    } else if (word == "err") {
        sim::FastSim::Fault f;
        f.command = "D=";
        in >> f.error;
        pair.fast->PlantFault(f);
    } else if (!word.empty()) {
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    int canisters = 16, balanceCom = 0;
    bool quick = false;
    sim::SimProgram program("sim_gravimetric");
    const auto option = [&](int argc, char** argv, int& i) {
        if (std::strcmp(argv[i], "--canisters") == 0 && i + 1 < argc)
            canisters = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--balance-com") == 0 && i + 1 < argc)
            balanceCom = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            return false;
        return true;
    };
    if (!program.ParseArgs(argc, argv, "[--balance-com M] [--canisters N] [--quick]", option))
        return 2;
    sim::GravimetricPair pair(canisters);
    if (quick) {
        pair.fast->resetTime = pair.fast->purgeTime = 100;
        pair.fast->turnTimePerStep = pair.fast->doseTimePer100 = 20;
        pair.fast->busyInterval = 50;
        pair.balance->stableWait = 100;
    }
    sim::MettlerPty scale(pair.balance);
    sim::FastPty turntable(pair.fast);
    std::string error;
    if (!scale.Start(&error) || !turntable.Start(&error))
        return program.StartFailed(error);
    if (balanceCom > 0 && !plat::serial::MapComPort(balanceCom, scale.Path())) {
        std::fprintf(stderr, "sim_gravimetric: cannot map COM%d in the registry\n", balanceCom);
        return 1;
    }
    std::printf("%s\n", scale.Path().c_str());
    std::fflush(stdout);
    const int code = program.ServeCommands(
        turntable.Path(), [&pair](const std::string& line) { return Console(pair, line); },
        "g P GRAMS | short PCT | w GRAMS | err N");
    if (balanceCom > 0)
        plat::serial::ClearComPort(scale.Path());
    turntable.Stop();
    scale.Stop();
    return code;
}
