/*
 * Answers with the system time until the clock is fixed, then with one stored instant until it is
 * advanced, set again or reset; a mutex guards the flag and the instant together.
 */
#include "platform/clock.h"

#include <atomic>
#include <mutex>

namespace plat {
namespace {
std::mutex g_mutex;
bool g_fixed = false;
Clock::time_point g_now;
} // namespace

Clock::time_point Now()
{
    std::lock_guard lock(g_mutex);
    return g_fixed ? g_now : Clock::now();
}

std::time_t NowTime() { return Clock::to_time_t(Now()); }

std::tm LocalTime(std::time_t t)
{
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::tm LocalNow() { return LocalTime(NowTime()); }

std::string FormatNow(const char* format)
{
    std::tm t = LocalNow();
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, format, &t);
    // A result that does not fit the buffer makes strftime return 0, so the string is empty.
    return std::string(buf, n);
}

void SetClock(Clock::time_point t)
{
    std::lock_guard lock(g_mutex);
    g_fixed = true;
    g_now = t;
}

void AdvanceClock(std::chrono::milliseconds d)
{
    std::lock_guard lock(g_mutex);
    if (!g_fixed) {
        g_fixed = true;
        g_now = Clock::now();
    }
    g_now += d;
}

void ResetClock()
{
    std::lock_guard lock(g_mutex);
    g_fixed = false;
}

} // namespace plat
