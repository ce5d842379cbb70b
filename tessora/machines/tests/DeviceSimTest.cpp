// The device simulators, heard through the protocol readers the drivers use:
// each must speak its machine's line exactly, or the driver tests prove
// nothing.
#include "sim/fast/FastSim.h"
#include "sim/mettler/MettlerSim.h"
#include "tessora/machines/FastProtocol.h"
#include "tessora/machines/MtSics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using plat::serial::Millis;
using plat::serial::VirtualLine;

namespace {

// Everything the device sends within `ms` of virtual time.
std::string Collect(VirtualLine& line, Millis ms)
{
    std::string got;
    const Millis end = line.Now() + ms;
    BYTE buf[512];
    while (line.Now() < end) {
        // ReadSome gets only the time left, so the whole of ms is spent even after the last byte,
        // and whatever comes later stays for the next call. A result of zero or less adds nothing.
        const long k = line.ReadSome(buf, sizeof buf, end - line.Now());
        if (k > 0)
            got.append(reinterpret_cast<char*>(buf), size_t(k));
    }
    return got;
}

void Send(VirtualLine& line, const std::string& text)
{
    line.Write(reinterpret_cast<const BYTE*>(text.data()), text.size(), 1000);
}

// Runs the whole text through the drivers' own scanner. Text with no line it recognises, such as
// "BUSY=0 garbage", gives an empty vector, just as silence does.
std::vector<fast::StatusScanner::Line> Lines(const std::string& text)
{
    fast::StatusScanner sc;
    sc.Append(text);
    std::vector<fast::StatusScanner::Line> out;
    fast::StatusScanner::Line l;
    while (sc.Next(l))
        out.push_back(l);
    return out;
}

// The test keeps its own pointer to the device behind the line, so it can plant faults and read
// counts while commands travel over the line. device is declared before line because line is built
// from it.
struct FastRig {
    std::shared_ptr<sim::FastSim> device = std::make_shared<sim::FastSim>(20, false);
    std::shared_ptr<VirtualLine> line = std::make_shared<VirtualLine>(device);
    FastRig() { line->Open(); }
    // Sends a command, returns its status lines.
    std::vector<fast::StatusScanner::Line> Run(fast::Command c, int arg, Millis wait = 60000)
    {
        // The wait is virtual time and is spent in full, so with the default minute a command has
        // normally ended before the next one is sent.
        Send(*line, fast::CommandLine(c, arg, false));
        return Lines(Collect(*line, wait));
    }
};

} // namespace

TEST(FastSim, AnswersEachCommandWithBusyLinesThenReady)
{
    FastRig rig;
    auto lines = rig.Run(fast::Command::Reset, 0);
    ASSERT_GE(lines.size(), 2u);
    // Written as i + 1 < size to stop short of the last line, the only one that may report ready.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].status.busy, 1);
    EXPECT_EQ(lines.back().kind, fast::LineKind::Valid);
    EXPECT_EQ(lines.back().status.busy, 0);
    EXPECT_EQ(lines.back().status.position, 1);

    lines = rig.Run(fast::Command::Turn, 7);
    EXPECT_EQ(lines.back().status.position, 7);
    // 30 in the canister against a dose of 50: 30 go out, and 50 - 30 = 20 are reported as left.
    rig.device->SetContent(7, 30);
    lines = rig.Run(fast::Command::Dose, 50);
    EXPECT_EQ(lines.back().status.leftDose, 20); // ran dry
    EXPECT_EQ(rig.device->Dispensed(7), 30);

    lines = rig.Run(fast::Command::Status, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].status.busy, 0);
    EXPECT_EQ(rig.device->Commands(), (std::vector<std::string>{"R", "T=7", "D=50", "?"}));
}

