// Every test of this folder keeps the registry stand-in in a temporary
// folder, so nothing is written to the user's configuration.
#include "platform/testing/TempRegistry.h"

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new plat::test::TempRegistryEnvironment);

} // namespace
