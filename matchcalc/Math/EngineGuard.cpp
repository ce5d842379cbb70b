/*
 * Reserves the engine for one thread: the outermost guard claims the shared owner slot and its
 * destructor clears it, while nested guards only change the thread's own depth count.
 */
#include "matchcalc/Math/EngineGuard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace mc {

namespace {

// A default-constructed id belongs to no thread and marks the engine as free.
std::atomic<std::thread::id> g_owner{};
thread_local int t_depth = 0;

} // namespace

EngineGuard::EngineGuard()
{
    if (t_depth++ > 0)
        return;
    std::thread::id none{};
    if (!g_owner.compare_exchange_strong(none, std::this_thread::get_id())) {
        std::fputs("matchcalc engine: a second thread entered the engine while a calculation runs\n", stderr);
        std::abort();
    }
}

EngineGuard::~EngineGuard()
{
    if (--t_depth == 0)
        g_owner.store(std::thread::id{});
}

bool EngineGuard::Busy()
{
    return g_owner.load() != std::thread::id{};
}

} // namespace mc
