// Helpers for the battle tests: a headless platform, small fixture pictures,
// frame-buffer probes and effects as trace lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "platform/platform.h"
#include "tests/effect_lines.h"

namespace battletest {

// A test suite whose tests draw: the platform is initialised headless once
// for the suite.
class DrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(platform::init(platform::InitOptions{.headless = true}), 0); }
    static void TearDownTestSuite() { platform::end(); }
};

constexpr uint32_t white = 0xffffff;

inline void clearScreen(uint32_t colour) {
    compose::setBlendMode(compose::BlendMode::None, 255);
    compose::setDrawBright(255, 255, 255);
    compose::drawBox(0, 0, platform::screenWidth, platform::screenHeight, colour);
}

inline uint32_t pixel(int x, int y) { return compose::frameBuffer()[y * platform::screenWidth + x]; }

inline std::vector<uint32_t> screenCopy() {
    const uint32_t* f = compose::frameBuffer();
    return {f, f + platform::screenWidth * platform::screenHeight};
}

// An image of `width` x `height` pixels, each taken from `argbAt(x, y)`.
inline int makeImage(int width, int height, const std::function<uint32_t(int, int)>& argbAt) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(argbAt(x, y));
    return platform::createImage(width, height, pixels.data());
}

// After a drawer that claims to restore the draw state: an opaque white probe
// over black must land as pure white, which needs no blending and full
// brightness.
inline bool drawStateRestored() {
    const int probe = makeImage(1, 1, [](int, int) { return 0xffffffffu; });
    compose::drawBox(0, 0, 1, 1, 0x000000);
    compose::drawImage(0, 0, probe, true);
    const bool restored = pixel(0, 0) == white;
    platform::releaseImage(probe);
    return restored;
}

// The effects as trace lines without frame numbers, each ending in a newline.
using testlines::linesOf;

}  // namespace battletest
