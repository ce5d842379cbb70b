#include "sim/mettler/MettlerSim.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <poll.h>
#include <unistd.h>

namespace sim {

using plat::serial::Millis;

MettlerSim::MettlerSim() = default;

std::string MettlerSim::WeightReply(const char* command, bool stable, double grams, int decimals)
{
    char line[96];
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
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < n; ++i) {
        const char c = char(data[i]);
        if (c == '\n') {
            if (!input_.empty() && input_.back() == '\r')
                input_.pop_back();
            if (!input_.empty())
                Command(input_, out);
            input_.clear();
        } else if ((c == '\r' || BYTE(c) >= 0x20) && input_.size() < 256) {
            input_ += c; // flow control bytes (XON, XOFF) are not text
        }
    }
}

void MettlerSim::Command(const std::string& text, const Output& out)
{
    commands_.push_back(text);
    if (deaf_)
        return;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (text.compare(0, it->command.size(), it->command) != 0)
            continue;
        const Fault f = *it;
        faults_.erase(it);
        if (f.silent)
            return;
        if (!f.reply.empty() || f.raw) {
            out(f.raw ? f.reply : f.reply + "\r\n", f.delay);
            return;
        }
        // Only a delay: the normal answer, late.
        const Output late = [&out, d = f.delay](const std::string& b, Millis delay) { out(b, delay + d); };
        return Answer(text, late);
    }
    Answer(text, out);
}

void MettlerSim::Answer(const std::string& cmd, const Output& out)
{
    const double net = load_ - tare_;
    auto reply = [&](const std::string& s, Millis delay = 0) { out(s + "\r\n", delay); };
    auto limits = [&](const char* c) {
        if (overload_)
            return reply(std::string(c) + " +"), true;
        if (underload_)
            return reply(std::string(c) + " -"), true;
        return false;
    };
    if (cmd == "@") {
        ++resets_;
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

// -- Pseudo-terminal ---------------------------------------------------------

MettlerPty::MettlerPty(std::shared_ptr<MettlerSim> sim) : sim_(std::move(sim)) {}

MettlerPty::~MettlerPty()
{
    Stop();
}

bool MettlerPty::Start(std::string* error)
{
    auto pty = plat::serial::OpenPseudoTerminal(error);
    if (!pty)
        return false;
    pty_ = *pty;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void MettlerPty::Stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    plat::serial::ClosePseudoTerminal(pty_);
}

void MettlerPty::Run()
{
    using Clock = std::chrono::steady_clock;
    const int fd = pty_.master;
    std::multimap<Clock::time_point, std::string> due;
    auto out = [&due](const std::string& b, Millis delay) {
        due.emplace(Clock::now() + std::chrono::milliseconds(delay), b);
    };
    BYTE buf[512];
    while (!stop_) {
        while (!due.empty() && due.begin()->first <= Clock::now()) {
            const std::string& b = due.begin()->second;
            size_t done = 0;
            while (done < b.size()) {
                const ssize_t k = ::write(fd, b.data() + done, b.size() - done);
                if (k <= 0)
                    break;
                done += size_t(k);
            }
            due.erase(due.begin());
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t k = ::read(fd, buf, sizeof buf);
        if (k > 0)
            sim_->Feed(buf, size_t(k), out);
    }
}

} // namespace sim
