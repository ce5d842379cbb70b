// The block protocol on the wire: CRC, frames sent and parsed byte for byte,
// the handshake with its tries and time-outs, and the reply buffer.
#include "instrlink/tests/SimPorts.h"

#include "instrlink/SicFormat.h"
#include "instrlink/SicProtocol.h"

#include <cstring>
#include <random>
#include <set>

namespace instrlink::test {
namespace {

using sim::ColorGuideSim;

CommandPrefix PrefixOf(bool on)
{
    return on ? CommandPrefix::With : CommandPrefix::Without;
}

// The expected value 0x31C3 is that of the XMODEM variant of CRC-16: polynomial 0x1021, start
// value 0, no bit reflection. A change of start value or bit order fails here first, before any
// frame test has to be puzzled out.
TEST(Crc16, PublishedCheckValueAndFrameResidue)
{
    const char* check = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const BYTE*>(check), 9), 0x31C3);

    // A frame's CRC (high byte first) run over header, payload and CRC gives 0.
    BYTE f[kMaxFrame];
    // Address 1, two payload bytes, no block to follow. The payload starts at index 14, so the CRC
    // lands at 14 + 2 = 16. This is the same block as the "identify" case further down, hence the
    // same CRC 0x44F9.
    FillHeader(f, 1, 2, 0);
    f[14] = 0x40;
    f[15] = 0x00;
    // With false BlockCrc writes the two CRC bytes behind the payload; with true it leaves the
    // frame alone and checks them.
    BlockCrc(f, false);
    EXPECT_EQ(f[16], 0x44);
    EXPECT_EQ(f[17], 0xF9);
    EXPECT_TRUE(BlockCrc(f, true));
    // One flipped bit in the payload is enough: a CRC detects any single-bit error.
    f[15] ^= 1;
    EXPECT_FALSE(BlockCrc(f, true));
}

// Opens the raw port record on a simulated line.
struct PortOnSim : ::testing::Test {
    SimPorts ports;
    SimLine* sim = nullptr;
    SicPort* port = nullptr;
    void SetUp() override
    {
        sim = &ports.Add(3);
        port = OpenPort(3, 9600);
        // A fatal failure in SetUp makes googletest skip the test body but still run TearDown, so
        // ClosePort may get a null port there; the next test pins that this is allowed.
        ASSERT_NE(port, nullptr);
        // Opening may leave its own events on the line. They are dropped so that the tests see
        // just what their own calls cause.
        sim->line->ClearEvents();
    }
    void TearDown() override { ClosePort(port); }
};

// Each port function checks the record's tag before it does anything else and reports failure in
// its own way: false, 0 bytes read, -1 for a byte, or nullptr. The forged record lives on the
// stack, so ClosePort must not release it either.
TEST(PortRecord, WithoutItsTagNothingHappens)
{
    SicPort forged;
    forged.tag = 0;
    BYTE b = 0;
    EXPECT_FALSE(SetPortBaud(&forged, 9600));
    EXPECT_FALSE(WritePort(&forged, &b, 1));
    EXPECT_FALSE(WriteByte(&forged, 0x04));
    EXPECT_EQ(ReadPort(&forged, &b, 1, 50), 0u);
    EXPECT_EQ(ReadByte(&forged, 50), -1);
    EXPECT_FALSE(PurgeReceive(&forged));
    EXPECT_EQ(ClosePort(&forged), nullptr);
    EXPECT_EQ(ReadByte(nullptr, 50), -1);
    EXPECT_EQ(ClosePort(nullptr), nullptr);
}

struct SendCase {
    const char* name;
    bool prefix;
    uint16_t address;
    Bytes command;
    std::vector<Bytes> frames; // empty: only the sizes below are checked
    // Payload length of each expected block in sending order, the prefix byte included. It runs
    // parallel to follows, and the loop below indexes both by block number.
    std::vector<size_t> payloadSizes;
    // How many blocks still come after each one, so the last entry is 0.
    std::vector<uint16_t> follows;
};

