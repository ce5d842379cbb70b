// A simulated Mettler-Toledo balance speaking MT-SICS from the device's side:
// "@" (reset), "I1" (levels and versions), "I4" (serial number), "S" (stable
// weight), "SI" (weight at once), "Z" (zero), "T" (tare), each ended by
// CR LF, answered with one reply line. The load on the pan, whether it has
// settled, overload and underload are set by the test (or typed by a person
// at the simulator program); faults can be planted for the next commands.
//
// The reply texts are written here without the driver's parser on purpose:
// the simulator is the oracle the balance code is tested against.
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

class MettlerSim : public plat::serial::DeviceEnd {
public:
    // A fault for the next command starting with `command` ("" for any);
    // used once. The switches combine: a stray in front of a late answer
    // sent twice without its line end.
    struct Fault {
        std::string command{};
        std::string reply{};             // sent instead (e.g. "ET", "EL", garbage), CR LF added unless raw
        bool raw = false;                // reply sent as it is, without CR LF
        bool silent = false;             // no answer
        plat::serial::Millis delay = 0;  // answer this late
        std::string stray{};             // sent at once, as it is, ahead of the answer (a byte, a foreign line)
        plat::serial::Millis again = -1; // answer twice: the same again this long after the first
        bool noLineEnd = false;          // the answer without its CR LF
    };

    MettlerSim();

    void Receive(plat::serial::VirtualLine& line, const BYTE* data, size_t n) override;
    using Output = std::function<void(const std::string& bytes, plat::serial::Millis delay)>;
    void Feed(const BYTE* data, size_t n, const Output& out);

    // The pan (thread-safe, may change while a host reads).
    void SetLoad(double grams);    // gross weight on the pan
    void AddLoad(double grams);    // more on the pan (what a dispenser doses)
    double Load() const;
    void SetSettled(bool settled); // false: "S I"/"S D" replies (dynamic)
    void SetOverload(bool on);
    void SetUnderload(bool on);
    void PlantFault(const Fault& fault);
    void SetDeaf(bool deaf);
    // "S" on an unsettled pan waits this long for it to settle, then answers
    // "S I" when it has not.
    plat::serial::Millis stableWait = 1500;
    int decimals = 2;
    std::string serial = "0123456789";

    std::vector<std::string> Commands() const; // without CR LF
    double Tare() const;
    double Net() const;
    int Resets() const;
    // XON characters received (flow control, not part of any command).
    int Xons() const;
    // The weight reply as written: "S S" (or "S D") and the value right
    // aligned in ten places, then the unit.
    static std::string WeightReply(const char* command, bool stable, double grams, int decimals);

private:
    void Command(const std::string& text, const Output& out);
    void Answer(const std::string& cmd, const Output& out);

    mutable std::mutex mutex_;
    std::string input_;
    std::vector<std::string> commands_;
    std::deque<Fault> faults_;
    bool deaf_ = false;
    double load_ = 0, tare_ = 0;
    bool settled_ = true, overload_ = false, underload_ = false;
    int resets_ = 0;
    int xons_ = 0;
};

class MettlerPty : public QueuedPty {
public:
    explicit MettlerPty(std::shared_ptr<MettlerSim> sim)
        : QueuedPty([sim](const BYTE* data, size_t n, const TimedOutput& out) { sim->Feed(data, n, out); })
    {
    }
};

} // namespace sim
