/*
 * Plays the instrument's end of a block protocol as a state machine driven byte by byte. Feed
 * passes host bytes to Byte, which gathers a frame after each EOT it acknowledges; FrameDone
 * checks it and joins chained blocks into a command. Process and Answer turn the command into a
 * payload, which StartReply cuts into blocks and SendBlock sends one by one as the host
 * acknowledges. Answers leave through a callback, so the same machine serves a virtual line or a
 * pseudo-terminal. One mutex guards the state; it is recursive because ModemLines calls ResetLine
 * while holding it.
 */
#include "sim/colorguide/ColorGuideSim.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace sim {

namespace {
constexpr BYTE SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15;
constexpr BYTE kPrefix = 0x40;

// One reply item: its type byte, then n value bytes, little-endian.
void PutItem(Bytes& out, BYTE type, uint64_t v, int n)
{
    // Type 4 with the value 1000 (0x03E8) gives the bytes 04 E8 03.
    out.push_back(type);
    for (int i = 0; i < n; ++i)
        out.push_back(BYTE(v >> (8 * i)));
}

// A smooth curve between two levels, for believable spectra.
Spectrum Curve(float low, float high, float centre, float width)
{
    // A logistic step over the 31 wavelengths, halfway between the levels at centre: 4 to 78
    // around 590 nm gives 41 there. A low above high makes a falling curve; width must not be
    // zero.
    Spectrum s{};
    for (int i = 0; i < 31; ++i) {
        const float nm = 400.0f + 10.0f * float(i);
        s[size_t(i)] = low + (high - low) / (1.0f + std::exp(-(nm - centre) / width));
    }
    return s;
}
} // namespace

// Works bit by bit, highest bit first. Passing an earlier result as crc continues it over a second
// piece, which lets the frame code step over the STX between header and payload.
uint16_t Crc16Xmodem(const BYTE* data, size_t n, uint16_t crc)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

Bytes MakeFrame(BYTE address, const Bytes& payload, uint16_t follow)
{
    // The length has one byte at index 8, so a payload must not exceed 255 bytes. The count of
    // blocks still to follow sits at 9 and 10, low byte first. With 14 header bytes and 2 of CRC,
    // a 3-byte payload makes a 19-byte frame.
    Bytes f = {
        SOH,  address, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x00, BYTE(payload.size()), BYTE(follow & 0xFF), BYTE(follow >> 8),
        0x00, 0x00,    STX};
    f.insert(f.end(), payload.begin(), payload.end());
    // Covers indexes 1 to 12, leaving out SOH and STX, then the payload. Unlike the follow count,
    // the CRC goes high byte first.
    uint16_t crc = Crc16Xmodem(f.data() + 1, 12);
    crc = Crc16Xmodem(payload.data(), payload.size(), crc);
    f.push_back(BYTE(crc >> 8));
    f.push_back(BYTE(crc & 0xFF));
    return f;
}

ItemWriter& ItemWriter::Int8(int8_t v)
{
    PutItem(out, 1, uint8_t(v), 1);
    return *this;
}
ItemWriter& ItemWriter::UInt8(uint8_t v)
{
    PutItem(out, 2, v, 1);
    return *this;
}
ItemWriter& ItemWriter::Int16(int16_t v)
{
    PutItem(out, 3, uint16_t(v), 2);
    return *this;
}
ItemWriter& ItemWriter::UInt16(uint16_t v)
{
    PutItem(out, 4, v, 2);
    return *this;
}
ItemWriter& ItemWriter::Int32(int32_t v)
{
    PutItem(out, 5, uint32_t(v), 4);
    return *this;
}
ItemWriter& ItemWriter::UInt32(uint32_t v)
{
    PutItem(out, 6, v, 4);
    return *this;
}
ItemWriter& ItemWriter::Float(float v)
{
    // Sends the raw bits of the float: 1.0 becomes 07 00 00 80 3F.
    PutItem(out, 7, std::bit_cast<uint32_t>(v), 4);
    return *this;
}
ItemWriter& ItemWriter::Double(double v)
{
    PutItem(out, 8, std::bit_cast<uint64_t>(v), 8);
    return *this;
}
ItemWriter& ItemWriter::String(const std::string& s)
{
    out.push_back(9);
    out.insert(out.end(), s.begin(), s.end());
    // No length is written, so this zero is what ends the text.
    out.push_back(0);
    return *this;
}
ItemWriter& ItemWriter::End()
{
    out.push_back(10);
    return *this;
}

ColorGuideSim::ColorGuideSim()
{
    // The host numbers these from 1. The first one is also what a reading returns when no
    // calibration tile is in place.
    samples = {
        {"RED SAMPLE", "2026-12-01 09:15", Curve(4.0f, 78.0f, 590.0f, 12.0f)},
        {"BLUE SAMPLE", "2026-12-02 11:40", Curve(55.0f, 6.0f, 500.0f, 15.0f)},
        {"GREY SAMPLE", "2026-12-03 16:05", Curve(42.0f, 44.0f, 550.0f, 50.0f)},
    };
}