TEST_F(PortOnSim, FramesSentByteForByte)
{
    sim->device->followRate = false; // the rate command must not move the line
    // Bytes 0 to 7 are the same in the frames spelled out here. What the lambda appends starts at
    // index 8: payload length, follow count low byte then high byte, two zero bytes, 0x02 at index
    // 13, the payload, and the CRC with its high byte first.
    const Bytes hdr = {0x01, 0x01, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x00};
    auto frame = [&](std::initializer_list<BYTE> rest) {
        Bytes f = hdr;
        f.insert(f.end(), rest);
        return f;
    };
    // A block carries at most 255 payload bytes and the prefix counts as one of them. So 254 + 1 =
    // 255 fits one block, 255 + 1 = 256 needs blocks of 255 and 1, and 600 without prefix splits
    // into 255 + 255 + 90 with follow counts 2, 1, 0.
    const std::vector<SendCase> cases = {
        {"identify", true, 1, {0x00}, {frame({0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40, 0x00, 0x44, 0xF9})}, {2}, {0}},
        {"three bytes: prefix and n = 4, 20 bytes",
         true,
         1,
         {0x15, 0x2C, 0x01},
         {frame({0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40, 0x15, 0x2C, 0x01, 0x1E, 0x8F})},
         {4},
         {0}},
        {"rate command goes without prefix",
         false,
         1,
         {0x1A, 0x1B, 0x00, 0x01, 0x01},
         {frame({0x05, 0x00, 0x00, 0x00, 0x00, 0x02, 0x1A, 0x1B, 0x00, 0x01, 0x01, 0x01, 0xFA})},
         {5},
         {0}},
        {"254 bytes fit one block", true, 1, Bytes(254, 0xAB), {}, {255}, {0}},
        {"255 bytes need two", true, 1, Bytes(255, 0xCD), {}, {255, 1}, {1, 0}},
        {"600 bytes without prefix", false, 1, Bytes(600, 0x11), {}, {255, 255, 90}, {2, 1, 0}},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim->line->ClearEvents();
        ASSERT_EQ(SendBlocks(port, c.address, c.command.data(), uint32_t(c.command.size()), PrefixOf(c.prefix)), 0);
        const auto frames = HostFrames(*sim->line);
        // This must be fatal: the loop below reads payloadSizes and follows at each frame's index
        // and would run past their ends with a frame too many.
        ASSERT_EQ(frames.size(), c.payloadSizes.size());
        if (!c.frames.empty()) {
            EXPECT_EQ(frames, c.frames);
        }
        Bytes logical;
        for (size_t i = 0; i < frames.size(); ++i) {
            const Bytes& f = frames[i];
            // 16 is the overhead of a block: 14 bytes in front of the payload and 2 of CRC behind
            // it.
            ASSERT_EQ(f.size(), c.payloadSizes[i] + 16);
            EXPECT_EQ(f[8], c.payloadSizes[i]);
            EXPECT_EQ(f[9] | (f[10] << 8), c.follows[i]);
            EXPECT_EQ(f[13], 0x02);
            // The CRC skips the 0x01 at index 0 and the 0x02 at index 13. It runs over bytes 1 to
            // 12, and that result seeds the second run over payload and CRC. As the CRC is stored
            // high byte first, an intact frame leaves 0.
            EXPECT_EQ(Crc16(f.data() + 14, f[8] + 2, Crc16(f.data() + 1, 12)), 0) << "CRC residue";
            // Strips the overhead and joins the payloads, giving back the command as one piece
            // however it was cut.
            logical.insert(logical.end(), f.begin() + 14, f.end() - 2);
        }
        // The prefix 0x40 stands once in front of the whole command, not in front of each block; a
        // sender that repeated it would fail the 255-byte case.
        Bytes expected = c.command;
        if (c.prefix)
            expected.insert(expected.begin(), 0x40);
        EXPECT_EQ(logical, expected);
        // The instrument saw the same command.
        EXPECT_EQ(sim->device->Commands().back(), expected);
    }
}

