// Gamepads on the fighters' keys, driven through SDL virtual joysticks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/headless_platform.h"

namespace {

using platform::testing::PadButton;

// The codes held in the combined snapshot, ascending. It pumps first because pad changes take
// effect through the message pump; read straight away, the snapshot would be the one from before
// the change.
std::vector<int> keysDown() {
    platform::pumpMessages();
    uint8_t keys[256];
    platform::readKeys(keys);
    std::vector<int> down;
    for (int k = 0; k < 256; ++k)
        if (keys[k] != 0) down.push_back(k);
    return down;
}

class Pads : public HeadlessPlatformTest {
protected:
    // Attaches a virtual pad and pumps so that the platform notices it. Sides are given in the
    // order pads arrive, so the order of calls decides who is red (first) and who is blue
    // (second). It returns the handle the other pad calls take.
    static int plugIn() {
        const int pad = platform::testing::attachPad();
        // EXPECT, not ASSERT: ASSERT returns without a value, which a function returning int
        // cannot do.
        EXPECT_GE(pad, 0);
        platform::pumpMessages();
        return pad;
    }
};

const std::vector<int> none;

TEST_F(Pads, HeadlessRunsSeeNoPadsUnlessAsked) {
    EXPECT_EQ(keysDown(), none);
    ASSERT_TRUE(platform::testing::enablePads());
    const int pad = plugIn();
    platform::testing::setPadButton(pad, PadButton::South, true);
    // The first pad plays red, whose shoot key is W, so South shows as 0x11.
    EXPECT_EQ(keysDown(), std::vector<int>{0x11});
}

// Each row presses one button or tilts the stick on one pad and expects exactly the keys listed,
// so a press that leaked to the other side would fail as well.
TEST_F(Pads, EachSideHasItsOwnKeys) {
    ASSERT_TRUE(platform::testing::enablePads());
    const int red = plugIn();
    const int blue = plugIn();
    // Forward is towards the opponent, so the sides mirror each other: right for red, left for
    // blue. The dead zone includes 8000 and ends before 8001. -32768 is the lowest value of a
    // 16-bit axis and has no positive twin in 16 bits, so it catches code that negates the value.
    // Back gives the same key, 0x13, on both sides.
    const struct {
        const char* what;
        int pad;
        PadButton button;
        int stickX;  // used when button is DpadUp (no key of its own)
        std::vector<int> keys;
    } cases[] = {
        {"red shoot", red, PadButton::South, 0, {0x11}},
        {"red special", red, PadButton::East, 0, {0x1F}},
        {"red forward on the pad", red, PadButton::DpadRight, 0, {0x20}},
        {"red back on the pad", red, PadButton::DpadLeft, 0, {0x1E}},
        {"red forward on the stick", red, PadButton::DpadUp, 20000, {0x20}},
        {"red back on the stick", red, PadButton::DpadUp, -20000, {0x1E}},
        {"red stick in the dead zone", red, PadButton::DpadUp, 8000, {}},
        {"red stick just past it", red, PadButton::DpadUp, -8001, {0x1E}},
        {"red back to title", red, PadButton::Back, 0, {0x13}},
        {"blue shoot", blue, PadButton::South, 0, {0xC8}},
        {"blue special", blue, PadButton::East, 0, {0xD0}},
        {"blue forward is left", blue, PadButton::DpadLeft, 0, {0xCB}},
        {"blue back is right", blue, PadButton::DpadRight, 0, {0xCD}},
        {"blue forward on the stick", blue, PadButton::DpadUp, -32768, {0xCB}},
        {"blue back to title", blue, PadButton::Back, 0, {0x13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::setPadButton(c.pad, c.button, true);
        platform::testing::setPadStickX(c.pad, c.stickX);
        EXPECT_EQ(keysDown(), c.keys);
        // Both are let go after each row, or a key still held would show up in the next one.
        platform::testing::setPadButton(c.pad, c.button, false);
        platform::testing::setPadStickX(c.pad, 0);
        EXPECT_EQ(keysDown(), none) << "released";
    }
}

// A side belongs to its pad until that pad is unplugged: the others do not move up, and a newcomer
// fills the gap.
TEST_F(Pads, UnpluggedPadFreesItsSide) {
    ASSERT_TRUE(platform::testing::enablePads());
    const int first = plugIn();
    const int second = plugIn();
    // Held through the unplugging of the other pad, so a change of side would show at once as 0x11
    // instead of 0xC8.
    platform::testing::setPadButton(second, PadButton::South, true);
    EXPECT_EQ(keysDown(), std::vector<int>{0xC8});
    platform::testing::detachPad(first);
    platform::pumpMessages();
    EXPECT_EQ(keysDown(), std::vector<int>{0xC8}) << "blue stays blue";
    const int third = plugIn();
    platform::testing::setPadButton(third, PadButton::South, true);
    EXPECT_EQ(keysDown(), (std::vector<int>{0x11, 0xC8})) << "the new pad takes red";
    // Unplugged with South still pressed: its key must go up although no release was ever sent.
    platform::testing::detachPad(second);
    platform::pumpMessages();
    EXPECT_EQ(keysDown(), std::vector<int>{0x11});
}

TEST_F(Pads, ExtraPadWaitsForAFreeSide) {
    ASSERT_TRUE(platform::testing::enablePads());
    const int first = plugIn();
    // Takes blue, so that the third pad finds both sides occupied.
    plugIn();
    const int third = plugIn();
    // Pressed while waiting and never let go. Once red is free the button counts at once, without
    // a new press, which is why 0x1F shows up below.
    platform::testing::setPadButton(third, PadButton::East, true);
    EXPECT_EQ(keysDown(), none);
    platform::testing::detachPad(first);
    platform::pumpMessages();
    EXPECT_EQ(keysDown(), std::vector<int>{0x1F});
}

// The snapshot is the union of both sources: W held twice appears once, and goes up only when
// neither holds it.
TEST_F(Pads, PadAndKeyboardCombine) {
    ASSERT_TRUE(platform::testing::enablePads());
    const int pad = plugIn();
    platform::testing::injectKey(26, true);  // W on the keyboard
    platform::testing::setPadButton(pad, PadButton::South, true);
    platform::testing::setPadButton(pad, PadButton::DpadRight, true);
    EXPECT_EQ(keysDown(), (std::vector<int>{0x11, 0x20}));
    platform::testing::setPadButton(pad, PadButton::South, false);
    EXPECT_EQ(keysDown(), (std::vector<int>{0x11, 0x20})) << "the keyboard still holds W";
}

// The halves of the snapshot: the keyboard alone and the pads alone.
TEST_F(Pads, KeyboardAndPadKeysCanBeReadApart) {
    ASSERT_TRUE(platform::testing::enablePads());
    const int pad = plugIn();
    platform::testing::injectKey(4, true);  // A on the keyboard
    platform::testing::setPadButton(pad, PadButton::South, true);
    // Needed here because the two halves are read directly, not through keysDown(), which pumps by
    // itself.
    platform::pumpMessages();
    // Not cleared beforehand, so readKeyboard has to write all 256 entries itself.
    uint8_t keyboard[256];
    platform::readKeyboard(keyboard);
    uint8_t pads[256] = {};
    platform::readPadKeys(pads);
    // Each half must hold its own key and nothing else: A (0x1E) from the keyboard, W (0x11) from
    // the pad.
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(keyboard[k], k == 0x1E ? 1 : 0) << k;
        EXPECT_EQ(pads[k], k == 0x11 ? 1 : 0) << k;
    }
}

// Any pad moves through the menu, the one waiting for a side too, with its
// D-pad or its stick.
TEST_F(Pads, ButtonsForTheMenuFromAnyPad) {
    EXPECT_EQ(platform::readPadButtons(), 0u) << "pads not enabled";
    ASSERT_TRUE(platform::testing::enablePads());
    // The first two pads take red and blue, which leaves the third without a side. It sends no
    // fighter keys, yet its buttons must reach the menu.
    plugIn();
    plugIn();
    const int waiting = plugIn();
    const struct {
        PadButton button;
        uint32_t bit;
    } buttons[] = {
        {PadButton::DpadUp, platform::padUp},     {PadButton::DpadDown, platform::padDown},
        {PadButton::DpadLeft, platform::padLeft}, {PadButton::DpadRight, platform::padRight},
        {PadButton::South, platform::padSouth},   {PadButton::East, platform::padEast},
        {PadButton::Start, platform::padStart},   {PadButton::Back, platform::padBack},
    };
    for (const auto& b : buttons) {
        platform::testing::setPadButton(waiting, b.button, true);
        platform::pumpMessages();
        // Compared as a whole, so each button sets its own bit and no other.
        EXPECT_EQ(platform::readPadButtons(), b.bit) << b.bit;
        platform::testing::setPadButton(waiting, b.button, false);
    }
    // The loop's last release has not been pumped yet; without this the Back bit would still be
    // set.
    platform::pumpMessages();
    EXPECT_EQ(platform::readPadButtons(), 0u);
    // Well past the dead zone, the stick gives the same bit as the D-pad's left.
    platform::testing::setPadStickX(waiting, -20000);
    platform::pumpMessages();
    EXPECT_EQ(platform::readPadButtons(), platform::padLeft);
}

}  // namespace