void ColorGuideSim::Receive(plat::serial::VirtualLine& line, const BYTE* data, size_t n)
{
    // Capturing the line by reference holds because Feed uses the callback only during the call
    // and does not keep it.
    Feed(data, n, [&line](const Bytes& b, plat::serial::Millis delay) { line.SendToHost(b, delay); });
}

void ColorGuideSim::ModemLines(plat::serial::VirtualLine&, bool dtr, bool)
{
    std::lock_guard lock(mutex_);
    // Only the rising edge resets; a DTR that stays high changes nothing.
    if (dtr && !dtr_)
        ResetLine();
    dtr_ = dtr;
}

DWORD ColorGuideSim::Baud() const
{
    std::lock_guard lock(mutex_);
    // With followRate off this gives 0, while LineRate still reports the commanded rate.
    return followRate ? baud_ : 0;
}

// Drops a half-received block or chain and any reply under way. Counters, recorded commands,
// planted faults and the calibration state stay as they are.
void ColorGuideSim::ResetLine()
{
    std::lock_guard lock(mutex_);
    baud_ = 9600;
    state_ = State::Idle;
    frame_.clear();
    command_.clear();
}

void ColorGuideSim::SetReply(const Bytes& command, const Bytes& payload)
{
    std::lock_guard lock(mutex_);
    // Setting the same command again replaces its reply. Answer looks here before its own
    // commands.
    fixed_[command] = payload;
}

std::vector<Bytes> ColorGuideSim::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}
int ColorGuideSim::EotsSeen() const
{
    std::lock_guard lock(mutex_);
    return eots_;
}
int ColorGuideSim::NaksFromHost() const
{
    std::lock_guard lock(mutex_);
    return naks_;
}
int ColorGuideSim::BadFramesSeen() const
{
    std::lock_guard lock(mutex_);
    return badFrames_;
}
DWORD ColorGuideSim::LineRate() const
{
    std::lock_guard lock(mutex_);
    return baud_;
}

void ColorGuideSim::Feed(const BYTE* data, size_t n, const Output& out)
{
    // Held for the whole batch, so a reset from another thread falls between batches and not
    // between bytes.
    std::lock_guard lock(mutex_);
    if (faults.deaf)
        return;
    for (size_t i = 0; i < n; ++i)
        Byte(data[i], out);
    // The rate changes once its ACK is on the wire.
    if (pendingBaud_) {
        baud_ = pendingBaud_;
        pendingBaud_ = 0;
    }
}

void ColorGuideSim::Byte(BYTE b, const Output& out)
{
    // A return below means the byte was used up; a break hands it to the code after the switch,
    // which treats it as arriving when idle.
    switch (state_) {
    case State::ReplyWaitAck:
        if (b == ACK) {
            SendBlock(out);
            return;
        }
        break; // anything else: the host gave up; take it as new input
    case State::ReplyWaitBlockAck:
        if (b == ACK) {
            if (replyNext_ < replyBlocks_.size()) {
                // Drops the announcement of a later block; StartReply does the same for block 0.
                if (faults.reply == ReplyFault::NoEot && int(replyNext_) == faults.replyFaultBlock) {
                    faults.reply = ReplyFault::None;
                    state_ = State::Idle;
                    return;
                }
                // Each block is announced by its own EOT. A reply of two runs EOT, ACK, block 0,
                // ACK, EOT, ACK, block 1, ACK.
                state_ = State::ReplyWaitAck;
                out({EOT}, 0);
            } else {
                state_ = State::Idle;
            }
            return;
        }
        if (b == NAK) {
            // A NAK ends the whole reply; no block is sent again.
            ++naks_;
            state_ = State::Idle;
            return;
        }
        break;
    case State::Frame:
        frame_.push_back(b);
        // Can only be true for the first byte after the ACK. That byte is then looked at as idle
        // input, so a repeated EOT starts over.
        if (frame_[0] != SOH) {
            // Not a frame after all: back to waiting for EOT.
            frame_.clear();
            state_ = State::Idle;
            break;
        }
        // The size test must come first, since the length at index 8 can't be read before it has
        // arrived. A length of 3 completes the frame at 19 bytes, a length of 0 at 16.
        if (frame_.size() >= 14 && frame_.size() == size_t(16 + frame_[8]))
            FrameDone(out);
        return;
    case State::Idle:
        break;
    }
    state_ = State::Idle;
    if (b == EOT) {
        // Counted before the fault check, so EotsSeen includes the ignored ones.
        ++eots_;
        if (faults.ignoreEots > 0) {
            --faults.ignoreEots;
            return;
        }
        frame_.clear();
        state_ = State::Frame;
        out({ACK}, 0);
    }
}