// The address argument has 16 bits but the frame has room for 8: 0x0102 goes out as 0x02. The
// simulated instrument is given address 2 so that it answers and the send can succeed.
TEST_F(PortOnSim, AddressLowByteGoesOnTheWire)
{
    sim->device->address = 0x02;
    const BYTE cmd = 0x00;
    ASSERT_EQ(SendBlocks(port, 0x0102, &cmd, 1, CommandPrefix::With), 0);
    EXPECT_EQ(HostFrames(*sim->line).at(0)[1], 0x02);
}

TEST_F(PortOnSim, HandshakeTriesAndWaits)
{
    // Answering only the third EOT costs 200 + 150 ms before the block.
    sim->device->faults.ignoreEots = 2;
    const BYTE cmd = 0x00;
    ASSERT_EQ(SendBlocks(port, 1, &cmd, 1, CommandPrefix::With), 0);
    const auto events = sim->line->Events();
    // -1 means not seen yet; a time of 0 would be a valid reading.
    plat::serial::Millis firstEot = -1, frameAt = -1;
    int eots = 0;
    for (const auto& e : events) {
        if (e.kind != VirtualLine::Event::Write)
            continue;
        // A write of just 0x04 is a handshake try, and a longer write is a frame. The first of
        // each is timed, while the tries are counted through to the end.
        if (e.bytes == Bytes{0x04}) {
            if (firstEot < 0)
                firstEot = e.at;
            ++eots;
        } else if (e.bytes.size() > 1 && frameAt < 0) {
            frameAt = e.at;
        }
    }
    EXPECT_EQ(eots, 3);
    // The two unanswered tries cost 200 + 150 = 350 ms. The third is answered at once, so its own
    // wait adds nothing.
    EXPECT_EQ(frameAt - firstEot, 350);

    // Twenty unanswered EOTs: 514, after 200 + 150 + 100 + 17 x 300 ms.
    sim->device->faults.ignoreEots = 100;
    sim->line->ClearEvents();
    const auto start = sim->line->Now();
    EXPECT_EQ(SendBlocks(port, 1, &cmd, 1, CommandPrefix::With), SIC_ERR_NO_ACK_EOT);
    // Three tries with shrinking waits and 17 of 300 ms make the twenty: 450 + 5100 = 5550 ms. The
    // last wait runs out in full before the sender gives up.
    EXPECT_EQ(sim->line->Now() - start, 200 + 150 + 100 + 17 * 300);
    // Without an acknowledged EOT the sender must not put a block on the line.
    EXPECT_EQ(HostFrames(*sim->line).size(), 0u);
}

// The fault counters give the number of blocks to spoil, so 1 hits just the next send. A refused
// block and an unanswered one have different codes, which lets a caller tell a garbled line from a
// dead one.
TEST_F(PortOnSim, SenderErrors)
{
    const BYTE cmd[2] = {0x04, 0x01};
    sim->device->faults.nakBlocks = 1;
    EXPECT_EQ(SendBlocks(port, 1, cmd, 2, CommandPrefix::With), SIC_ERR_NAK);
    sim->device->faults.silentBlocks = 1;
    EXPECT_EQ(SendBlocks(port, 1, cmd, 2, CommandPrefix::With), SIC_ERR_NO_ACK_BLOCK);
    // A failed block is not sent again.
    sim->line->ClearEvents();
    sim->device->faults.nakBlocks = 1;
    // 300 bytes and the prefix make 301, so two blocks would be due. A single frame on the line
    // shows both that the refused block is not repeated and that the second is not started.
    Bytes two(300, 0x01);
    EXPECT_EQ(SendBlocks(port, 1, two.data(), uint32_t(two.size()), CommandPrefix::With), SIC_ERR_NAK);
    EXPECT_EQ(HostFrames(*sim->line).size(), 1u);
}

