// What every child we start gets, whatever this process (Qt, a test runner)
// set up for itself: no signal blocked and default handlers.
#pragma once

#include <spawn.h>

namespace plat {

// Sets `attr` (already initialized) so: the child's signal mask is empty and
// every signal has its default action.
void SetCleanChildSignals(posix_spawnattr_t& attr);

} // namespace plat
