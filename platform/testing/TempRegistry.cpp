/*
 * Points TESSORA_REGISTRY_DIR at a fresh folder; dir_ must stay declared before env_, which needs
 * its path.
 */
#include "platform/testing/TempRegistry.h"

namespace plat::test {

TempRegistry::TempRegistry() : env_("TESSORA_REGISTRY_DIR", dir_.Path()) {}

void TempRegistryEnvironment::SetUp()
{
    registry_ = std::make_unique<TempRegistry>();
}

void TempRegistryEnvironment::TearDown()
{
    registry_.reset();
}

} // namespace plat::test