TEST_F(PortOnSim, TooLongCommandsAreRefusedBeforeAnyByte)
{
    // Lengths are checked before the command is touched, so no buffer of
    // that size is needed.
    const BYTE dummy = 0;
    // The prefix counts towards the limit: (1 << 24) - 1 bytes with prefix make 1 << 24. Likewise
    // 255 x 65,536 = 16,711,680 bytes just fit without prefix, and with it they need a 65,537th
    // block, whose chain would have to start at a follow count of 65,536.
    struct {
        uint32_t length;
        bool prefix;
        int expected;
    } cases[] = {
        {1u << 24, false, SIC_ERR_TOO_LONG},
        {(1u << 24) - 1, true, SIC_ERR_TOO_LONG},
        // More than 65,536 blocks would wrap the 16-bit follow count.
        {255u * 65536u + 1u, false, SIC_ERR_TOO_LONG},
        {255u * 65536u, true, SIC_ERR_TOO_LONG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendBlocks(port, 1, &dummy, c.length, PrefixOf(c.prefix)), c.expected) << c.length;
    }
    // Not even the EOT may have gone out, or the instrument would be left waiting for a block.
    EXPECT_TRUE(sim->line->Events().empty());
}

TEST(Sender, LongestChainKeepsItsFollowCount)
{
    // 255 x 65,536 bytes is the longest command: its first follow count is
    // 65,535. A device that acknowledges everything takes it whole.
    struct AckAll : plat::serial::DeviceEnd {
        uint16_t firstFollow = 0;
        size_t frames = 0;
        void Receive(VirtualLine& line, const BYTE* d, size_t n) override
        {
            // The single-byte EOTs fail the first condition, so the counter moves for frames
            // alone. The post-increment makes the follow count be taken from the first frame and
            // no other.
            if (n > 1 && frames++ == 0)
                firstFollow = uint16_t(d[9] | (d[10] << 8));
            // One ACK answers EOT and block alike, which is what the sender waits for in both
            // places.
            const BYTE ack = 0x06;
            line.SendToHost(&ack, 1);
        }
    };
    auto device = std::make_shared<AckAll>();
    auto line = std::make_shared<VirtualLine>(device);
    SimPorts ports;
    // The replacement factory is needed just for OpenPort and is taken out again straight after,
    // so that the SimPorts destructor finds the chain of factories as it left it.
    auto previous = plat::serial::SetTransportFactory([&](const std::string&) { return line; });
    SicPort* port = OpenPort(9, 9600);
    plat::serial::SetTransportFactory(previous);
    ASSERT_NE(port, nullptr);
    Bytes big(255u * 65536u, 0x5A);
    EXPECT_EQ(SendBlocks(port, 1, big.data(), uint32_t(big.size()), CommandPrefix::Without), 0);
    EXPECT_EQ(device->firstFollow, 65535);
    EXPECT_EQ(device->frames, 65536u);
    ClosePort(port);
}

// -- Receiving ---------------------------------------------------------------

// Answers each host write with the next scripted chunk.
struct ScriptedDevice : plat::serial::DeviceEnd {
    std::vector<Bytes> answers;
    size_t next = 0;
    void Receive(VirtualLine& line, const BYTE*, size_t) override
    {
        // One answer goes out per host write, whatever was written. Once the script is used up the
        // device stays silent and the receiver has to end by its time-out.
        if (next < answers.size())
            line.SendToHost(answers[next++]);
    }
};

