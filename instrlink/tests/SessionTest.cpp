// Sessions: the table of four, opening with the DTR pulse and the rate
// negotiation, closing and reuse of entries.
#include "instrlink/tests/SimPorts.h"

namespace instrlink::test {
namespace {

using plat::serial::Millis;

// Sends command 0x00 through the public interface and returns the reply as text, or "error" if the
// call fails. Tests use it to show that a session works and not merely exists.
std::string Identify(int handle)
{
    char text[256] = {};
    int length = 0;
    const char cmd = 0x00;
    if (sicFmtCommand(handle, &cmd, 1, text, sizeof text, &length) != 0)
        return "error";
    return text;
}

TEST(Session, OpenPulsesDtrAndNegotiatesTheFastestRate)
{
    SimPorts ports;
    SimLine& sim = ports.Add(2);
    int handle = 0;
    ASSERT_EQ(sicOpen(2, 1, &handle), 0);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(Sessions[0].baud, 115200u);
    EXPECT_EQ(sim.line->HostSettings().BaudRate, 115200u);
    EXPECT_EQ(sim.device->LineRate(), 115200u);

    // 8N1, no flow control, DTR pulsed high for 200 ms.
    const auto dcb = sim.line->HostSettings();
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, plat::serial::NOPARITY);
    EXPECT_EQ(dcb.StopBits, plat::serial::ONESTOPBIT);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(sim.line->Dtr());
    // -1 stands for no such event. The loop keeps the latest change in each direction, and the two
    // bare frame pointers refer into the local copy of the events, which therefore has to outlive
    // them.
    Millis up = -1, down = -1;
    const VirtualLine::Event* rateFrame = nullptr;
    const VirtualLine::Event* probe = nullptr;
    const auto events = sim.line->Events();
    for (const auto& e : events) {
        if (e.kind == VirtualLine::Event::Dtr)
            (e.on ? up : down) = e.at;
        // The first write longer than one byte is the rate command; the handshake EOT before it is
        // a single byte.
        if (e.kind == VirtualLine::Event::Write && e.bytes.size() > 1 && !rateFrame)
            rateFrame = &e;
        // A lone EOT after the rate command and away from 9600 is a probe at the new speed. The
        // first one is kept.
        if (rateFrame && e.kind == VirtualLine::Event::Write && e.bytes == Bytes{0x04} && e.baud != 9600 && !probe)
            probe = &e;
    }
    EXPECT_EQ(down - up, 200);
    ASSERT_NE(rateFrame, nullptr);
    EXPECT_EQ(rateFrame->baud, 9600u) << "the rate command goes out at 9600";
    // Cuts off the 14 bytes before the payload and the 2 of CRC. What remains has no 0x40 in
    // front, as the rate command goes without prefix.
    EXPECT_EQ(Bytes(rateFrame->bytes.begin() + 14, rateFrame->bytes.end() - 2), (Bytes{0x1A, 0x1B, 0x00, 0x01, 0x01}));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->baud, 115200u) << "the probes go out at the commanded rate";
    EXPECT_NE(Identify(handle).find("color-guide"), std::string::npos);
}

TEST(Session, NegotiationFallsBackThroughTheRates)
{
    // The rates are those the simulated instrument accepts. With 19200 and 9600 on offer the
    // faster one must win, and with none accepted the open fails.
    struct {
        std::vector<DWORD> rates;
        int probesIgnored;
        int expected;
        DWORD baud;
    } cases[] = {
        {{19200, 9600}, 0, 0, 19200},
        {{28800}, 0, 0, 28800},
        // The 9600 command taken but no probe answered: it opens at 9600.
        {{9600}, 5, 0, 9600},
        {{}, 0, SIC_ERR_BAUD, 0},
    };
    for (const auto& c : cases) {
        SimPorts ports;
        SimLine& sim = ports.Add(4);
        sim.device->rates = c.rates;
        sim.device->faults.probesIgnored = c.probesIgnored;
        int handle = 0;
        ASSERT_EQ(sicOpen(4, 1, &handle), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(Sessions[handle - 1].baud, c.baud);
            EXPECT_EQ(sim.line->HostSettings().BaudRate, c.baud);
            // The ignored probes must not carry over into the identify exchange.
            sim.device->faults.ignoreEots = 0;
            EXPECT_NE(Identify(handle).find("color-guide"), std::string::npos);
        } else {
            EXPECT_EQ(Sessions[0].portNumber, 0) << "a failed open frees its entry";
            EXPECT_FALSE(sim.line->IsOpen());
        }
    }
}

