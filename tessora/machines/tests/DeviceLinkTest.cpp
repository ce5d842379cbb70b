// A command's wait against the simulators: busy lines, silence, a machine
// that never finishes, the operator's retry and Escape, MT-SICS time-outs.
#include "sim/fast/FastSim.h"
#include "sim/mettler/MettlerSim.h"
#include "tessora/machines/MtSics.h"
#include "tessora/machines/tests/LineIo.h"

#include <gtest/gtest.h>

using plat::serial::VirtualLine;

namespace {

struct FastLinkRig : ::testing::Test {
    std::shared_ptr<sim::FastSim> device = std::make_shared<sim::FastSim>(20, false);
    std::shared_ptr<VirtualLine> line = std::make_shared<VirtualLine>(device);
    testing_io::FastLineIo io{line};
    fast::FAST_STATUS status;
    void SetUp() override { line->Open(); }
    int Run(fast::Command c, int arg, int timeout, bool interactive, int maxWait = 600)
    {
        fast::Request r{timeout, interactive};
        return fast::SendCommand(io, fast::CommandLine(c, arg, false), r, status, maxWait);
    }
};

} // namespace

TEST_F(FastLinkRig, WaitsThroughBusyLinesForTheFinalStatus)
{
    device->resetTime = 60000; // far longer than the time-out: busy lines keep it alive
    device->busyLinesMax = 1000;
    ASSERT_EQ(Run(fast::Command::Reset, 0, 30, true), 0);
    EXPECT_EQ(status.busy, 0);
    EXPECT_EQ(status.position, 1);
    EXPECT_EQ(io.asked, 0);
    ASSERT_GE(io.log.size(), 4u);
    EXPECT_EQ(io.log.front(), "Data sent: R\n");
    EXPECT_EQ(io.log.back(), "Busy=0\n");
    EXPECT_EQ(io.log[io.log.size() - 2].rfind("Complete response: BUSY=0", 0), 0u);
    EXPECT_GE(line->Now(), 60000);
}

TEST_F(FastLinkRig, SilenceTimesOutAndRetryWaitsWithoutResending)
{
    device->SetDeaf(true);
    ASSERT_EQ(Run(fast::Command::Status, 0, 5, false), 1);
    EXPECT_EQ(io.asked, 0);
    // 5 polls of 100 ms and 10 of 500 ms: the time-out plus half a second.
    EXPECT_EQ(line->Now(), 5500);

    io.retries = 2;
    ASSERT_EQ(Run(fast::Command::Status, 0, 5, true), 1);
    EXPECT_EQ(io.asked, 3);
    EXPECT_EQ(device->Commands().size(), 2u); // one "?" per command, none for the retries
}

TEST_F(FastLinkRig, InvalidAndForeignLinesAreSkipped)
{
    sim::FastSim::Fault f;
    f.rawLine = std::string(76, 'x') + "\r\n" + "BUSY=0 ERR=00 CPOS=01" + std::string(53, ' ') + "\r\n" +
                sim::FastSim::StatusLine(false, 0, 4, 0, {});
    device->PlantFault(f);
    ASSERT_EQ(Run(fast::Command::Status, 0, 5, false), 0);
    EXPECT_EQ(status.position, 4);
    int invalid = 0;
    for (const std::string& l : io.log)
        invalid += l.rfind("Invalid response: ", 0) == 0;
    EXPECT_EQ(invalid, 1);
}

TEST_F(FastLinkRig, EndlessBusyIsCappedAndEscapeEndsTheWait)
{
    device->busyLinesMax = 1000;
    device->PlantFault({.command = "D=", .busyForever = true});
    io.retries = 1;
    ASSERT_EQ(Run(fast::Command::Dose, 10, 30, true, 120), 1);
    EXPECT_EQ(io.asked, 2);                 // the cap counts as no answer, and may be retried
    EXPECT_LE(line->Now(), 2 * 121 * 1000); // two capped waits, not for ever

    // Escape: no question, the request is no longer interactive.
    device->SetDeaf(true);
    io.asked = 0;
    io.waits = 0;
    io.cancelAfterWaits = 3;
    fast::Request r{30, true};
    EXPECT_EQ(fast::SendCommand(io, "?\n", r, status, 600), 1);
    EXPECT_FALSE(r.interactive);
    EXPECT_EQ(io.asked, 0);
    EXPECT_EQ(io.waits, 3);
}

TEST_F(FastLinkRig, AFailedSendReturnsAtOnce)
{
    io.sendFails = true;
    EXPECT_EQ(Run(fast::Command::Status, 0, 5, true), 1);
    EXPECT_EQ(io.asked, 0);
    EXPECT_EQ(line->Now(), 0);
}

TEST(MtSicsLink, RepliesLateRepliesAndNone)
{
    auto device = std::make_shared<sim::MettlerSim>();
    auto line = std::make_shared<VirtualLine>(device);
    line->Open();
    testing_io::MtLineIo io(line);
    device->SetLoad(5.5);
    std::string reply;
    EXPECT_EQ(mtsics::Command(io, "S", &reply, 5), mtsics::kOk);
    EXPECT_EQ(mtsics::ParseWeight(reply).grams, 5.5);

    // A reply after 5 s still counts; none within about 5.6 s gives 2.
    device->PlantFault({.delay = 5000});
    EXPECT_EQ(mtsics::Command(io, "SI", &reply, 5), mtsics::kOk);
    device->PlantFault({.silent = true});
    const auto before = line->Now();
    EXPECT_EQ(mtsics::Command(io, "SI", &reply, 5), mtsics::kNoReply);
    EXPECT_EQ(line->Now() - before, 5600);
    device->PlantFault({.reply = "S S   1", .raw = true});
    EXPECT_EQ(mtsics::Command(io, "SI", &reply, 5), mtsics::kNoReply);
    EXPECT_EQ(reply, "S S   1");
}