struct ParseCase {
    const char* name;
    // Put on the line before the receiver starts. The receiver writes nothing until it has seen an
    // EOT, so a scripted answer alone could not set it going.
    Bytes initial;
    std::vector<Bytes> answers;
    int result;
    // Bytes of the blocks accepted before the end, also when the result is an error.
    uint32_t total;
    Bytes hostBytes; // what the host answered, in order
};

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The script follows the receiver's own writes: its ACK to the EOT releases the block, its ACK to
// the block releases the next EOT, and so on. The order of answers is thus also a check on the
// order of acknowledgements.
TEST(Receiver, FramesParsedByteForByte)
{
    const Bytes abc = {'A', 'B', 'C'};
    const Bytes one = sim::MakeFrame(1, abc, 0);
    const Bytes first = sim::MakeFrame(1, Bytes(255, 0x11), 1);
    const Bytes second = sim::MakeFrame(1, {0x22, 0x33}, 0);
    Bytes badCrc = one;
    // The last byte is the low half of the CRC; header and payload stay intact, so nothing but the
    // CRC check can refuse this frame.
    badCrc.back() ^= 0xFF;
    Bytes noStx = one;
    noStx[13] = 0x03;
    Bytes odd = one; // address and fixed bytes are not compared
    odd[1] = 0x77;
    odd[3] = 0x00;
    odd[11] = 0x99;
    {
        // The changed bytes 1, 3 and 11 lie under the CRC, so it is worked out afresh; otherwise
        // the frame would fail on its CRC and say nothing about the header check. With three
        // payload bytes it sits at 14 + 3 = 17, high byte first.
        uint16_t crc = sim::Crc16Xmodem(odd.data() + 1, 12);
        crc = sim::Crc16Xmodem(abc.data(), 3, crc);
        odd[17] = BYTE(crc >> 8);
        odd[18] = BYTE(crc);
    }
    const BYTE EOT = 0x04, ACK = 0x06, NAKb = 0x15;
    // A good block costs the host two ACKs, one for the EOT and one for the block. A block that is
    // complete but wrong in CRC or follow count gets a NAK, while a broken header or short payload
    // gets no answer at all. In "follow count skips" the 3 must be followed by 2, so the 1 is
    // refused and three bytes remain.
    const std::vector<ParseCase> cases = {
        {"one block", {EOT}, {one}, 0, 3, {ACK, ACK}},
        {"two blocks", {EOT}, {first, {EOT}, second}, 0, 257, {ACK, ACK, ACK, ACK}},
        {"empty payload", {EOT}, {sim::MakeFrame(1, {}, 0)}, 0, 0, {ACK, ACK}},
        {"fixed bytes not compared", {EOT}, {odd}, 0, 3, {ACK, ACK}},
        {"silence", {}, {}, SIC_ERR_NO_EOT, 0, {}},
        {"not EOT", {0x55}, {}, SIC_ERR_NO_EOT, 0, {}},
        {"no SOH", {EOT}, {Cat({0x02}, one)}, SIC_ERR_NO_SOH, 0, {ACK}},
        {"short header", {EOT}, {Bytes(one.begin(), one.begin() + 9)}, SIC_ERR_HEADER, 0, {ACK}},
        {"no STX", {EOT}, {noStx}, SIC_ERR_HEADER, 0, {ACK}},
        {"short payload", {EOT}, {Bytes(one.begin(), one.end() - 1)}, SIC_ERR_PAYLOAD, 0, {ACK}},
        {"bad CRC", {EOT}, {badCrc}, SIC_ERR_CRC, 0, {ACK, NAKb}},
        {"no EOT before second block", {EOT}, {first, {0x01}}, SIC_ERR_NO_EOT, 255, {ACK, ACK}},
        {"bad CRC in second block", {EOT}, {first, {EOT}, Cat({}, badCrc)}, SIC_ERR_CRC, 255, {ACK, ACK, ACK, NAKb}},
        // The follow count goes down by one per block; a device repeating it
        // would fill memory for ever.
        {"follow count repeated", {EOT}, {first, {EOT}, first}, SIC_ERR_HEADER, 255, {ACK, ACK, ACK, NAKb}},
        {"follow count skips", {EOT}, {sim::MakeFrame(1, abc, 3), {EOT}, sim::MakeFrame(1, abc, 1)}, SIC_ERR_HEADER,
         3, {ACK, ACK, ACK, NAKb}},
        {"follow count counts down", {EOT},
         {sim::MakeFrame(1, abc, 2), {EOT}, sim::MakeFrame(1, abc, 1), {EOT}, sim::MakeFrame(1, abc, 0)}, 0, 9,
         {ACK, ACK, ACK, ACK, ACK, ACK}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<ScriptedDevice>();
        device->answers = c.answers;
        auto line = std::make_shared<VirtualLine>(device);
        SimPorts ports;
        auto previous = plat::serial::SetTransportFactory([&](const std::string&) { return line; });
        SicPort* port = OpenPort(5, 9600);
        plat::serial::SetTransportFactory(previous);
        ASSERT_NE(port, nullptr);
        line->ClearEvents();
        line->SendToHost(c.initial);
        SicReply reply;
        EXPECT_EQ(ReceiveReply(port, reply), c.result);
        EXPECT_EQ(reply.total, c.total);
        // Joins the host's writes, so the comparison does not depend on how they were divided.
        Bytes host;
        for (const auto& e : line->Events())
            if (e.kind == VirtualLine::Event::Write)
                host.insert(host.end(), e.bytes.begin(), e.bytes.end());
        EXPECT_EQ(host, c.hostBytes);
        // Whatever happened, the good blocks read back from the start.
        EXPECT_EQ(reply.readCount, 0u);
        uint32_t n = 0;
        // NextByte returns -1 at the end and 0 for a zero byte, hence the test for >= 0.
        while (NextByte(reply) >= 0)
            ++n;
        EXPECT_EQ(n, c.total);
        ClosePort(port);
    }
}

struct ReplyOnSim : PortOnSim {
    // Sends a command whose reply the instrument gives as `payload`.
    int Exchange(const Bytes& payload, SicReply& reply, size_t blockSize = 255)
    {
        sim->device->maxReplyBlock = blockSize;
        // The payload is registered as the answer to command 0x7F, and maxReplyBlock sets where
        // the simulated instrument cuts it.
        sim->device->SetReply({0x7F}, payload);
        const BYTE cmd = 0x7F;
        return ExchangeCommand(port, 1, &cmd, 1, reply, false);
    }
};

TEST_F(ReplyOnSim, ThreeBlocksReadAsOneSequence)
{
    Bytes payload(520);
    // The factor 7 makes neighbouring bytes differ, and the pattern repeats after 256 bytes while
    // a block holds 255. A lost, doubled or swapped block therefore shows up in the comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = BYTE(i * 7);
    SicReply reply;
    ASSERT_EQ(Exchange(payload, reply), 0);
    EXPECT_EQ(reply.total, 520u);
    ASSERT_NE(reply.first.next, nullptr);
    ASSERT_NE(reply.first.next->next, nullptr);
    // 520 = 255 + 255 + 10, so the third node holds ten bytes.
    EXPECT_EQ(reply.first.next->next->length, 10);
    Bytes read;
    for (int b; (b = NextByte(reply)) >= 0;)
        read.push_back(BYTE(b));
    EXPECT_EQ(read, payload);
    EXPECT_EQ(NextByte(reply), -1);

    // Seeking: from the start, the cursor, the end; the end itself is allowed.
    EXPECT_EQ(SeekReply(reply, 300, 0), 300);
    EXPECT_EQ(NextByte(reply), payload[300]);
    // Reading byte 300 moved the cursor to 301, and 301 - 101 = 200.
    EXPECT_EQ(SeekReply(reply, -101, 1), 200);
    EXPECT_EQ(NextByte(reply), payload[200]);
    EXPECT_EQ(SeekReply(reply, 0, 2), 520);
    EXPECT_EQ(NextByte(reply), -1);
    // One past the end is refused, as is one before the start below; position 520 itself was
    // accepted above.
    EXPECT_EQ(SeekReply(reply, 1, 2), -1);
    EXPECT_EQ(SeekReply(reply, -1, 0), -1);
    EXPECT_EQ(reply.readCount, 520u) << "a refused seek leaves the cursor";
    BYTE buf[600];
    RewindReply(reply);
    // The buffer is larger than the reply, so the return value is what was there, not what was
    // asked for.
    EXPECT_EQ(CopyReply(reply, buf, 600), 520u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), buf));
}