TEST(Session, OpenErrors)
{
    SimPorts ports;
    ports.Add(1);
    SimLine& deaf = ports.Add(7);
    deaf.device->faults.deaf = true;
    int handle = 0;
    EXPECT_EQ(sicOpen(0, 1, &handle), SIC_ERR_ARGUMENT);
    EXPECT_EQ(sicOpen(1, 1, nullptr), SIC_ERR_ARGUMENT);
    // Port 9 was not added, so the factory hands out the line that refuses to open.
    EXPECT_EQ(sicOpen(9, 1, &handle), SIC_ERR_OPEN) << "a port that cannot be opened";
    EXPECT_EQ(Sessions[0].portNumber, 0);
    EXPECT_EQ(sicOpen(7, 1, &handle), SIC_ERR_BAUD) << "no instrument on the port";
    EXPECT_EQ(Sessions[0].portNumber, 0);
    EXPECT_FALSE(deaf.line->IsOpen());

    ASSERT_EQ(sicOpen(1, 1, &handle), 0);
    int second = 0;
    EXPECT_EQ(sicOpen(1, 1, &second), SIC_ERR_OPEN) << "the same pair twice";
    // A refused open leaves the caller's handle variable as it was.
    EXPECT_EQ(second, 0);
    EXPECT_NE(Identify(handle).find("color-guide"), std::string::npos);
}

TEST(Session, FourSessionsAndReuseOfClosedEntries)
{
    SimPorts ports;
    for (int com = 1; com <= 5; ++com)
        ports.Add(com);
    int handles[5] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(sicOpen(uint16_t(i + 1), 1, &handles[i]), 0);
        EXPECT_EQ(handles[i], i + 1);
    }
    // Four handles are out, so a fifth pair is refused although its port works; the existing
    // sessions must go on working.
    EXPECT_EQ(sicOpen(5, 1, &handles[4]), SIC_ERR_OPEN) << "the table is full";
    EXPECT_NE(Identify(4).find("color-guide"), std::string::npos);

    // Closing empties the reply; opening the same pair again gives the same
    // handle.
    ASSERT_NE(Identify(3), "error");
    EXPECT_GT(sicResponseSize(3, 1), 0);
    EXPECT_EQ(sicClose(3), 0);
    EXPECT_EQ(Sessions[2].reply.total, 0u);
    // A handle is good for one close; the second is an argument error.
    EXPECT_EQ(sicClose(3), SIC_ERR_ARGUMENT);
    int again = 0;
    ASSERT_EQ(sicOpen(3, 1, &again), 0);
    EXPECT_EQ(again, 3);

    // Closed entries do not fill the table for good: with all four closed a
    // new pair takes one of them.
    for (int h = 1; h <= 4; ++h)
        EXPECT_EQ(sicClose(h), 0);
    int fifth = 0;
    ASSERT_EQ(sicOpen(5, 1, &fifth), 0);
    // Any of the four closed entries will do, so just the range is checked.
    EXPECT_GE(fifth, 1);
    EXPECT_LE(fifth, 4);
    EXPECT_NE(Identify(fifth).find("color-guide"), std::string::npos);
    // A closed entry of the pair itself is preferred to any other.
    int second = 0;
    ASSERT_EQ(sicOpen(2, 1, &second), 0);
    // The pair's old entry is 2. If port 5 took that one, the remaining closed entries are 1, 3
    // and 4 and the first is expected.
    EXPECT_EQ(second, fifth == 2 ? 1 : 2);
}

TEST(Session, AddressesShareAPortTableEntryByPair)
{
    SimPorts ports;
    ports.Add(1);
    int a = 0, b = 0;
    ASSERT_EQ(sicOpen(1, 1, &a), 0);
    EXPECT_EQ(sicClose(a), 0);
    // Another address on the same port is another pair: a new entry.
    ports[1].device->address = 2;
    ASSERT_EQ(sicOpen(1, 2, &b), 0);
    // Entry 1 is closed but still remembers address 1, so the new pair goes to the unused entry 2.
    EXPECT_EQ(b, 2);
    EXPECT_NE(Identify(b).find("color-guide"), std::string::npos);
}

} // namespace
} // namespace instrlink::test
