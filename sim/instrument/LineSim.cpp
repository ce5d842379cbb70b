/*
 * Carries what the simulated instruments share: demo colours, stored samples, cutting input into
 * commands, and sending replies through planted faults. Host bytes enter by Feed, which takes the
 * lock and sets the clock, then pass through Bytes to a model's Command, whose answer goes out
 * through Reply. Delays count from now_, the clock value of the latest Feed that gave one. Reply
 * leaves busyUntil_ and copies_ behind, and later calls use them to keep answers in order.
 */
#include "sim/instrument/LineSim.h"

#include "sim/common/SimProgram.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {
// A bell curve over 400 to 700 nm: high at the centre, with 1/e of the rise left one width away.
// Sky blue is 62 at 470 nm and about 35.5 at 530 nm.
Spectrum31 Curve(double low, double high, double centre, double width)
{
    Spectrum31 v{};
    for (int i = 0; i < 31; ++i) {
        const double nm = 400 + 10 * i;
        const double d = (nm - centre) / width;
        v[size_t(i)] = low + (high - low) * std::exp(-d * d);
    }
    return v;
}
} // namespace

namespace {
std::vector<DemoColor>& Colors()
{
    static std::vector<DemoColor> colors = {
        {"Ivory", Curve(70, 88, 620, 160)},     {"Sky blue", Curve(20, 62, 470, 60)},
        {"Sage green", Curve(12, 40, 530, 55)}, {"Brick red", Curve(6, 48, 700, 70)},
        {"Ochre", Curve(8, 60, 640, 90)},       {"Slate grey", Curve(18, 22, 550, 200)},
    };
    return colors;
}
} // namespace

const std::vector<DemoColor>& DemoColors()
{
    return Colors();
}

// Collects the colours aside and puts them in force only at the end, so a file that gives too few
// leaves the present ones. A line without two tabs or without 31 readable values is skipped, and
// reading stops at 64 colours.
bool LoadDemoCard(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<DemoColor> loaded;
    char line[2048];
    while (std::fgets(line, sizeof line, f) && loaded.size() < 64) {
        char* tab1 = std::strchr(line, '\t');
        char* tab2 = tab1 ? std::strchr(tab1 + 1, '\t') : nullptr;
        if (!tab2)
            continue;
        DemoColor c;
        c.name.assign(tab1 + 1, tab2);
        char* p = tab2 + 1;
        size_t n = 0;
        for (; n < c.values.size(); ++n) {
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            // strtod also accepts "nan", which would pass through the clamp below unchanged.
            if (end == p || !std::isfinite(v))
                break;
            c.values[n] = std::clamp(v, 0.0, 200.0);
            p = *end == ';' ? end + 1 : end;
        }
        if (n == c.values.size())
            loaded.push_back(c);
    }
    std::fclose(f);
    // The stored samples take colours 2 to 4: keep at least five.
    if (loaded.size() < 5)
        return false;
    Colors() = loaded;
    return true;
}

std::string JoinValues(const Spectrum31& v, const char* sep, const char* format, int count)
{
    std::string s;
    char buf[64];
    for (size_t i = 0; i < v.size() && int(i) < count; ++i) {
        std::snprintf(buf, sizeof buf, format, v[i]);
        if (i)
            s += sep;
        s += buf;
    }
    return s;
}

// Copies colour 1 as the reading and colours 2 to 4 as samples, so a card loaded afterwards does
// not reach this object.
LineSim::LineSim()
{
    reading = DemoColors()[1].values;
    const auto& colors = DemoColors();
    for (size_t i = 0; i < 3; ++i) {
        StoredSample s;
        s.name = colors[i + 2].name;
        s.day = int(10 + i);
        s.minute = int(5 * i);
        s.values = colors[i + 2].values;
        samples.push_back(s);
    }
}

void LineSim::Receive(plat::serial::VirtualLine& line, const BYTE* data, size_t n)
{
    Feed(
        data, n,
        [&line](const std::string& b, plat::serial::Millis delay) {
            line.SendToHost(reinterpret_cast<const BYTE*>(b.data()), b.size(), delay);
        },
        line.Now());
}