TEST_F(ReplyOnSim, ReceiverErrorsFromTheInstrument)
{
    using F = ColorGuideSim::ReplyFault;
    // The block number counts from 0, and the 600 bytes come as 255 + 255 + 90. A fault in block 1
    // thus leaves 255 good bytes, and one in block 2 leaves 510.
    struct {
        F fault;
        int block;
        int expected;
        uint32_t total;
    } cases[] = {
        {F::NoEot, 0, SIC_ERR_NO_EOT, 0},         {F::NoSoh, 0, SIC_ERR_NO_SOH, 0},
        {F::ShortHeader, 0, SIC_ERR_HEADER, 0},   {F::NoStx, 0, SIC_ERR_HEADER, 0},
        {F::ShortPayload, 0, SIC_ERR_PAYLOAD, 0}, {F::BadCrc, 0, SIC_ERR_CRC, 0},
        {F::BadCrc, 1, SIC_ERR_CRC, 255},         {F::NoEot, 2, SIC_ERR_NO_EOT, 510},
    };
    Bytes payload(600, 0x42);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        sim->device->faults.reply = c.fault;
        sim->device->faults.replyFaultBlock = c.block;
        // The simulator's NAK counter runs on over the cases, so the difference is what counts.
        const int naks = sim->device->NaksFromHost();
        SicReply reply;
        EXPECT_EQ(Exchange(payload, reply), c.expected);
        EXPECT_EQ(reply.total, c.total);
        EXPECT_EQ(NextByte(reply), c.total ? 0x42 : -1) << "good blocks stay readable";
        EXPECT_EQ(sim->device->NaksFromHost() - naks, c.fault == F::BadCrc ? 1 : 0);
    }
}

