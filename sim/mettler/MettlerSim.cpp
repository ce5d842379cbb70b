/*
 * Plays the balance's side of a serial conversation. Bytes enter through Feed, which gathers them
 * into lines and passes each non-empty one to Command; that logs it, applies at most one planted
 * fault and lets Answer build the reply. Replies leave through the Output callback together with a
 * delay, so nothing here sleeps. One mutex guards the pan, the tare, the faults and the counters,
 * so a test can change them while a host is reading.
 */
#include "sim/mettler/MettlerSim.h"

#include <cstdio>

namespace sim {

using plat::serial::Millis;

MettlerSim::MettlerSim() = default;

std::string MettlerSim::WeightReply(const char* command, bool stable, double grams, int decimals)
{
    char line[96];
    // The value fills ten places: 12.5 with two decimals becomes five spaces and "12.50". A longer
    // number widens the field and is not cut.
    std::snprintf(line, sizeof line, "%s %c %10.*f g", command, stable ? 'S' : 'D', decimals, grams);
    return line;
}

void MettlerSim::Receive(plat::serial::VirtualLine& line, const BYTE* data, size_t n)
{
    Feed(data, n, [&line](const std::string& b, Millis delay) {
        line.SendToHost(reinterpret_cast<const BYTE*>(b.data()), b.size(), delay);
    });
}

void MettlerSim::Feed(const BYTE* data, size_t n, const Output& out)
{
    // Held through Command, Answer and the calls of `out`, so an Output must not call Load,
    // SetLoad or another locking method: the mutex is not recursive.
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < n; ++i) {
        const char c = char(data[i]);
        if (c == 0x11)
            ++xons_;
        // LF alone ends a line, and a CR just before it is dropped. As input_ is a member, a
        // command split over several calls is still put together.
        if (c == '\n') {
            if (!input_.empty() && input_.back() == '\r')
                input_.pop_back();
            if (!input_.empty())
                Command(input_, out);
            input_.clear();
        } else if ((c == '\r' || BYTE(c) >= 0x20) && input_.size() < 256) {
            // Beyond 256 characters the rest of the line is dropped until the next LF, so noise
            // cannot grow the buffer.
            input_ += c; // flow control bytes (XON, XOFF) are not text
        }
    }
}

void MettlerSim::Command(const std::string& text, const Output& out)
{
    // Logged ahead of the deaf check and the faults, so Commands() also shows what went
    // unanswered.
    commands_.push_back(text);
    if (deaf_)
        return;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // An empty fault command matches any text, and "S" also matches "SI". The oldest match is
        // used; faults passed over keep their place.
        if (text.compare(0, it->command.size(), it->command) != 0)
            continue;
        // Copied because the erase destroys the element; `shaped` refers to this copy as well.
        const Fault f = *it;
        faults_.erase(it);
        if (f.silent)
            return;
        if (!f.stray.empty())
            out(f.stray, 0);
        // The answer (planted or normal) late, cut of its line end, twice.
        const Output shaped = [&out, &f](const std::string& b, Millis delay) {
            std::string bytes = b;
            if (f.noLineEnd && bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0)
                bytes.resize(bytes.size() - 2);
            // With delay 200 and again 50 the answer goes out at 200 and its copy at 250, each on
            // top of the delay Answer asked for.
            out(bytes, delay + f.delay);
            if (f.again >= 0)
                out(bytes, delay + f.delay + f.again);
        };
        if (!f.reply.empty() || f.raw)
            return shaped(f.raw ? f.reply : f.reply + "\r\n", 0);
        return Answer(text, shaped);
    }
    Answer(text, out);
}

void MettlerSim::Answer(const std::string& cmd, const Output& out)
{
    const double net = load_ - tare_;
    auto reply = [&](const std::string& s, Millis delay = 0) { out(s + "\r\n", delay); };
    // True when it has replied for a pan out of range, and the caller must then stop. Overload
    // wins when both flags are set.
    auto limits = [&](const char* c) {
        if (overload_)
            return reply(std::string(c) + " +"), true;
        if (underload_)
            return reply(std::string(c) + " -"), true;
        return false;
    };
    if (cmd == "@") {
        ++resets_;
        // A reset clears the tare only; the load stays on the pan.
        tare_ = 0;
        reply("I4 A \"" + serial + "\"");
    } else if (cmd == "I1") {
        reply("I1 A \"0123\" \"2.30\" \"2.22\" \"1.00\" \"1.50\"");
    } else if (cmd == "I4") {
        reply("I4 A \"" + serial + "\"");
    } else if (cmd == "S") {
        if (limits("S"))
            return;
        if (settled_)
            reply(WeightReply("S", true, net, decimals));
        else
            reply("S I", stableWait);
    } else if (cmd == "SI") {
        if (!limits("S"))
            reply(WeightReply("S", settled_, net, decimals));
    } else if (cmd == "Z" || cmd == "T") {
        if (limits(cmd.c_str()))
            return;
        if (!settled_)
            return reply(cmd + " I");
        // Z and T both take the gross load as tare, so the net becomes zero; only their replies
        // differ.
        tare_ = load_;
        if (cmd == "Z") {
            reply("Z A");
        } else {
            char line[64];
            std::snprintf(line, sizeof line, "T S %10.*f g", decimals, tare_);
            reply(line);
        }
    } else {
        reply("ES");
    }
}

void MettlerSim::SetLoad(double grams)
{
    std::lock_guard lock(mutex_);
    load_ = grams;
}

void MettlerSim::AddLoad(double grams)
{
    std::lock_guard lock(mutex_);
    load_ += grams;
}

double MettlerSim::Load() const
{
    std::lock_guard lock(mutex_);
    return load_;
}

void MettlerSim::SetSettled(bool settled)
{
    std::lock_guard lock(mutex_);
    settled_ = settled;
}

void MettlerSim::SetOverload(bool on)
{
    std::lock_guard lock(mutex_);
    overload_ = on;
}

void MettlerSim::SetUnderload(bool on)
{
    std::lock_guard lock(mutex_);
    underload_ = on;
}

void MettlerSim::PlantFault(const Fault& fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void MettlerSim::SetDeaf(bool deaf)
{
    std::lock_guard lock(mutex_);
    deaf_ = deaf;
}

std::vector<std::string> MettlerSim::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

double MettlerSim::Tare() const
{
    std::lock_guard lock(mutex_);
    return tare_;
}

double MettlerSim::Net() const
{
    std::lock_guard lock(mutex_);
    return load_ - tare_;
}

int MettlerSim::Resets() const
{
    std::lock_guard lock(mutex_);
    return resets_;
}

int MettlerSim::Xons() const
{
    std::lock_guard lock(mutex_);
    return xons_;
}

} // namespace sim
