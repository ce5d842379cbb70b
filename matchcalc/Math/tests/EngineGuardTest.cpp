// The engine's work areas serve one calculation at a time: nested entries on
// one thread and turns taken by threads pass, a second thread entering while
// a calculation runs ends the process.
#include "matchcalc/Math/EngineGuard.h"
#include "matchcalc/Math/colmath.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using mc::EngineGuard;

namespace {

// Runs `enter` on this thread while another thread sits inside the engine.
template <class F> void WhileAnotherThreadCalculates(F enter)
{
    std::promise<void> inside, release;
    std::thread other([&] {
        EngineGuard g;
        inside.set_value();
        release.get_future().wait();
    });
    inside.get_future().wait();
    enter();
    release.set_value();
    other.join();
}

} // namespace

TEST(EngineGuard, NestsOnOneThreadAndTakesTurnsAcrossThreads)
{
    EXPECT_FALSE(EngineGuard::Busy());
    {
        EngineGuard outer;
        EngineGuard inner;
        EXPECT_EQ(InitMathLib(400, 700, 20), 0); // an engine entry inside a calculation
        EXPECT_TRUE(EngineGuard::Busy());
    }
    EXPECT_FALSE(EngineGuard::Busy());
    std::thread([] { EXPECT_EQ(InitMathLib(400, 700, 20), 0); }).join();
    EXPECT_FALSE(EngineGuard::Busy());
    EngineGuard again;
    EXPECT_TRUE(EngineGuard::Busy());
}

TEST(EngineGuardDeathTest, SecondThreadInsideACalculationAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(WhileAnotherThreadCalculates([] { EngineGuard second; }), "second thread entered the engine");
    // The engine's own entries hold the guard.
    EXPECT_DEATH(WhileAnotherThreadCalculates([] { InitMathLib(400, 700, 10); }), "second thread entered the engine");
    int16_t state = -1;
    int16_t idx[4];
    EXPECT_DEATH(WhileAnotherThreadCalculates([&] { permut(6, 4, idx, state); }), "second thread entered the engine");
}