TEST_F(ReplyOnSim, NoMemoryForAFurtherBlock)
{
    // The first block lives inside SicReply itself; the 300 bytes need one more node for the
    // remaining 45, and that allocation is the one made to fail. The 255 bytes already received
    // must stay.
    testing::FailNodeAllocations(1);
    SicReply reply;
    EXPECT_EQ(Exchange(Bytes(300, 0x01), reply), SIC_ERR_MEMORY);
    EXPECT_EQ(reply.total, 255u);
    // The checks above are not fatal, so a wrong result does not keep this reset from running.
    testing::FailNodeAllocations(0);
}

TEST_F(ReplyOnSim, NoReplyKeepsThePreviousReplyAndCursor)
{
    SicReply reply;
    // The value 200 is above 127 on purpose: it must come back as 200 and not as a negative
    // number, which would look like the end.
    ASSERT_EQ(Exchange({2, 200}, reply), 0);
    EXPECT_EQ(NextByte(reply), 2);
    const BYTE cmd = 0x2E;
    // The last argument true means that no reply is expected: the command is sent and the reply
    // record left as it was. The cursor stands behind the 2, so the next read gives 200.
    EXPECT_EQ(ExchangeCommand(port, 1, &cmd, 1, reply, true), 0);
    EXPECT_EQ(reply.total, 2u);
    EXPECT_EQ(NextByte(reply), 200);
    // A failed send leaves it too.
    sim->device->faults.nakBlocks = 1;
    RewindReply(reply);
    // A reply is expected this time, but the send fails before receiving starts, so the old reply
    // must not have been cleared in advance.
    EXPECT_EQ(ExchangeCommand(port, 1, &cmd, 1, reply, false), SIC_ERR_NAK);
    EXPECT_EQ(reply.total, 2u);
}