TEST(FastSim, PlantedFaults)
{
    FastRig rig;
    // A jam: error 31 sticks until a reset.
    rig.device->PlantFault({.command = "D=", .error = 31});
    EXPECT_EQ(rig.Run(fast::Command::Dose, 10).back().status.error, 31);
    EXPECT_EQ(rig.Run(fast::Command::Turn, 3).back().status.error, 31);
    EXPECT_EQ(rig.device->Position(), 1); // did not move
    EXPECT_EQ(rig.Run(fast::Command::Reset, 0).back().status.error, 0);

    // A shortfall larger than the dose, silence, garbage, a bad position.
    sim::FastSim::Fault f;
    f.command = "D=";
    f.leftDose = 80;
    rig.device->PlantFault(f);
    EXPECT_EQ(rig.Run(fast::Command::Dose, 50).back().status.leftDose, 80);
    rig.device->PlantFault({.command = "?", .silent = 1});
    EXPECT_TRUE(rig.Run(fast::Command::Status, 0).empty());
    sim::FastSim::Fault g;
    // No command is named, so this fault takes the next one, whatever it is. The query uses it up,
    // and the turn after it is answered normally.
    g.rawLine = "BUSY=0 garbage\r\n";
    rig.device->PlantFault(g);
    EXPECT_TRUE(rig.Run(fast::Command::Status, 0).empty());
    // The device was made with 20, so 21 is one past the last position.
    EXPECT_EQ(rig.Run(fast::Command::Turn, 21).back().status.error, 5);
    // A query repeats how the last command ended, until the next one.
    EXPECT_EQ(rig.Run(fast::Command::Status, 0).back().status.error, 5);
    EXPECT_EQ(rig.Run(fast::Command::Reset, 0).back().status.error, 0);

    sim::FastSim::Flags flags;
    flags.pz = 1;
    flags.val = 3;
    rig.device->SetFlags(flags);
    // The reset has cleared the error, so both problems come from the flags alone.
    const auto st = rig.Run(fast::Command::Status, 0).back().status;
    EXPECT_EQ(fast::StatusProblems(st, true), (std::vector<int>{340, 342}));
}

TEST(MettlerSim, SpeaksMtSics)
{
    auto device = std::make_shared<sim::MettlerSim>();
    VirtualLine line(device);
    line.Open();
    auto ask = [&](const std::string& cmd) {
        Send(line, mtsics::CommandLine(cmd));
        return Collect(line, 3000);
    };
    device->SetLoad(12.34);
    mtsics::Weight w = mtsics::ParseWeight(ask("S"));
    EXPECT_EQ(w.code, mtsics::kOk);
    EXPECT_DOUBLE_EQ(w.grams, 12.34);
    device->SetSettled(false);
    // SI reports the weight at once, settled or not. S wants a settled one and, without it, gives
    // up within the 3 s that ask listens.
    w = mtsics::ParseWeight(ask("SI"));
    EXPECT_EQ(w.code, mtsics::kDynamic);
    EXPECT_DOUBLE_EQ(w.grams, 12.34);
    EXPECT_EQ(mtsics::ReplyCode(ask("S")), mtsics::kNotExecutable); // never settled
    device->SetSettled(true);
    EXPECT_EQ(mtsics::ReplyCode(ask("T")), mtsics::kOk);
    // The load is still on the pan, but T has made it the new zero: 12.34 - 12.34 = 0.
    EXPECT_DOUBLE_EQ(mtsics::ParseWeight(ask("SI")).grams, 0);
    device->SetOverload(true);
    EXPECT_EQ(mtsics::ReplyCode(ask("SI")), mtsics::kOverload);
    device->SetOverload(false);
    device->SetUnderload(true);
    EXPECT_EQ(mtsics::ReplyCode(ask("Z")), mtsics::kUnderload);
    device->SetUnderload(false);
    EXPECT_EQ(mtsics::ReplyCode(ask("XX")), mtsics::kSyntaxError);
    std::uint32_t v[4];
    EXPECT_TRUE(mtsics::ParseLevels(ask("I1"), v));
    // The level is packed with 2 in the upper 16 bits and 30 in the lower: 131072 + 30 = 131102.
    EXPECT_EQ(v[0], (2u << 16) | 30u);
    EXPECT_EQ(mtsics::ReplyCode(ask("@")), mtsics::kOk);
    EXPECT_EQ(device->Resets(), 1);

    // The fault's command is compared as a beginning, so "S" also catches "SI".
    device->PlantFault({.command = "S", .reply = "ET"});
    EXPECT_EQ(mtsics::ReplyCode(ask("SI")), mtsics::kTransmissionError);
    device->PlantFault({.command = "S", .reply = "EL"});
    EXPECT_EQ(mtsics::ReplyCode(ask("SI")), mtsics::kLogicalError);
    device->PlantFault({.silent = true});
    EXPECT_EQ(ask("SI"), "");
    device->PlantFault({.reply = "S S   1", .raw = true});
    EXPECT_FALSE(mtsics::IsComplete(ask("SI")));
    sim::MettlerSim::Fault late;
    // The reply is due 10 s after the command. ask covers the first 3 s, and the 10 s read after
    // it reaches to 13 s. That read also takes the reply off the line, where it would otherwise
    // come in front of the next answer.
    late.delay = 10000;
    device->PlantFault(late);
    EXPECT_EQ(ask("SI"), "");                              // not within 3 s
    EXPECT_TRUE(mtsics::IsComplete(Collect(line, 10000))); // but later

    // Twice, after a stray, without the line end; combined.
    const std::string w1234 = sim::MettlerSim::WeightReply("S", true, 12.34, 2);
    device->PlantFault({.command = "S", .again = 500});
    EXPECT_EQ(ask("S"), w1234 + "\r\n" + w1234 + "\r\n");
    device->PlantFault({.command = "S", .stray = "X"});
    EXPECT_EQ(ask("S"), "X" + w1234 + "\r\n");
    device->PlantFault({.command = "S", .again = 100, .noLineEnd = true});
    EXPECT_EQ(ask("S"), w1234 + w1234);
}

