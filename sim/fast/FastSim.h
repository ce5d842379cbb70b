// A simulated FAST or FLUIDFAST turntable dispenser, seen from the machine's
// side of the serial line: it takes the short commands ("?", "R", "T=n",
// "D=n", "S=n", "M=n", "P"), ended by a carriage return or a line feed, and
// answers each with status lines of 74 characters and CR LF: busy lines
// while a motion runs, then one that is not busy. It keeps the table
// position, the colorant left in each canister, the machine's ready flags
// and a sticky error; faults can be planted for the next commands.
//
// The status line is written here without the driver's parser on purpose:
// the simulator is the oracle the driver is tested against.
//
// It runs over an in-process VirtualLine (as its DeviceEnd) or over a
// pseudo-terminal (FastPty).
#pragma once

#include "platform/virtualline.h"
#include "sim/common/PtyServer.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class FastSim : public plat::serial::DeviceEnd {
public:
    // The state the status line reports.
    struct Flags {
        int pz = 0, can = 0, val = 0, tin = 0, pow = 0, bru = 0, sli = 0;
    };
    static constexpr long kUnlimited = -1;
    // A fault for the next command that starts with `command` ("D=", "T=",
    // "?", "" for any); used once.
    struct Fault {
        std::string command{};
        int error = 0;            // error number reported at the end (20 and 31 stick until "R")
        int leftDose = -1;        // units not delivered (-1: as the canister allows)
        int silent = 0;           // this many commands get no answer at all
        bool busyForever = false; // busy lines without end
        bool deafAfter = false;   // answers this command, then nothing more
        std::string rawLine{};    // sent instead of the status (garbage, short, 76 characters)
        // The final line comes once more, late: as the next command
        // arrives, ahead of that command's own lines.
        bool repeatFinal = false;
        // The final line comes once more this long after it (-1: not).
        plat::serial::Millis repeatAfter = -1;
    };

    explicit FastSim(int canisters = 16, bool fluidFast = false);

    // DeviceEnd
    void Receive(plat::serial::VirtualLine& line, const BYTE* data, size_t n) override;

    using Output = std::function<void(const std::string& bytes, plat::serial::Millis delay)>;
    // Bytes from the host; answers go to `out` with their delay from now.
    void Feed(const BYTE* data, size_t n, const Output& out);

    // Setup, before or between exchanges.
    void PlantFault(const Fault& fault);
    void SetFlags(const Flags& flags);
    void SetError(int error);                  // sticky error, as after a jam
    void SetPosition(int position);            // 0: not referenced
    void SetContent(int position, long units); // colorant left, in units
    void SetDeaf(bool deaf);                   // answers nothing
    // Motion times in ms: per command, per position turned, per 100 units.
    plat::serial::Millis resetTime = 3000, turnTimePerStep = 200, doseTimePer100 = 500, purgeTime = 2000;
    plat::serial::Millis busyInterval = 500; // between busy lines
    // A motion's first line comes this long after its command.
    plat::serial::Millis answerDelay = 0;
    int busyLinesMax = 20;                   // a long motion sends at most this many
    // Told of every dose ("D=") with the units that left the position (set
    // before the exchanges start; called with the simulator's lock held).
    std::function<void(int position, long units)> onDose;

    // What happened.
    std::vector<std::string> Commands() const; // without terminators
    std::vector<char> Terminators() const;
    int Position() const;
    long Dispensed(int position) const; // units delivered from a position
    long Content(int position) const;
    int Error() const;
    // A status line as the machine writes it (74 characters, then CR LF).
    static std::string StatusLine(bool busy, int error, int position, int leftDose, const Flags& flags);

private:
    void FeedAt(plat::serial::Millis now, const BYTE* data, size_t n, const Output& out);
    void Command(const std::string& text, char terminator, const Output& out);
    void Answer(plat::serial::Millis busyFor, int error, bool busyForever, const Output& out,
                const Fault* fault = nullptr);
    long Deliver(int position, long units);

    mutable std::mutex mutex_;
    const int canisters_;
    const bool fluidFast_;
    std::string input_;
    std::vector<std::string> commands_;
    std::vector<char> terminators_;
    std::deque<Fault> faults_;
    std::string lateRepeat_; // a final line still to come, before the next command is taken
    plat::serial::Millis now_ = 0;       // the time of the command being taken
    plat::serial::Millis busyUntil_ = 0; // the running motion's final line
    int lastError_ = 0;                  // of the last command, as "?" reports it
    int silent_ = 0;
    bool deaf_ = false;
    int position_ = 1;
    int error_ = 0;
    int leftDose_ = 0;
    Flags flags_;
    std::vector<long> content_; // by position 1..canisters (index 0 unused)
    std::vector<long> dispensed_;
};

// Serves a simulator on a pseudo-terminal from a thread of its own.
class FastPty : public QueuedPty {
public:
    explicit FastPty(std::shared_ptr<FastSim> sim)
        : QueuedPty([sim](const BYTE* data, size_t n, const TimedOutput& out) { sim->Feed(data, n, out); })
    {
    }
};

} // namespace sim
