// A headless platform set up around each test, for tests that draw, load or
// play through the platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "compose/compose.h"
#include "platform/platform.h"

class HeadlessPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(platform::init(platform::InitOptions{.headless = true}), 0); }
    void TearDown() override { platform::end(); }

    static uint32_t at(int x, int y) { return compose::frameBuffer()[y * platform::screenWidth + x]; }
};
