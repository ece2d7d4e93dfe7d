// The shipped pictures keep the promises the fighter, bullet and battle drawing
// are built on: sizes that line blue's mirrored moves up, sprite backgrounds
// that leave the stage alone, muzzles at the height bullets fly, and images
// whose backgrounds vanish under the way each one is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "platform/platform.h"
#include "tests/headless_platform.h"
#include "tests/test_support.h"

namespace {

using compose::BlendMode;

constexpr int spriteTop = 315;  // fighters are drawn with their top at y 315
constexpr int groundY = 465;    // bullet heights are measured up from here
constexpr int wideExtra = 150;  // moving pictures are this much wider

struct Series {
    const char* name;
    int frames;
    bool wide;
};
const Series series[] = {
    {"Stand", 2, false},   {"Hide", 2, false},          {"Crouch", 2, false},    {"Shot", 4, false},
    {"Fake", 4, false},    {"DefensiveShot", 5, false}, {"Reload", 6, false},    {"Step", 6, true},
    {"Rolling", 8, true},  {"StepShot", 7, true},       {"StandDown", 7, false}, {"CrouchDown", 5, false},
    {"StepDown", 8, true},
};

std::string spriteFile(const char* name, int n) {
    return "image/chara/" + std::string(name) + std::to_string(n) + ".png";
}

struct Size {
    int width = 0, height = 0;
};

class ShippedPictures : public HeadlessPlatformTest {
protected:
    static int load(const std::string& file) {
        return platform::loadImage((testsupport::assetDir() / file).string().c_str());
    }
    static Size sizeOf(int handle) {
        Size size;
        EXPECT_TRUE(platform::imageSize(handle, &size.width, &size.height));
        return size;
    }
    // A fresh screen of one colour with the drawing mode reset.
    static void clear(uint32_t colour) {
        compose::setBlendMode(BlendMode::None, 255);
        compose::setDrawBright(255, 255, 255);
        compose::drawBox(0, 0, platform::screenWidth, platform::screenHeight, colour);
    }
    static uint32_t at(int x, int y) { return compose::frameBuffer()[y * platform::screenWidth + x] & 0xFFFFFF; }
    static std::vector<uint32_t> screen() {
        const uint32_t* frame = compose::frameBuffer();
        return {frame, frame + platform::screenWidth * platform::screenHeight};
    }
    // Whether any pixel of the rectangle differs from `colour`.
    static bool inked(int x, int y, int width, int height, uint32_t colour) {
        for (int py = y; py < y + height; ++py)
            for (int px = x; px < x + width; ++px)
                if (at(px, py) != colour) return true;
        return false;
    }
};

TEST_F(ShippedPictures, EverySpriteDecodesAndTheMovingOnesAreOneCellPictureWider) {
    const int stand = load(spriteFile("Stand", 0));
    ASSERT_NE(stand, -1);
    const Size base = sizeOf(stand);
    EXPECT_EQ(base.height, 150) << "feet on the ground line 150 px below the top";
    for (const Series& s : series) {
        for (int n = 0; n < s.frames; ++n) {
            SCOPED_TRACE(spriteFile(s.name, n));
            const int handle = load(spriteFile(s.name, n));
            ASSERT_NE(handle, -1);
            const Size size = sizeOf(handle);
            EXPECT_EQ(size.width, base.width + (s.wide ? wideExtra : 0));
            EXPECT_EQ(size.height, base.height);
        }
    }
}

// Drawn with transparency over a known colour, a sprite shows ink, reaches the
// bottom edge where the soles stand, and leaves its left, right and top edges
// (its whole background there) untouched, so nothing of the fighter is cut.
TEST_F(ShippedPictures, SpritesAreInkOnFullTransparencyAndStandOnTheBottomEdge) {
    constexpr uint32_t background = 0x3C5A78;
    for (const Series& s : series) {
        for (int n = 0; n < s.frames; ++n) {
            SCOPED_TRACE(spriteFile(s.name, n));
            const int handle = load(spriteFile(s.name, n));
            ASSERT_NE(handle, -1);
            const Size size = sizeOf(handle);
            clear(background);
            compose::drawImage(10, 10, handle, true);
            EXPECT_FALSE(inked(10, 10, 1, size.height, background)) << "left edge";
            EXPECT_FALSE(inked(10 + size.width - 1, 10, 1, size.height, background)) << "right edge";
            EXPECT_FALSE(inked(10, 10, size.width, 1, background)) << "top edge";
            EXPECT_TRUE(inked(10, 10 + size.height - 3, size.width, 3, background)) << "nothing on the ground";
            EXPECT_TRUE(inked(10, 10, size.width, size.height, background));
        }
    }
}

// A moving action's last picture, drawn from the old cell, is the picture of
// the action that follows it drawn from the new cell, for red as stored and
// for blue mirrored 150 px further left, so the hand-over does not jump.
TEST_F(ShippedPictures, MovesEndExactlyOneCellOnWhereTheNextPictureBegins) {
    struct Handover {
        const char* last;
        const char* next;
    };
    const Handover handovers[] = {{"Step5", "Hide0"}, {"Rolling7", "Hide0"}, {"StepShot6", "Stand0"}};
    for (const Handover& h : handovers) {
        SCOPED_TRACE(std::string(h.last) + " -> " + h.next);
        const int last = load("image/chara/" + std::string(h.last) + ".png");
        const int next = load("image/chara/" + std::string(h.next) + ".png");
        ASSERT_NE(last, -1);
        ASSERT_NE(next, -1);
        for (int side = 0; side < 2; ++side) {
            const int cell = side == 0 ? 4 : 8;
            const int onward = side == 0 ? cell + 1 : cell - 1;
            auto draw = [&](int handle, int x) {
                clear(0xFFFFFF);
                compose::setBlendMode(BlendMode::Subtract, 255);
                if (side == 0) {
                    compose::setDrawBright(0, 255, 255);
                    compose::drawImage(x, spriteTop, handle, true);
                } else {
                    compose::setDrawBright(255, 255, 0);
                    compose::drawImageMirrored(x, spriteTop, handle, true);
                }
                return screen();
            };
            const auto ending = draw(last, 60 * cell - (side == 0 ? 35 : 35 + wideExtra));
            const auto following = draw(next, 60 * onward - 35);
            EXPECT_TRUE(ending == following) << (side == 0 ? "red" : "blue");
        }
    }
}

// The muzzle flash of each firing picture reaches furthest forward at the
// height of the bullet that leaves with it (top at 465 - height, 6 px tall).
TEST_F(ShippedPictures, FiringPicturesPointTheMuzzleAtTheBulletsHeight) {
    struct Firing {
        const char* picture;
        int height;
    };
    const Firing firings[] = {{"Shot0", 86}, {"StepShot2", 95}, {"DefensiveShot3", 70}};
    const int bullet = load("image/other/bullet.png");
    ASSERT_NE(bullet, -1);
    const int bulletHeight = sizeOf(bullet).height;
    for (const Firing& f : firings) {
        SCOPED_TRACE(f.picture);
        const int handle = load("image/chara/" + std::string(f.picture) + ".png");
        ASSERT_NE(handle, -1);
        const Size size = sizeOf(handle);
        clear(0x000000);
        compose::drawImage(0, spriteTop, handle, true);
        int front = size.width - 1;
        while (front >= 0 && !inked(front, spriteTop, 1, size.height, 0x000000)) --front;
        ASSERT_GE(front, 0);
        int low = spriteTop + size.height, high = -1;
        for (int y = spriteTop; y < spriteTop + size.height; ++y) {
            if (at(front, y) == 0) continue;
            low = std::min(low, y);
            high = std::max(high, y);
        }
        const int top = groundY - f.height;
        EXPECT_GE(low, top - 1);
        EXPECT_LE(high, top + bulletHeight);
    }
}

// The bullet and the cartridge are drawn subtractively with transparency off:
// their black background must take nothing from the white stage.
TEST_F(ShippedPictures, BulletAndCartridgeAreLightOnBlack) {
    for (const char* file : {"image/other/bullet.png", "image/other/remain.png"}) {
        SCOPED_TRACE(file);
        const int handle = load(file);
        ASSERT_NE(handle, -1);
        const Size size = sizeOf(handle);
        clear(0xFFFFFF);
        compose::setBlendMode(BlendMode::Subtract, 255);
        compose::drawImage(100, 100, handle, false);
        for (auto [x, y] :
             {std::pair{0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width - 1, size.height - 1}})
            EXPECT_EQ(at(100 + x, 100 + y), 0xFFFFFFu) << x << "," << y;
        EXPECT_TRUE(inked(100, 100, size.width, size.height, 0xFFFFFF));
    }
}

// Five cartridges sit 70 px apart from x 3 and from x 733 at y 83: each must
// stay clear of its neighbour, of the clock from x 357 and of the stars at y 140.
TEST_F(ShippedPictures, CartridgeFitsItsGaugeSlot) {
    const int handle = load("image/other/remain.png");
    ASSERT_NE(handle, -1);
    const Size size = sizeOf(handle);
    EXPECT_LE(size.width, 66);
    EXPECT_LE(3 + 70 * 4 + size.width, 357);
    EXPECT_LE(83 + size.height, 140);
}

// The flag is drawn normally with transparency off at (385, 422): its
// background is the stage's own white, and it stays between the posts and
// above the centre cell's box.
TEST_F(ShippedPictures, FlagStandsOnTheStageWhiteAboveTheCentreCell) {
    const int handle = load("image/other/flag.png");
    ASSERT_NE(handle, -1);
    const Size size = sizeOf(handle);
    EXPECT_LE(385 + size.width, 428) << "clear of the post at x 428";
    EXPECT_LE(422 + size.height, 467) << "clear of the cell box at y 467";
    clear(0x000000);
    compose::drawImage(385, 422, handle, false);
    for (auto [x, y] : {std::pair{0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width - 1, size.height - 1}})
        EXPECT_EQ(at(385 + x, 422 + y), 0xFFFFFFu) << x << "," << y;
    EXPECT_TRUE(inked(385, 422, size.width, size.height, 0xFFFFFF));
}

}  // namespace