// The checks run in a fixed order: CRC, address, then the planted faults. A bad or faulted block
// also throws away the chain gathered so far, so the host must begin again with the first block; a
// block for another address leaves the chain alone.
void ColorGuideSim::FrameDone(const Output& out)
{
    state_ = State::Idle;
    const Bytes f = std::move(frame_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    frame_.clear();
    const size_t n = f[8];
    uint16_t crc = Crc16Xmodem(f.data() + 1, 12);
    crc = Crc16Xmodem(f.data() + 14, n, crc);
    const bool good = f[13] == STX && f[14 + n] == BYTE(crc >> 8) && f[15 + n] == BYTE(crc & 0xFF);
    if (!good) {
        ++badFrames_;
        command_.clear();
        out({NAK}, 0);
        return;
    }
    if (f[1] != address)
        return; // another instrument's block
    if (faults.silentBlocks > 0) {
        --faults.silentBlocks;
        command_.clear();
        return;
    }
    if (faults.nakBlocks > 0) {
        --faults.nakBlocks;
        command_.clear();
        out({NAK}, 0);
        return;
    }
    command_.insert(command_.end(), f.begin() + 14, f.begin() + 14 + long(n));
    const uint16_t follow = uint16_t(f[9] | (f[10] << 8));
    // Blocks counting 2, 1, 0 are each acknowledged, and the joined command runs only at 0.
    if (follow != 0) {
        out({ACK}, 0);
        return;
    }
    Bytes command = std::move(command_);
    command_.clear();
    commands_.push_back(command);

    // The rate command comes without the prefix and gets no reply.
    if (command.size() == 5 && command[0] == 0x1A && command[1] == 0x1B && command[2] == 0x00 && command[4] == 0x01) {
        DWORD rate = 0;
        // The code is 115200 divided by the rate, so 6 stands for 19200. Other codes leave rate at
        // 0, which the default list doesn't hold, and are refused with NAK.
        switch (command[3]) {
        case 1:
            rate = 115200;
            break;
        case 2:
            rate = 57600;
            break;
        case 4:
            rate = 28800;
            break;
        case 6:
            rate = 19200;
            break;
        case 12:
            rate = 9600;
            break;
        }
        bool supported = false;
        for (DWORD r : rates)
            supported = supported || r == rate;
        if (!supported) {
            out({NAK}, 0);
            return;
        }
        out({ACK}, 0);
        pendingBaud_ = rate;
        // Adds to any EOTs still to be ignored. probesIgnored itself is not used up, so it applies
        // to each accepted rate change.
        faults.ignoreEots += faults.probesIgnored;
        return;
    }
    // Must precede Process, whose EOT announces the reply and has to follow this ACK.
    out({ACK}, 0);
    Process(command, out);
}

Spectrum ColorGuideSim::Reading() const
{
    switch (tile_) {
    case Tile::Black:
        return Curve(1.5f, 2.5f, 550.0f, 60.0f);
    case Tile::White:
        return Curve(88.0f, 92.0f, 500.0f, 60.0f);
    case Tile::None:
        break;
    }
    return samples.empty() ? Curve(40.0f, 45.0f, 550.0f, 40.0f) : samples.front().spectrum;
}

Bytes ColorGuideSim::Answer(const Bytes& body)
{
    // A fixed reply also skips the side effects below: one set for 0x36 leaves the calibration
    // tile unchanged.
    auto fixed = fixed_.find(body);
    if (fixed != fixed_.end())
        return fixed->second;
    // Despite its name this holds one NAK byte, sent as the payload of a normal framed reply and
    // not as a bare NAK on the line.
    const Bytes empty = {NAK};
    if (body.empty())
        return empty;
    auto sampleAt = [&](const Bytes& b) -> const Sample* {
        if (b.size() != 3)
            return nullptr;
        // Sample numbers count from 1, low byte first: 15 02 00 picks samples[1]. Zero or a number
        // past the end gives null.
        const size_t k = size_t(b[1] | (b[2] << 8));
        return k >= 1 && k <= samples.size() ? &samples[k - 1] : nullptr;
    };
    auto spectrum = [](const Spectrum& s) {
        ItemWriter w;
        for (float v : s)
            w.Float(v);
        return w.out;
    };
    ItemWriter w;
    switch (body[0]) {
    case 0x00: // identify
        return w.String("SIM color-guide").String("V1.00").UInt32(1234567).End().out;
    case 0x36: // black calibration
        tile_ = Tile::Black;
        return w.Int16(0).out;
    case 0x37: // white calibration
        tile_ = Tile::White;
        return w.Int16(0).out;
    case 0x2E: // take a reading
        // The tile set by the last calibration command decides the result. The sequence 36, 2E,
        // 37, 2E, 2E reads black, white, then the first sample.
        last_ = Reading();
        if (tile_ == Tile::White)
            tile_ = Tile::None; // the next reading is a sample again
        return w.Int16(0).out;
    case 0x34: // the last reading
        // All zeros until a reading is taken. The 31 floats at 5 bytes each make 155 bytes.
        return spectrum(last_);
    case 0x15: // description of a stored sample
        if (const Sample* s = sampleAt(body))
            return w.String(s->description).out;
        return w.Int16(-3).String("no such sample").End().out;
    case 0x16: // its date
        if (const Sample* s = sampleAt(body))
            return w.String(s->date).out;
        return w.Int16(-3).String("no such sample").End().out;
    case 0x0D: // its spectral data
        if (const Sample* s = sampleAt(body))
            return spectrum(s->spectrum);
        return w.Int16(-3).String("no such sample").End().out;
    case 0x04: // number of stored samples
        if (body.size() == 2 && body[1] == 0x01)
            return w.UInt16(uint16_t(samples.size())).out;
        return empty;
    default:
        return empty;
    }
}

void ColorGuideSim::Process(const Bytes& command, const Output& out)
{
    Bytes body;
    // A command without the prefix is answered the same way. Commands() still shows the prefix, as
    // the command was recorded before this.
    if (!command.empty() && command[0] == kPrefix)
        body.assign(command.begin() + 1, command.end());
    else
        body = command;
    StartReply(Answer(body), out);
}

void ColorGuideSim::StartReply(const Bytes& payload, const Output& out)
{
    replyBlocks_.clear();
    replyNext_ = 0;
    // At most 255 because the frame's length is one byte, and at least 1 so the loop advances.
    // With a limit of 100, a 155-byte spectrum goes as 100 and 55.
    const size_t step = std::max<size_t>(1, std::min<size_t>(maxReplyBlock, 255));
    for (size_t at = 0; at < payload.size(); at += step)
        replyBlocks_.emplace_back(payload.begin() + long(at),
                                  payload.begin() + long(std::min(payload.size(), at + step)));
    // An empty fixed reply still needs one block, of length 0, for SendBlock to send.
    if (replyBlocks_.empty())
        replyBlocks_.emplace_back();
    // Returns with the state still idle from FrameDone, so the host hears nothing after its ACK.
    if (faults.reply == ReplyFault::NoEot && faults.replyFaultBlock == 0) {
        faults.reply = ReplyFault::None;
        return;
    }
    state_ = State::ReplyWaitAck;
    out({EOT}, replyDelay);
}

void ColorGuideSim::SendBlock(const Output& out)
{
    const size_t index = replyNext_++;
    // Of three blocks the first carries 2 and the last 0.
    const uint16_t follow = uint16_t(replyBlocks_.size() - 1 - index);
    Bytes f = MakeFrame(address, replyBlocks_[index], follow);
    state_ = State::ReplyWaitBlockAck;
    if (faults.reply != ReplyFault::None && int(index) == faults.replyFaultBlock) {
        const ReplyFault fault = faults.reply;
        // Cleared before the damage is done, so the next reply is whole again.
        faults.reply = ReplyFault::None;
        switch (fault) {
        case ReplyFault::NoSoh:
            f[0] = 0x7E;
            break;
        case ReplyFault::ShortHeader:
            f.resize(10);
            break;
        case ReplyFault::NoStx:
            f[13] = 0x00;
            break;
        case ReplyFault::ShortPayload:
            f.resize(f.size() - 3);
            break;
        case ReplyFault::BadCrc:
            f.back() ^= 0x5A;
            break;
        default:
            break;
        }
        // After a bad CRC the host has a full-length block to refuse, so its NAK is awaited and
        // counted. After the other faults the next byte is taken as new input.
        if (fault != ReplyFault::BadCrc)
            state_ = State::Idle;
    }
    out(f, 0);
}

// -- Pseudo-terminal server --------------------------------------------------

ColorGuidePty::ColorGuidePty(std::shared_ptr<ColorGuideSim> sim) : sim_(std::move(sim)) {}

ColorGuidePty::~ColorGuidePty()
{
    // The server's handler uses sim_ and server_, so serving is stopped before the members are
    // destroyed.
    Stop();
}

bool ColorGuidePty::Start(std::string* error)
{
    // A pseudo-terminal carries any rate: the simulator does not drop bytes.
    sim_->followRate = false;
    // The wait runs inside Feed with the simulator's mutex held, so other threads calling its
    // locked methods wait as well.
    const ColorGuideSim::Output out = [this](const Bytes& b, plat::serial::Millis delay) {
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        server_.Write(b.data(), b.size());
    };
    return server_.Start([this, out](const BYTE* data, size_t n) { sim_->Feed(data, n, out); }, error, 50);
}

} // namespace sim
