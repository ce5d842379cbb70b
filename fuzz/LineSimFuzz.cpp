// The line instrument simulators' command readers: any bytes from a host,
// fed in pieces to each model, leave it answering with bounded replies.
// The first byte picks the model.
#include "fuzz/FuzzSupport.h"

#include "sim/instrument/HunterLabSim.h"
#include "sim/instrument/Minolta508Sim.h"
#include "sim/instrument/XriteSP68Sim.h"
#include "sim/instrument/XriteSim.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::unique_ptr<sim::LineSim> device;
    switch (data[0] % 5) {
    case 0:
        device = std::make_unique<sim::Minolta508Sim>();
        break;
    case 1:
        device = std::make_unique<sim::XriteSP6xSim>("SP52");
        break;
    case 2:
        device = std::make_unique<sim::XriteCF57Sim>();
        break;
    case 3:
        device = std::make_unique<sim::XriteSP68Sim>();
        break;
    default:
        device = std::make_unique<sim::HunterLabSim>();
        break;
    }
    std::size_t answered = 0;
    const sim::LineSim::Output out = [&](const std::string& bytes, plat::serial::Millis delay) {
        FUZZ_CHECK(delay >= 0);
        answered += bytes.size();
    };
    for (std::size_t i = 1; i < size; i += 7)
        device->Feed(data + i, std::min<std::size_t>(7, size - i), out);
    device->Push(out);
    // Every answer is a few kilobytes at most (stored records included).
    FUZZ_CHECK(answered <= 4096 * (size + 1));
    return 0;
}
