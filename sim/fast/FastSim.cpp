/*
 * Turns received bytes into commands and works out each whole answer at once, as status lines with
 * delays, instead of running motions in real time. Receive and Feed differ in clock and output and
 * meet in FeedAt, which takes the lock and passes each ended line to Command. Command applies
 * deafness, silence and planted faults before it acts, and Answer then schedules the lines.
 * Position and contents change as soon as a command is taken, while busyUntil_ lets a later "?"
 * tell whether the motion would still be running.
 */
#include "sim/fast/FastSim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace sim {

using plat::serial::Millis;

namespace {
// Reported for a command the machine does not know or cannot take.
constexpr int kErrCommand = 15;
// Reported for a turn outside 1 to canisters_, and for a dose while the position is below 1.
constexpr int kErrPosition = 5;
} // namespace

// The extra slot lets positions from 1 index the vectors directly. A canister count below 1
// becomes 1.
FastSim::FastSim(int canisters, bool fluidFast)
    : canisters_(std::max(1, canisters)), fluidFast_(fluidFast), content_(size_t(canisters_) + 1, kUnlimited),
      dispensed_(size_t(canisters_) + 1, 0)
{
}

std::string FastSim::StatusLine(bool busy, int error, int position, int leftDose, const Flags& f)
{
    // The clamps and remainders hold the fields to their widths: error 120 prints as 99, flag 12
    // as 2.
    char line[128];
    std::snprintf(line, sizeof line,
                  "BUSY=%d ERR=%02d CPOS=%02d LDOSE=%05d PZ=%d CAN=%d VAL=%d TIN=%d POW=%d BRU=%d SLI=%d", busy ? 1 : 0,
                  std::clamp(error, 0, 99), std::clamp(position, 0, 99), std::clamp(leftDose, 0, 99999), f.pz % 10,
                  f.can % 10, f.val % 10, f.tin % 10, f.pow % 10, f.bru % 10, f.sli % 10);
    std::string s(line);
    s.resize(74, ' ');
    return s + "\r\n";
}

void FastSim::Receive(plat::serial::VirtualLine& line, const BYTE* data, size_t n)
{
    FeedAt(line.Now(), data, n, [&line](const std::string& b, Millis delay) {
        line.SendToHost(reinterpret_cast<const BYTE*>(b.data()), b.size(), delay);
    });
}

void FastSim::Feed(const BYTE* data, size_t n, const Output& out)
{
    const Millis now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    FeedAt(now, data, n, out);
}

void FastSim::FeedAt(Millis now, const BYTE* data, size_t n, const Output& out)
{
    // The lock stays held while out and onDose run, so neither may call a method of this object
    // that locks; the mutex is not recursive.
    std::lock_guard lock(mutex_);
    now_ = now;
    for (size_t i = 0; i < n; ++i) {
        const char c = char(data[i]);
        if (c == '\r' || c == '\n') {
            // Skipping empty input makes "R\r\n" one command, recorded with the carriage return as
            // its terminator. An unfinished command stays in input_ for the next call.
            if (!input_.empty())
                Command(input_, c, out);
            input_.clear();
        } else if (input_.size() < 256) {
            input_ += c;
        }
    }
}

long FastSim::Deliver(int position, long units)
{
    if (position < 1 || position > canisters_ || units <= 0)
        return 0;
    // With 30 units left, a request for 50 delivers 30 and leaves 0. An unlimited canister
    // delivers the full request and keeps its marker.
    long& left = content_[size_t(position)];
    const long delivered = left == kUnlimited ? units : std::min(units, left);
    if (left != kUnlimited)
        left -= delivered;
    dispensed_[size_t(position)] += delivered;
    return delivered;
}

