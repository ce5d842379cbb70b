// Waiting in tests: on the event, never on the clock alone. Every bound a
// test waits with goes through Scaled(), so a loaded machine or a sanitizer
// build can stretch them all with one setting (TESSORA_TEST_TIME_SCALE, a
// factor, 1 when unset).
#pragma once

#include <chrono>
#include <functional>

namespace plat::test {

// The factor from TESSORA_TEST_TIME_SCALE; 1 when unset or not a number >= 1.
double TimeScale();
// `ms` stretched by the factor.
int Scaled(int ms);
std::chrono::milliseconds Scaled(std::chrono::milliseconds ms);

// Polls `done` until it holds or Scaled(ms) pass; true when it held. Between
// polls it runs the Qt events of the calling thread (when it is the
// application's thread) and otherwise yields the processor for a moment, so
// the work it waits for gets the machine.
bool WaitFor(const std::function<bool()>& done, int ms = 10000);

} // namespace plat::test
