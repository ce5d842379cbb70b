// The registry stand-in (TESSORA_REGISTRY_DIR) in a temporary folder of its
// own for the life of the object, empty at the start; the folder used
// before comes back afterwards.
//
// TempRegistryEnvironment does the same for a whole test program, so that no
// test writes to the user's configuration; a test folder registers it once:
//   [[maybe_unused]] auto* const g_env =
//       ::testing::AddGlobalTestEnvironment(new plat::test::TempRegistryEnvironment);
#pragma once

#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace plat::test {

class TempRegistry {
public:
    TempRegistry();
    // The folder holding the hive files, with a trailing slash.
    const std::string& Path() const { return dir_.Path(); }
    std::string Read(const std::string& name) const { return dir_.Read(name); }
    void Write(const std::string& name, const std::string& bytes) const { dir_.Write(name, bytes); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

class TempRegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TempRegistry> registry_;
};

} // namespace plat::test