void FastSim::Answer(Millis busyFor, int error, bool busyForever, const Output& out, const Fault* fault)
{
    // Only a motion takes time to start answering.
    const Millis start = busyFor > 0 || busyForever ? answerDelay : 0;
    int busyLines = 0;
    // A motion of 1200 ms with a 500 ms interval and no answer delay sends busy lines at 0, 500
    // and 1000, then the final line at 1200. Reaching busyLinesMax stops the busy lines but does
    // not move the final one.
    for (Millis t = 0; (busyForever || t < busyFor) && busyLines < busyLinesMax; t += busyInterval, ++busyLines)
        out(StatusLine(true, error_, position_, 0, flags_), start + t);
    // No final line is sent here, and lastError_ and busyUntil_ keep their earlier values.
    if (busyForever)
        return;
    lastError_ = error;
    busyUntil_ = now_ + start + busyFor;
    const std::string final = StatusLine(false, error, position_, leftDose_, flags_);
    out(final, start + busyFor);
    if (fault && fault->repeatFinal)
        lateRepeat_ = final;
    if (fault && fault->repeatAfter >= 0)
        out(final, start + busyFor + fault->repeatAfter);
}

void FastSim::Command(const std::string& text, char terminator, const Output& out)
{
    // Recorded ahead of every check, so commands that get no answer are listed too.
    commands_.push_back(text);
    terminators_.push_back(terminator);
    if (deaf_)
        return;
    if (!lateRepeat_.empty()) {
        out(lateRepeat_, 0);
        lateRepeat_.clear();
    }
    // Commands swallowed here do not reach the fault search, so planted faults wait for a later
    // one.
    if (silent_ > 0) {
        --silent_;
        return;
    }
    Fault fault;
    bool faulted = false;
    // The earliest planted match wins, and an empty command matches any text. It is copied before
    // the erase, which destroys the entry.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (text.compare(0, it->command.size(), it->command) == 0) {
            fault = *it;
            faults_.erase(it);
            faulted = true;
            break;
        }
    }
    if (faulted && fault.silent > 0) {
        // This command is the first silent one, so a count of 3 leaves 2 to swallow.
        silent_ = fault.silent - 1;
        return;
    }
    // The raw line replaces the whole command: nothing moves and no state changes.
    if (faulted && !fault.rawLine.empty()) {
        out(fault.rawLine, 0);
        return;
    }
    const int planted = faulted ? fault.error : 0;
    const bool forever = faulted && fault.busyForever;
    // Only these two values block motion; another error_ is reported, but commands still run.
    const bool sticky = error_ == 20 || error_ == 31;
    auto argument = [&]() -> long {
        const std::string digits = text.substr(2);
        // Nine digits at most keep the value within a 32-bit int, which the turn command casts it
        // to.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            return -1;
        return std::atol(digits.c_str());
    };
    auto finish = [&](Millis busyFor) {
        // Stored before Answer runs, so the busy lines already show the error. Other planted
        // errors appear in this command's final line but leave error_ as it was.
        if (planted == 20 || planted == 31)
            error_ = planted;
        Answer(busyFor, planted ? planted : error_, forever, out, faulted ? &fault : nullptr);
        if (faulted && fault.deafAfter)
            deaf_ = true;
    };

    if (text == "?") {
        // A machine still in motion says so; otherwise it repeats how its
        // last command ended (its error and left dose).
        if (now_ < busyUntil_ && !planted) {
            out(StatusLine(true, error_, position_, 0, flags_), 0);
            return;
        }
        const int last = lastError_;
        // A planted error goes first, then a sticky one, then that of the last command.
        Answer(0, planted ? planted : error_ ? error_ : last, forever, out, faulted ? &fault : nullptr);
        lastError_ = last; // a query changes nothing
        if (planted == 20 || planted == 31)
            error_ = planted;
        if (faulted && fault.deafAfter)
            deaf_ = true;
        return;
    }
    // Handled ahead of the sticky check, since a jammed machine could not be reset otherwise. The
    // errors are cleared before finish, so one planted on the reset itself can stick again.
    if (text == "R") {
        error_ = 0;
        lastError_ = 0;
        leftDose_ = 0;
        position_ = 1;
        finish(resetTime);
        return;
    }
    // A jammed machine moves no more until it is reset.
    if (sticky) {
        Answer(0, error_, false, out);
        return;
    }
    if (text.size() >= 2 && text[1] == '=' && (text[0] == 'T' || text[0] == 'D' || text[0] == 'S' || text[0] == 'M')) {
        const long n = argument();
        if (n < 0) {
            Answer(0, kErrCommand, false, out);
            return;
        }
        if (text[0] == 'T') {
            if (n < 1 || n > canisters_) {
                Answer(0, kErrPosition, false, out);
                return;
            }
            // Steps are counted straight, not round the table: 1 to 16 is 15 steps, 3000 ms at 200
            // each. Turning to the current position still costs one step.
            const int steps = std::max(1, std::abs(int(n) - position_));
            position_ = int(n);
            finish(steps * turnTimePerStep);
            return;
        }
        if (text[0] == 'D' || text[0] == 'S') {
            if (position_ < 1) {
                Answer(0, kErrPosition, false, out);
                return;
            }
            long delivered = Deliver(position_, n);
            if (faulted && fault.leftDose >= 0) {
                // Take back what the planted shortfall says was not delivered.
                const long want = std::max(0L, n - fault.leftDose);
                // For 100 units with 80 in the canister and a planted shortfall of 40, Deliver
                // books 80, want is 60, and 20 units go back. The left dose then reads 40.
                if (want < delivered) {
                    dispensed_[size_t(position_)] -= delivered - want;
                    if (content_[size_t(position_)] != kUnlimited)
                        content_[size_t(position_)] += delivered - want;
                    delivered = want;
                }
                leftDose_ = fault.leftDose;
            } else {
                leftDose_ = int(n - delivered);
            }
            if (onDose && text[0] == 'D')
                onDose(position_, delivered);
            // The division drops the remainder: 250 units take 2 times doseTimePer100, and
            // anything under 100 counts as one.
            finish(doseTimePer100 * std::max(1L, n / 100));
            return;
        }
        // M=: every canister in turn.
        for (int p = 1; p <= canisters_; ++p)
            Deliver(p, n);
        leftDose_ = 0;
        // A purgeTime of 2000 with 16 canisters gives 8000 ms.
        finish(purgeTime * canisters_ / 4);
        return;
    }
    // Only the FLUIDFAST machine recirculates.
    if (text == "P" && fluidFast_) {
        finish(purgeTime / 4);
        return;
    }
    Answer(0, kErrCommand, false, out);
}

