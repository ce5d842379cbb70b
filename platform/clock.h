// One clock for the whole program, settable by tests.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace plat {

using Clock = std::chrono::system_clock;

Clock::time_point Now();
std::time_t NowTime();
std::tm LocalTime(std::time_t t);
std::tm LocalNow();
// strftime of the local time; default stamp "%Y-%m-%d %H:%M:%S".
std::string FormatNow(const char* format = "%Y-%m-%d %H:%M:%S");

// Tests: fix the clock (or advance it); ResetClock goes back to the system's.
void SetClock(Clock::time_point t);
void AdvanceClock(std::chrono::milliseconds d);
void ResetClock();

} // namespace plat
