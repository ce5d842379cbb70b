// The instrument simulator's command parser: any bytes from a host, and any
// command payload sent in good frames, leave the simulator answering only
// whole frames with good CRCs. Input: a first byte choosing raw mode or
// framed mode (the rest cut into commands at "==" lines).
#include "fuzz/FuzzSupport.h"

#include "sim/colorguide/ColorGuideSim.h"

#include <algorithm>

namespace {

constexpr BYTE kEot = 0x04, kAck = 0x06, kSoh = 0x01;

// Every SOH frame in what the simulator sent must check out.
void CheckFrames(const sim::Bytes& out)
{
    if (out.empty() || out[0] != kSoh || out.size() < 16)
        return;
    const std::size_t n = out[8];
    FUZZ_CHECK(out.size() >= n + 16);
    uint16_t crc = sim::Crc16Xmodem(out.data() + 1, 12);
    crc = sim::Crc16Xmodem(out.data() + 14, n + 2, crc);
    FUZZ_CHECK(crc == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    sim::ColorGuideSim device;
    sim::Bytes last;
    const sim::ColorGuideSim::Output out = [&](const sim::Bytes& bytes, plat::serial::Millis) {
        CheckFrames(bytes);
        last = bytes;
    };
    auto feed = [&](const sim::Bytes& b) {
        last.clear();
        device.Feed(b.data(), b.size(), out);
    };
    if (data[0] & 1) {
        for (const std::string& c : fuzz::Parts(data + 1, size - 1, 64)) {
            const sim::Bytes cmd(c.begin(), c.begin() + long(std::min<std::size_t>(c.size(), 255)));
            feed({kEot});
            feed(sim::MakeFrame(1, cmd, 0));
            // Take the reply block by block, as a host does.
            for (int i = 0; i < 300 && !last.empty(); ++i)
                feed({kAck});
        }
    } else {
        for (std::size_t i = 1; i < size; i += 64)
            feed(sim::Bytes(data + i, data + std::min(size, i + 64)));
    }
    return 0;
}