// Holds the lock for the whole exchange, output calls included; it is recursive, so a model may
// call locked methods meanwhile.
void LineSim::Feed(const BYTE* data, size_t n, const Output& out, plat::serial::Millis now)
{
    std::lock_guard lock(mutex_);
    if (now >= 0)
        now_ = now;
    // A repeated answer goes out right before the first answer due after
    // it, as the line keeps the order bytes are handed to it; until then it
    // waits, so answers due before it are not held up behind it.
    std::vector<Copy> due;
    // Emptied first, so copies that Reply adds during this call wait for a later one.
    due.swap(copies_);
    size_t next = 0;
    const Output ordered = [&](const std::string& bytes, plat::serial::Millis delay) {
        // With now_ at 1200 and an answer due in 400, a copy for 1500 goes first with delay 300;
        // one already overdue goes with 0.
        for (; next < due.size() && due[next].at <= now_ + delay; ++next)
            out(due[next].bytes, std::max<plat::serial::Millis>(0, due[next].at - now_));
        out(bytes, delay);
    };
    Bytes(std::string(reinterpret_cast<const char*>(data), n), ordered);
    copies_.insert(copies_.begin(), due.begin() + std::ptrdiff_t(next), due.end());
}

void LineSim::Push(const Output& out)
{
    std::lock_guard lock(mutex_);
    std::string text = PushText();
    // Leaves before the faults are touched, so a model that pushes nothing does not use them up.
    if (text.empty())
        return;
    text = faults.prefix + text;
    faults.prefix.clear();
    CutLineEnd(text);
    out(text, 0);
}

void LineSim::CutLineEnd(std::string& bytes)
{
    if (faults.noLineEnd <= 0)
        return;
    // Counts the reply even when it has no line end to lose. "A\r\n\r\n" becomes "A\r\n".
    --faults.noLineEnd;
    if (!bytes.empty() && bytes.back() == '\n')
        bytes.pop_back();
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
}

void LineSim::Push(plat::serial::VirtualLine& line)
{
    Push([&line](const std::string& b, plat::serial::Millis delay) {
        line.SendToHost(reinterpret_cast<const BYTE*>(b.data()), b.size(), delay);
    });
}

std::vector<std::string> LineSim::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

void LineSim::Record(const std::string& command)
{
    commands_.push_back(command);
}

void LineSim::Bytes(const std::string& chunk, const Output& out)
{
    pending_ += chunk;
    // A runaway line without terminator is dropped rather than kept forever.
    if (pending_.size() > 65536)
        pending_.clear();
    size_t lf;
    while ((lf = pending_.find('\n')) != std::string::npos) {
        std::string cmd = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        if (!cmd.empty() && cmd.back() == '\r')
            cmd.pop_back();
        Record(cmd);
        current_ = cmd;
        Command(cmd, out);
    }
}

int LineSim::TakeError()
{
    if (faults.errorReplies <= 0 || faults.errorStatus == 0)
        return 0;
    --faults.errorReplies;
    return faults.errorStatus;
}

Spectrum31 LineSim::Measure()
{
    // The noise must not be negative, as the distribution needs its lower bound first.
    std::uniform_real_distribution<double> d(-noise, noise);
    Spectrum31 v = reading;
    for (double& x : v)
        x = std::max(0.0, x + d(rng_));
    return v;
}

