// One QApplication for every test of this folder, and the registry stand-in
// in a temporary folder.
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class EtiqEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        registry_ = std::make_unique<plat::test::TempDir>();
        setenv("TESSORA_REGISTRY_DIR", registry_->Path().c_str(), 1);
        static int argc = 1;
        static char name[] = "etiq_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override
    {
        app_.reset();
        registry_.reset();
    }

private:
    std::unique_ptr<plat::test::TempDir> registry_;
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EtiqEnvironment);

} // namespace
