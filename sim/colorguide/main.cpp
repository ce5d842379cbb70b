// sim_colorguide: serves a simulated colour-guide instrument on a
// pseudo-terminal and prints the terminal's path. With --com N it also maps
// COMN to that path in the registry stand-in, so a program opening COMN
// reaches the simulator.
#include "sim/colorguide/ColorGuideSim.h"
#include "sim/common/SimProgram.h"
#include "sim/instrument/LineSim.h"

int main(int argc, char** argv)
{
    sim::SimProgram program("sim_colorguide");
    if (!program.ParseArgs(argc, argv))
        return 2;
    sim::LoadDemoCard("data/demo/BIN/SIMCARD.DAT"); // when run from a checkout
    auto device = std::make_shared<sim::ColorGuideSim>();
    // Stored samples: colours of the demo card, as the line instruments keep.
    const auto& colors = sim::DemoColors();
    for (size_t i = 2; i < 5 && i < colors.size(); ++i) {
        sim::ColorGuideSim::Sample s;
        s.description = colors[i].name;
        s.date = "1" + std::to_string(i - 2) + ".12.2026 10:" + std::to_string(10 + i);
        for (size_t k = 0; k < s.spectrum.size(); ++k)
            s.spectrum[k] = float(colors[i].values[k]);
        device->samples.push_back(s);
    }
    sim::ColorGuidePty server(device);
    std::string error;
    if (!server.Start(&error))
        return program.StartFailed(error);
    const int code = program.Serve(server.Path());
    server.Stop();
    return code;
}
