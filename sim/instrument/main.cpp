// The simulator programs: each serves one instrument model on a
// pseudo-terminal and prints the terminal's path. --com N maps COMN to it;
// Enter at the terminal presses the instrument's button (a pushed reading).
#include "sim/instrument/HunterLabSim.h"
#include "sim/instrument/Minolta508Sim.h"
#include "sim/instrument/XriteSP68Sim.h"
#include "sim/instrument/XriteSim.h"

#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    // Readings are colours of the demo card: --card names its table, else
    // the demo data of a checkout is used when run from there.
    std::string card = "data/demo/BIN/SIMCARD.DAT";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--card") == 0)
            card = argv[i + 1];
    sim::LoadDemoCard(card);
#if defined(SIM_MINOLTA508)
    return sim::RunSimulatorProgram("sim_minolta508", std::make_shared<sim::Minolta508Sim>(), argc, argv);
#elif defined(SIM_XRITESP6X)
    std::string model = "SP62";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--model") == 0)
            model = argv[i + 1];
    return sim::RunSimulatorProgram("sim_xritesp6x", std::make_shared<sim::XriteSP6xSim>(model), argc, argv);
#elif defined(SIM_XRITESP68)
    return sim::RunSimulatorProgram("sim_xritesp68", std::make_shared<sim::XriteSP68Sim>(), argc, argv);
#elif defined(SIM_XRITECF57)
    return sim::RunSimulatorProgram("sim_xritecf57", std::make_shared<sim::XriteCF57Sim>(), argc, argv);
#elif defined(SIM_HUNTERLAB)
    return sim::RunSimulatorProgram("sim_hunterlab", std::make_shared<sim::HunterLabSim>(), argc, argv);
#endif
}
