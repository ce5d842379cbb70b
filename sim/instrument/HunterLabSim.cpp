/*
 * Turns incoming bytes into wake-ups and command frames, and answers the letters it knows with
 * fixed-width text. Bytes collects and checks a frame, Frame picks the reply and Answer cuts or
 * pads it; Reply in the base class then applies the planted faults. A frame that fails its check
 * is dropped with its text, without record or reply.
 */
#include "sim/instrument/HunterLabSim.h"

#include <cstdio>

namespace sim {

namespace {
constexpr char kAck = 0x06;
}

void HunterLabSim::Answer(const std::string& text, size_t length, const Output& out)
{
    std::string body = text.substr(0, length);
    body.resize(length, ' ');
    Reply(std::string(1, kAck) + body, out);
}

void HunterLabSim::Bytes(const std::string& chunk, const Output& out)
{
    pending_ += chunk;
    while (!pending_.empty()) {
        const unsigned char b = static_cast<unsigned char>(pending_[0]);
        if (b == 0xAA) {
            pending_.erase(0, 1);
            Record("wake");
            // Bypasses Reply, so the acknowledgement neither uses up nor suffers the planted reply
            // faults.
            if (!deaf)
                out(std::string(1, kAck), 0);
            continue;
        }
        if (b != 0x01) {
            pending_.erase(0, 1); // noise between frames
            continue;
        }
        if (pending_.size() < 4)
            return;
        const char letter = pending_[2];
        // The casts matter where char is signed: 'S' is 83 and 83 + 65 = 148, but the received
        // byte would read as -108.
        const bool good =
            pending_[1] == 0x40 && static_cast<unsigned char>(pending_[3]) == static_cast<unsigned char>(letter + 65);
        // The text of a frame is what came with it in the same write.
        std::string data = pending_.substr(4);
        pending_.clear();
        if (!good)
            continue;
        Record(std::string(1, letter) + data);
        // Set before Frame, because Reply compares it with the command a fault is meant for.
        current_ = std::string(1, letter) + data;
        Frame(letter, data, out);
    }
}

void HunterLabSim::Frame(char letter, const std::string& data, const Output& out)
{
    char buf[64];
    switch (letter) {
    case 'S': {
        std::string s = "MINISCAN XE PLUS 45/0 V2.10";
        s.resize(43, ' ');
        s[41] = statusFlag;
        Answer(s, 43, out);
        break;
    }
    case 'B':
    case 'C':
        Answer(std::string(1, calibrationReply), 1, out);
        break;
    case 'E':
        // 31 values of 6 characters and 30 blanks make 216; the padding adds one.
        Answer(JoinValues(Measure(), " ", "%6.2f"), 217, out);
        break;
    case 'P': {
        std::string all;
        for (size_t i = 0; i < samples.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%03zu       ", i + 1);
            std::string rec = buf + JoinValues(samples[i].values, " ", "%6.2f");
            // 3 digits, 7 blanks and 216 characters of values make 226, filled to 229 so that
            // record i starts at i times 229.
            rec.resize(229, ' ');
            all += rec;
        }
        Answer(all, all.size(), out);
        break;
    }
    case 'Q':
        if (data == "#") {
            std::snprintf(buf, sizeof buf, "%03d", countOverride >= 0 ? countOverride : int(samples.size()));
            Answer(buf, 82, out);
        } else {
            std::string all;
            for (size_t i = 0; i < samples.size(); ++i) {
                const StoredSample& s = samples[i];
                std::snprintf(buf, sizeof buf, "%03zu       %02d/%02d/%02d %02d:%02d", i + 1, s.day, s.month,
                              s.year % 100, s.hour, s.minute);
                std::string rec = buf;
                rec.resize(82, ' ');
                all += rec;
            }
            Answer(all, all.size(), out);
        }
        break;
    case 'O':
        // The samples go even when a planted silence then swallows the acknowledgement.
        samples.clear();
        Reply(std::string(1, kAck), out); // acknowledged, nothing more
        break;
    default:
        break;
    }
}

} // namespace sim
