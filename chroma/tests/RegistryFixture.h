// Every test gets an empty registry of its own.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setenv("TESSORA_REGISTRY_DIR", dir_.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override { unsetenv("TESSORA_REGISTRY_DIR"); }

private:
    QTemporaryDir dir_;
};
