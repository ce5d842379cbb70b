// Every test of this folder keeps the registry stand-in in a temporary
// folder, so nothing is written to the user's configuration.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class RegistryInTempDir : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<plat::test::TempDir>();
        setenv("TESSORA_REGISTRY_DIR", dir_->Path().c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<plat::test::TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new RegistryInTempDir);

} // namespace
