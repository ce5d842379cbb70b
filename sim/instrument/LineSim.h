// Simulated spectrophotometers on a serial line, seen from the device's
// side: each model takes the bytes a host writes, answers every command of
// its protocol, keeps stored samples with names and dates, and pushes a
// reading when its button is pressed. Faults can be planted for tests:
// error statuses and error lists, silence, replies split, late or garbled.
//
// A simulator runs over an in-process VirtualLine (as its DeviceEnd; the
// modem lines a test drops are set on the line) or on a pseudo-terminal
// (LinePty). The protocols are written here from the device's side, without
// the drivers' parsers: the simulator is the oracle the drivers are tested
// against.
#pragma once

#include "platform/virtualline.h"
#include "sim/common/PtyServer.h"

#include <array>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace sim {

using Spectrum31 = std::array<double, 31>; // 400..700 nm by 10, percent

// The demo card's colours as reflectance curves.
struct DemoColor {
    std::string name;
    Spectrum31 values;
};
const std::vector<DemoColor>& DemoColors();
// Takes the colours from the demo data's SIMCARD.DAT (code, name and 31
// reflectances separated by ';' a line) in place of the built-in curves;
// false when the file gives none. Call before making a simulator.
bool LoadDemoCard(const std::string& path);

struct StoredSample {
    std::string name;
    int day = 17, month = 12, year = 2026, hour = 10, minute = 20, second = 30;
    Spectrum31 values{};
};

struct LineFaults {
    int errorStatus = 0;             // status of the next error replies
    int errorReplies = 0;            // how many replies carry it
    std::vector<unsigned> errorList; // what the error list command reports
    int silent = 0;                  // commands answered with nothing
    int pieces = 0;                  // replies sent in this many pieces
    plat::serial::Millis pieceGap = 0;
    plat::serial::Millis replyDelay = 0; // before every reply
    int garbled = 0;                     // replies with their bytes mangled
    // The reply to the next `lateCommand` (any when empty) comes `lateBy` ms
    // late, its last `lateTail` bytes only (all of it for 0); the replies
    // to commands that arrive meanwhile follow it 200 ms later, as the
    // instrument answers in order.
    std::string lateCommand;
    plat::serial::Millis lateBy = 0;
    size_t lateTail = 0;
    // The next reply that holds `replaceFrom` carries `replaceTo` in its
    // place, once: a value garbled, cut by zero bytes or left blank.
    std::string replaceFrom, replaceTo;
    // The next `twice` replies to `twiceCommand` (any when empty) are sent
    // again `twiceAfter` ms after the first time, as an instrument that
    // repeats itself does (the copy goes out with the first answer due
    // after it, so a later command's exchange meets it).
    int twice = 0;
    std::string twiceCommand;
    plat::serial::Millis twiceAfter = 500;
    // Sent ahead of the next reply or push, once: a stray byte, another
    // command's answer, the tail of a push.
    std::string prefix;
    // Replies and pushes sent without their last line end (a record's
    // blank line).
    int noLineEnd = 0;
};

class LineSim : public plat::serial::DeviceEnd {
public:
    using Output = std::function<void(const std::string& bytes, plat::serial::Millis delay)>;

    LineSim();
    // DeviceEnd
    void Receive(plat::serial::VirtualLine& line, const BYTE* data, size_t n) override;
    // Bytes from any other transport, and where the answers go; `now` is
    // the line's clock in ms (-1: leave it as it was).
    void Feed(const BYTE* data, size_t n, const Output& out, plat::serial::Millis now = -1);
    // The operator pressed the instrument's button: a reading goes to the
    // host unasked (models that push readings).
    void Push(const Output& out);
    void Push(plat::serial::VirtualLine& line);

    // Setup; call before the exchange.
    LineFaults faults;
    std::vector<StoredSample> samples;
    Spectrum31 reading{};   // what the next measurement gives, before noise
    double noise = 0.2;     // +- percent per value
    int readingValues = 31; // values a reading reply carries (fewer: a cut reply)
    void Seed(unsigned seed) { rng_.seed(seed); }

    // Commands received, without their terminators.
    std::vector<std::string> Commands() const;

protected:
    // Bytes arrived; the default cuts lines at LF (CR dropped).
    virtual void Bytes(const std::string& chunk, const Output& out);
    virtual void Command(const std::string& command, const Output& out) = 0;
    virtual std::string PushText() { return {}; }
    // Sends a reply through the planted faults.
    void Reply(const std::string& text, const Output& out);
    // Drops the last line end of a reply or push while `noLineEnd` asks
    // for it.
    void CutLineEnd(std::string& bytes);
    // Takes the error status of the next reply, 0 when none is planted.
    int TakeError();
    Spectrum31 Measure();
    void Record(const std::string& command);

    mutable std::recursive_mutex mutex_;
    std::string pending_;
    std::string current_; // the command being answered
    plat::serial::Millis now_ = 0, busyUntil_ = 0;
    std::vector<std::string> commands_;
    std::mt19937 rng_{1};
    // Repeated answers not yet sent, by time.
    struct Copy {
        plat::serial::Millis at;
        std::string bytes;
    };
    std::vector<Copy> copies_;
};

// "%6.2f" numbers joined by `sep`.
std::string JoinValues(const Spectrum31& v, const char* sep, const char* format = "%.2f", int count = 31);

// Serves a simulator on a pseudo-terminal from a thread of its own.
class LinePty : public InlinePty {
public:
    explicit LinePty(std::shared_ptr<LineSim> sim);
    // The button: pushes a reading to whoever holds the terminal.
    void Push();

private:
    std::shared_ptr<LineSim> sim_;
};

// The program around a simulator: --com N maps COMN to the terminal, Enter
// at the terminal pushes a reading. Returns the exit code. (--card FILE and
// --model are read by the program before it makes the simulator.)
int RunSimulatorProgram(const char* name, std::shared_ptr<LineSim> sim, int argc, char** argv);

} // namespace sim
