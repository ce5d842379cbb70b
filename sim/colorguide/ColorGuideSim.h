// A simulated instrument of the colour-guide family, speaking the framed
// block protocol from the device's side: it answers EOT with ACK, takes
// command blocks (ACK, or NAK on a bad CRC), follows the rate command, and
// sends replies as chains of blocks of typed items.
//
// It runs over an in-process VirtualLine (as its DeviceEnd) or over a
// pseudo-terminal (ColorGuidePty). Faults can be planted for tests.
//
// The frame layout, the CRC and the item encoding are written here a second
// time on purpose, without InstrLink's code: the simulator is the
// independent oracle the library is tested against, so a mistake shared by
// both would not pass unseen.
#pragma once

#include "platform/virtualline.h"
#include "sim/common/PtyServer.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

using Bytes = std::vector<BYTE>;
using Spectrum = std::array<float, 31>; // 400..700 nm by 10, percent

// Typed reply items, as the instrument writes them.
struct ItemWriter {
    Bytes out;
    ItemWriter& Int8(int8_t v);
    ItemWriter& UInt8(uint8_t v);
    ItemWriter& Int16(int16_t v);
    ItemWriter& UInt16(uint16_t v);
    ItemWriter& Int32(int32_t v);
    ItemWriter& UInt32(uint32_t v);
    ItemWriter& Float(float v);
    ItemWriter& Double(double v);
    ItemWriter& String(const std::string& s); // with its 0 byte
    ItemWriter& End();
};

// One block as the protocol frames it (SOH .. CRC).
Bytes MakeFrame(BYTE address, const Bytes& payload, uint16_t follow);
uint16_t Crc16Xmodem(const BYTE* data, size_t n, uint16_t crc = 0);

class ColorGuideSim : public plat::serial::DeviceEnd {
public:
    // Faults of the next exchanges; each is used once unless said.
    enum class ReplyFault { None, NoEot, NoSoh, ShortHeader, NoStx, ShortPayload, BadCrc };
    struct Faults {
        int ignoreEots = 0;   // EOTs before a command block that get no ACK
        int nakBlocks = 0;    // command blocks answered with NAK
        int silentBlocks = 0; // command blocks answered with nothing
        ReplyFault reply = ReplyFault::None;
        int replyFaultBlock = 0; // which block of the reply it hits
        bool deaf = false;       // answers nothing at all (no instrument)
        int probesIgnored = 0;   // EOTs left unanswered after a rate change
    };

    struct Sample {
        std::string description;
        std::string date;
        Spectrum spectrum;
    };

    ColorGuideSim();

    // DeviceEnd
    void Receive(plat::serial::VirtualLine& line, const BYTE* data, size_t n) override;
    void ModemLines(plat::serial::VirtualLine& line, bool dtr, bool rts) override;
    DWORD Baud() const override;

    // Other transports: bytes from the host, and where the answers go.
    using Output = std::function<void(const Bytes& bytes, plat::serial::Millis delay)>;
    void Feed(const BYTE* data, size_t n, const Output& out);
    // The DTR pulse: back to 9600 and idle.
    void ResetLine();

    // Setup (call before the exchange, or under no concurrent use).
    Faults faults;
    BYTE address = 1;
    size_t maxReplyBlock = 255;
    plat::serial::Millis replyDelay = 0; // before the first EOT of a reply
    std::vector<DWORD> rates = {115200, 57600, 28800, 19200, 9600};
    bool followRate = true; // switch its line rate as commanded
    std::vector<Sample> samples;
    // A fixed reply for an exact command (without the 0x40 prefix).
    void SetReply(const Bytes& command, const Bytes& payload);

    // What happened, for tests.
    std::vector<Bytes> Commands() const; // complete commands, prefix included
    int EotsSeen() const;
    int NaksFromHost() const;
    int BadFramesSeen() const;
    DWORD LineRate() const;

private:
    enum class State { Idle, Frame, ReplyWaitAck, ReplyWaitBlockAck };
    void Byte(BYTE b, const Output& out);
    void FrameDone(const Output& out);
    void Process(const Bytes& command, const Output& out);
    void StartReply(const Bytes& payload, const Output& out);
    void SendBlock(const Output& out);
    Bytes Answer(const Bytes& body);
    Spectrum Reading() const;

    mutable std::recursive_mutex mutex_;
    State state_ = State::Idle;
    Bytes frame_;
    Bytes command_;
    std::vector<Bytes> commands_;
    std::vector<Bytes> replyBlocks_;
    size_t replyNext_ = 0;
    std::map<Bytes, Bytes> fixed_;
    DWORD baud_ = 9600;
    DWORD pendingBaud_ = 0;
    bool dtr_ = false;
    int eots_ = 0, naks_ = 0, badFrames_ = 0;
    enum class Tile { None, Black, White } tile_ = Tile::None;
    Spectrum last_{};
};

// Serves a simulator on a pseudo-terminal from a thread of its own.
class ColorGuidePty {
public:
    explicit ColorGuidePty(std::shared_ptr<ColorGuideSim> sim);
    ~ColorGuidePty();
    bool Start(std::string* error = nullptr);
    void Stop() { server_.Stop(); }
    const std::string& Path() const { return server_.Path(); }

private:
    std::shared_ptr<ColorGuideSim> sim_;
    PtyServer server_;
};

} // namespace sim
