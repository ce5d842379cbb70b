// Every test gets an empty registry of its own.
#pragma once

#include "platform/testing/TempRegistry.h"

#include <gtest/gtest.h>

class RegistryTest : public testing::Test {
private:
    plat::test::TempRegistry registry_;
};