// The parser lives on bytes from outside: random and mangled input must end
// in one of its codes, with the reply consistent and nothing overrun.
TEST(Receiver, SurvivesArbitraryBytes)
{
    struct Noise : plat::serial::DeviceEnd {
        // Fixed seeds here and in the loop below make a failing round come back on the next run.
        std::mt19937 rng{12345};
        Bytes valid;
        void Receive(VirtualLine& line, const BYTE*, size_t) override
        {
            Bytes out;
            switch (rng() % 4) {
            case 0: // pure noise
                out.resize(rng() % 40);
                for (auto& b : out)
                    b = BYTE(rng());
                break;
            case 1: // a good-looking frame with damage
                out = valid;
                // Overwrites none, one or two bytes, so some of these frames arrive whole.
                for (int k = int(rng() % 3); k-- > 0;)
                    out[rng() % out.size()] = BYTE(rng());
                break;
            case 2: // a frame cut short
                // The length runs from 0 to one less than the full frame, so it is cut in each
                // case.
                out.assign(valid.begin(), valid.begin() + long(rng() % valid.size()));
                break;
            default: // a frame with a valid CRC and any follow count
                // The CRC is right, so these frames get past it and reach the follow-count check.
                // In half the cases a leading EOT lets them serve as the next block's start as
                // well.
                out = sim::MakeFrame(1, Bytes(rng() % 256, BYTE(rng())), uint16_t(rng() % 3));
                if (rng() % 2)
                    out.insert(out.begin(), 0x04);
                break;
            }
            line.SendToHost(out);
        }
    };
    auto device = std::make_shared<Noise>();
    // Follow count 1 promises another block, so an undamaged copy keeps the receiver in its loop
    // for further noise.
    device->valid = sim::MakeFrame(1, sim::ItemWriter().Int32(7).String("AB").End().out, 1);
    auto line = std::make_shared<VirtualLine>(device);
    SimPorts ports;
    auto previous = plat::serial::SetTransportFactory([&](const std::string&) { return line; });
    SicPort* port = OpenPort(6, 9600);
    plat::serial::SetTransportFactory(previous);
    ASSERT_NE(port, nullptr);

    // SIC_ERR_MEMORY is left out: input alone must not lead to it.
    const std::set<int> allowed = {0, SIC_ERR_NO_EOT, SIC_ERR_NO_SOH, SIC_ERR_HEADER, SIC_ERR_PAYLOAD, SIC_ERR_CRC};
    std::mt19937 rng(777);
    for (int i = 0; i < 5000; ++i) {
        // Starts with no, one or two EOTs and in a quarter of the rounds a random byte behind
        // them, so the receiver meets a silent line, a proper start and a false one.
        Bytes start(rng() % 3, 0x04);
        if (rng() % 4 == 0)
            start.push_back(BYTE(rng()));
        line->SendToHost(start);
        SicReply reply;
        const int r = ReceiveReply(port, reply);
        ASSERT_TRUE(allowed.count(r)) << r;
        uint32_t n = 0;
        while (NextByte(reply) >= 0)
            ++n;
        ASSERT_EQ(n, reply.total);
        // Formatting whatever arrived stays inside a small buffer.
        char text[24];
        // FormatReply is told of 16 bytes, and the 8 behind them are guards that must keep their
        // 0x7E. Below, a terminating zero must lie within the 16 even when the text was cut or the
        // call gave -1.
        std::memset(text, 0x7E, sizeof text);
        const int size = FormatReply(reply, text, 16);
        ASSERT_GE(size, -1);
        for (size_t k = 16; k < sizeof text; ++k)
            ASSERT_EQ(text[k], 0x7E);
        ASSERT_NE(std::memchr(text, 0, 16), nullptr);
        // Drops what this round left unread, so the next one starts from its own bytes.
        PurgeReceive(port);
    }
    ClosePort(port);
}

} // namespace
} // namespace instrlink::test
