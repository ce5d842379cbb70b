// InstrLink's reply parser and formatter: whatever a device sends after a
// command, the reply is parsed into at most the protocol's block limit, its
// bytes read back as counted, and the text formatter stays inside its
// buffer and ends the text. Input: a first byte choosing raw mode (the bytes
// as they come on the line) or framed mode (the rest cut into payloads at
// "==" lines, each sent as a block with a good CRC; a payload's first byte
// gives its follow count).
#include "fuzz/FuzzSupport.h"

#include "instrlink/InstrLink.h"
#include "instrlink/SicFormat.h"
#include "instrlink/SicPort.h"
#include "instrlink/SicProtocol.h"
#include "platform/virtualline.h"
#include "sim/colorguide/ColorGuideSim.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace instrlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    sim::Bytes stream;
    if (data[0] & 1) {
        for (const std::string& p : fuzz::Parts(data + 1, size - 1, 300)) {
            const std::size_t n = std::min<std::size_t>(p.empty() ? 0 : p.size() - 1, kMaxPayload);
            const sim::Bytes payload(p.begin() + (p.empty() ? 0 : 1), p.begin() + (p.empty() ? 0 : 1) + long(n));
            const uint16_t follow = p.empty() ? 0 : uint16_t(std::uint8_t(p[0]) % 4);
            const sim::Bytes frame = sim::MakeFrame(1, payload, follow);
            stream.push_back(EOT);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
    } else {
        stream.assign(data + 1, data + size);
    }

    auto line = std::make_shared<plat::serial::VirtualLine>();
    auto previous = plat::serial::SetTransportFactory([&](const std::string&) { return line; });
    SicPort* port = OpenPort(1, 9600);
    plat::serial::SetTransportFactory(previous);
    FUZZ_CHECK(port);
    line->SendToHost(stream);
    SicReply reply;
    const int r = ReceiveReply(port, reply);
    FUZZ_CHECK(r == SIC_OK || (r >= SIC_ERR_NO_EOT && r <= SIC_ERR_CRC) || r == SIC_ERR_MEMORY);
    // A whole reply is a chain whose follow counts go down to 0 by one.
    std::uint32_t blocks = 0;
    for (const SicReplyNode* n = &reply.first; n; n = n->next) {
        ++blocks;
        const uint16_t follow = uint16_t(n->frame[9] | (n->frame[10] << 8));
        if (r == SIC_OK && n->next)
            FUZZ_CHECK(uint16_t(n->next->frame[9] | (n->next->frame[10] << 8)) + 1 == follow);
        if (r == SIC_OK && !n->next)
            FUZZ_CHECK(follow == 0);
    }
    FUZZ_CHECK(blocks <= kMaxBlocks);
    FUZZ_CHECK(reply.total <= stream.size());
    std::uint32_t bytes = 0;
    while (NextByte(reply) >= 0)
        ++bytes;
    FUZZ_CHECK(bytes == reply.total);

    for (int room : {0, 1, 5, 16, 300}) {
        RewindReply(reply);
        char text[320];
        std::memset(text, 0x7E, sizeof text);
        const int got = FormatReply(reply, room ? text : nullptr, room);
        FUZZ_CHECK(got >= -1);
        for (std::size_t k = std::size_t(room); k < sizeof text; ++k)
            FUZZ_CHECK(text[k] == 0x7E);
        if (room > 0)
            FUZZ_CHECK(std::memchr(text, 0, std::size_t(room)) != nullptr);
    }
    IsEmptyReply(reply);
    ClosePort(port);
    return 0;
}