void FastSim::PlantFault(const Fault& fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void FastSim::SetFlags(const Flags& flags)
{
    std::lock_guard lock(mutex_);
    flags_ = flags;
}

void FastSim::SetError(int error)
{
    std::lock_guard lock(mutex_);
    error_ = error;
}

// Position 0 makes doses fail with kErrPosition until a turn or a reset sets a valid one.
void FastSim::SetPosition(int position)
{
    std::lock_guard lock(mutex_);
    position_ = position;
}

// Passing kUnlimited makes the canister inexhaustible; a position outside the table is ignored.
void FastSim::SetContent(int position, long units)
{
    std::lock_guard lock(mutex_);
    if (position >= 1 && position <= canisters_)
        content_[size_t(position)] = units;
}

void FastSim::SetDeaf(bool deaf)
{
    std::lock_guard lock(mutex_);
    deaf_ = deaf;
}

// The copy is made under the lock, so the caller can read it while the serving thread adds more.
std::vector<std::string> FastSim::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<char> FastSim::Terminators() const
{
    std::lock_guard lock(mutex_);
    return terminators_;
}

int FastSim::Position() const
{
    std::lock_guard lock(mutex_);
    return position_;
}

long FastSim::Dispensed(int position) const
{
    std::lock_guard lock(mutex_);
    return position >= 1 && position <= canisters_ ? dispensed_[size_t(position)] : 0;
}

// Gives kUnlimited (-1) for an inexhaustible canister, and 0 for an empty one as well as for a
// position outside the table.
long FastSim::Content(int position) const
{
    std::lock_guard lock(mutex_);
    return position >= 1 && position <= canisters_ ? content_[size_t(position)] : 0;
}

int FastSim::Error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

} // namespace sim