TEST(FastSim, ServesAPseudoTerminal)
{
    auto device = std::make_shared<sim::FastSim>(8, true);
    // This test runs in real time, not on a virtual line, so the reset and its busy lines are kept
    // short.
    device->resetTime = 300;
    device->busyInterval = 100;
    sim::FastPty pty(device);
    std::string error;
    ASSERT_TRUE(pty.Start(&error)) << error;
    plat::serial::Port port;
    ASSERT_TRUE(port.Open(pty.Path())) << port.LastError();
    plat::serial::Timeouts t;
    // Both fields at the maximum with a constant of 200 follow the Win32 rule: a read returns at
    // once with what is there, or waits up to 200 ms for a first byte. Silence thus gives an empty
    // read, and the loop gets to check its deadline.
    t.ReadIntervalTimeout = plat::serial::kMaxDword;
    t.ReadTotalTimeoutMultiplier = plat::serial::kMaxDword;
    t.ReadTotalTimeoutConstant = 200;
    ASSERT_TRUE(port.SetCommTimeouts(t));
    const std::string cmd = fast::CommandLine(fast::Command::Reset, 0, true);
    size_t written = 0;
    ASSERT_TRUE(port.WriteFile(reinterpret_cast<const BYTE*>(cmd.data()), cmd.size(), written));
    fast::StatusScanner sc;
    fast::StatusScanner::Line l;
    bool done = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < until) {
        BYTE buf[256];
        size_t got = 0;
        ASSERT_TRUE(port.ReadFile(buf, sizeof buf, got));
        sc.Append(std::string(reinterpret_cast<char*>(buf), got));
        // done is tested before Next, so l still holds the final status when the position is
        // checked below.
        while (!done && sc.Next(l))
            done = l.kind == fast::LineKind::Valid && !l.status.busy;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(l.status.position, 1);
    // The true given to CommandLine ends the command with a carriage return, and the device heard
    // exactly one.
    EXPECT_EQ(device->Terminators(), std::vector<char>{'\r'});
}