void LineSim::Reply(const std::string& text, const Output& out)
{
    // Silence ends the reply here and leaves the other faults for a later one.
    if (faults.silent > 0) {
        --faults.silent;
        return;
    }
    std::string bytes = text;
    if (const size_t at = faults.replaceFrom.empty() ? std::string::npos : bytes.find(faults.replaceFrom);
        at != std::string::npos) {
        bytes.replace(at, faults.replaceFrom.size(), faults.replaceTo);
        faults.replaceFrom.clear();
    }
    if (faults.garbled > 0) {
        --faults.garbled;
        // Changes every third byte from the first. The prefix joins afterwards and stays readable.
        for (size_t i = 0; i < bytes.size(); i += 3)
            bytes[i] = char(bytes[i] ^ 0x5A);
    }
    bytes = faults.prefix + bytes;
    faults.prefix.clear();
    CutLineEnd(bytes);
    const bool twice = faults.twice > 0 && (faults.twiceCommand.empty() || faults.twiceCommand == current_);
    if (twice)
        --faults.twice;
    // Taken after the faults above and before the late part is split off, so the repeat is the
    // full altered reply.
    const std::string whole = bytes;
    // Behind a late reply, the instrument answers once it is out, taking
    // its usual time from there.
    constexpr plat::serial::Millis kNextAnswer = 200;
    // A late reply due at 5000 and a command at 4000 with no replyDelay give 1000 + 200 = 1200, so
    // this answer leaves at 5200.
    const plat::serial::Millis start =
        busyUntil_ > now_ ? busyUntil_ - now_ + std::max(faults.replyDelay, kNextAnswer) : faults.replyDelay;
    std::string late;
    plat::serial::Millis lateAt = 0;
    if (faults.lateBy > 0 && (faults.lateCommand.empty() || faults.lateCommand == current_)) {
        // Of 10 bytes with lateTail 4, the first 6 go at the usual time and the last 4 follow
        // lateBy ms after it.
        const size_t n = faults.lateTail == 0 ? bytes.size() : std::min(faults.lateTail, bytes.size());
        late = bytes.substr(bytes.size() - n);
        bytes.resize(bytes.size() - n);
        lateAt = start + faults.lateBy;
        busyUntil_ = now_ + lateAt;
        faults.lateBy = 0;
    }
    if (faults.pieces <= 1) {
        if (!bytes.empty())
            out(bytes, start);
    } else {
        // Rounded up, so pieces is an upper limit: 10 bytes in 4 go as 3, 3, 3 and 1, but 9 bytes
        // make only three pieces.
        const size_t each = std::max<size_t>(1, (bytes.size() + size_t(faults.pieces) - 1) / size_t(faults.pieces));
        plat::serial::Millis at = start;
        for (size_t i = 0; i < bytes.size(); i += each, at += faults.pieceGap)
            out(bytes.substr(i, each), at);
    }
    if (!late.empty())
        out(late, lateAt);
    // Counted from the late part when there is one.
    if (twice)
        copies_.push_back({now_ + std::max(start, lateAt) + faults.twiceAfter, whole});
}

// -- Pseudo-terminal ---------------------------------------------------------

LinePty::LinePty(std::shared_ptr<LineSim> sim)
    : InlinePty([sim](const BYTE* data, size_t n, const TimedOutput& out) {
          // The steady clock does not jump when the system time is set, which the late and
          // repeated replies depend on.
          const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now().time_since_epoch());
          sim->Feed(data, n, out, plat::serial::Millis(now.count()));
      }),
      sim_(std::move(sim))
{
}

void LinePty::Push()
{
    Unasked([this](const TimedOutput& out) { sim_->Push(out); });
}

int RunSimulatorProgram(const char* name, std::shared_ptr<LineSim> sim, int argc, char** argv)
{
    SimProgram program(name);
    // Accepts these options together with their value; a flag that comes last, without a value, is
    // not taken.
    const auto ownOption = [](int argc, char** argv, int& i) {
        if ((std::strcmp(argv[i], "--model") == 0 || std::strcmp(argv[i], "--card") == 0) && i + 1 < argc) {
            ++i; // read by the program before
            return true;
        }
        return false;
    };
    if (!program.ParseArgs(argc, argv, "[--card SIMCARD.DAT]", ownOption))
        return 2;
    LinePty server(sim);
    std::string error;
    if (!server.Start(&error))
        return program.StartFailed(error);
    // Enter at the terminal is the instrument's button.
    const int code = program.Serve(server.Path(), [&server](const std::string&) { server.Push(); });
    server.Stop();
    return code;
}

} // namespace sim
