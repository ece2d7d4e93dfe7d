#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/slots.h"
#include "fighter/action_tables.h"
#include "fighter/player.h"
#include "fighter/poses.h"
#include "media/assets.h"
#include "screen/sprites.h"
#include "tests/battle_fixture.h"

using battletest::clearScreen;
using battletest::pixel;
using battletest::white;

namespace {

// "StepShot3" -> its spriteHandles slot, by the catalogue's own series.
int slotOf(const std::string& sprite) {
    const size_t digits = sprite.find_first_of("0123456789");
    const std::string name = sprite.substr(0, digits);
    for (const catalogue::SpriteSeries& series : catalogue::spriteSeries) {
        if (name == series.name) return series.firstSlot + std::stoi(sprite.substr(digits));
    }
    ADD_FAILURE() << "no sprite " << sprite;
    return -1;
}

// The series a slot belongs to, or "" for none.
std::string seriesOf(int slot) {
    for (const catalogue::SpriteSeries& series : catalogue::spriteSeries) {
        if (slot >= series.firstSlot && slot < series.firstSlot + series.frames) return series.name;
    }
    return "";
}

// The pictures an action may show: its own series, a change of stance the
// crouching ones, and a Shot the standing picture while it winds up.
std::vector<std::string> seriesShownBy(int32_t action) {
    switch (action) {
    case Rise:
    case Duck: return {"Crouch"};
    case Shot: return {"Shot", "Stand"};
    default: return {actionName(action)};
    }
}

// How long to look at an action: its whole length, or a few idle cycles.
int32_t lookAt(int32_t action) {
    const int32_t end = actions::actionInfo[action].endFrame;
    return end == actions::none ? 3 * idleCycle : end + 5;
}

const std::vector<int32_t> drawnActions = {Stand,    Hide,    Rise,          Duck,   Step,      Shot,       Feint,
                                           StepShot, Rolling, DefensiveShot, Reload, StandDown, CrouchDown, StepDown};

TEST(SpriteTable, EveryActionShowsItsOwnPicturesOnEveryFrame) {
    for (int32_t action : drawnActions) {
        SCOPED_TRACE(actionName(action));
        const std::vector<std::string> allowed = seriesShownBy(action);
        for (int32_t frame = -1; frame <= lookAt(action); ++frame) {
            const int slot = spriteSlot(action, frame);
            ASSERT_GE(slot, 0) << "frame " << frame;
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), seriesOf(slot)), allowed.end())
                << "frame " << frame << " shows " << seriesOf(slot);
        }
        // Just reset: drawn like frame 0; long after the end: the last picture.
        EXPECT_EQ(spriteSlot(action, -1), spriteSlot(action, 0));
        if (actions::actionInfo[action].endFrame != actions::none) {
            EXPECT_EQ(spriteSlot(action, 3000), spriteSlot(action, lookAt(action)));
        }
    }
}

TEST(SpriteTable, EveryPictureIsShownAndNoneFlickers) {
    std::vector<bool> shown(charaSlotCount, false);
    for (int32_t action : drawnActions) {
        int32_t since = 0;
        for (int32_t frame = 0; frame <= lookAt(action); ++frame) {
            shown[static_cast<size_t>(spriteSlot(action, frame))] = true;
            if (frame > 0 && spriteSlot(action, frame) != spriteSlot(action, frame - 1)) {
                EXPECT_GE(frame - since, 3) << actionName(action) << " changes picture again at frame " << frame;
                since = frame;
            }
        }
    }
    for (const catalogue::SpriteSeries& series : catalogue::spriteSeries) {
        for (int n = 0; n < series.frames; ++n) {
            EXPECT_TRUE(shown[static_cast<size_t>(series.firstSlot + n)]) << series.name << n << " is never shown";
        }
    }
}

// The picture changes on the very frame the bullet leaves, and a Shot
// winding up is the standing picture the computer takes it for.
TEST(SpriteTable, ShotsChangePictureAsTheyFireAndWindUpStanding) {
    for (int32_t action : {Shot, StepShot, DefensiveShot}) {
        const int32_t fire = actions::actionInfo[action].fireFrame;
        EXPECT_NE(spriteSlot(action, fire), spriteSlot(action, fire - 1)) << actionName(action);
    }
    for (int32_t frame = 0; frame < actions::actionInfo[Shot].fireFrame; ++frame) {
        EXPECT_EQ(spriteSlot(Shot, frame), spriteSlot(Stand, idleSettledFrom + frame)) << "frame " << frame;
    }
}

TEST(SpriteTable, IdlePosesAlternateEvery15Frames) {
    struct Case {
        int32_t frame;
        const char* stand;
        const char* hide;
    };
    const Case cases[] = {{-1, "Stand1", "Hide1"},  {0, "Stand1", "Hide1"},  {14, "Stand1", "Hide1"},
                          {15, "Stand0", "Hide0"},  {29, "Stand0", "Hide0"}, {30, "Stand1", "Hide1"},
                          {44, "Stand1", "Hide1"},  {45, "Stand0", "Hide0"}, {2999, "Stand0", "Hide0"},
                          {3000, "Stand1", "Hide1"}};
    for (const Case& c : cases) {
        EXPECT_EQ(spriteSlot(Stand, c.frame), slotOf(c.stand)) << "frame " << c.frame;
        EXPECT_EQ(spriteSlot(Hide, c.frame), slotOf(c.hide)) << "frame " << c.frame;
    }
}

TEST(SpriteTable, UnusedAndUnknownActionsShowNothing) {
    for (int32_t action : {5, -1, 15, 100}) {
        for (int32_t frame : {-1, 0, 40}) EXPECT_EQ(spriteSlot(action, frame), -1) << action << " " << frame;
    }
}

TEST(SpriteTable, BlueWidePicturesShiftLeftOnTheirCell) {
    struct Case {
        int8_t side;
        int32_t pos;
        Action action;
        int32_t x;
    };
    const Case cases[] = {{0, 0, Stand, -35},   {1, 12, Stand, 685},    {1, 12, Step, 535}, {1, 9, StepShot, 355},
                          {1, 7, Rolling, 235}, {1, 10, StepDown, 415}, {0, 2, Step, 85},   {0, 5, Rolling, 265},
                          {1, 8, Shot, 445},    {1, 6, StandDown, 325}, {1, 6, Reload, 325}};
    for (const Case& c : cases) {
        EXPECT_EQ(spriteX(sideAt(c.side), c.pos, c.action), c.x) << int{c.side} << " " << actionName(c.action);
    }
}

// Every sprite slot holds a picture 10 + slot pixels wide, so a drawn picture
// tells its slot by its width. Row 0 is opaque white, row 1 is white only in
// its first column (the rest transparent), row 2 is opaque black.
class SpriteDrawTest : public battletest::DrawingTest {
protected:
    static constexpr int spriteSlots = 67;
    static constexpr int baseWidth = 10;

    void SetUp() override {
        spriteHandles.assign(charaSlotCount, -1);
        for (int s = 0; s < spriteSlots; ++s) {
            if (s == 46) continue;  // no picture there
            spriteHandles[static_cast<size_t>(s)] = battletest::makeImage(baseWidth + s, 3, [](int x, int y) {
                if (y == 0) return 0xffffffffu;
                if (y == 1) return x == 0 ? 0xffffffffu : 0x00ffffffu;
                return 0xff000000u;
            });
        }
        clearScreen(white);
    }
    void TearDown() override {
        for (int32_t handle : spriteHandles) platform::releaseImage(handle);
        spriteHandles.clear();
    }

    static Fighter fighter(int8_t side, int32_t pos, int32_t action, int32_t frame) {
        Fighter p;
        p.side = sideAt(side);
        p.pos = pos;
        p.action = action;
        p.frame = frame;
        return p;
    }
};

TEST_F(SpriteDrawTest, DrawsTheChosenPictureInTheSideColour) {
    struct Case {
        int8_t side;
        int32_t pos;
        Action action;
        int32_t frame;
        const char* sprite;
        int x;
    };
    const Case cases[] = {
        {0, 3, Stand, 0, "Stand1", 145},      {0, 1, Stand, -1, "Stand1", 25},
        {0, 2, Step, 7, "Step1", 85},         {1, 12, Stand, 15, "Stand0", 685},
        {1, 12, Step, 0, "Step0", 535},       {1, 9, StepShot, 40, "StepShot6", 355},
        {1, 7, Rolling, 45, "Rolling7", 235}, {1, 10, StepDown, 42, "StepDown7", 415},
        {1, 8, Shot, 6, "Shot0", 445},        {0, 4, Reload, 40, "Reload5", 205},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(actionName(c.action)) + " side " + std::to_string(c.side));
        clearScreen(white);
        drawFighter(fighter(c.side, c.pos, c.action, c.frame));
        const uint32_t ink = c.side == 0 ? 0xff0000 : 0x0000ff;
        const int width = baseWidth + slotOf(c.sprite);
        // Row 0: exactly the picture's rectangle, in the side's colour.
        EXPECT_EQ(pixel(c.x - 1, 315), white);
        for (int x = c.x; x < c.x + width; ++x) ASSERT_EQ(pixel(x, 315), ink) << "x " << x;
        EXPECT_EQ(pixel(c.x + width, 315), white);
        // Row 1: one inked pixel, at the left for red, mirrored to the right for blue.
        const int inkX = c.side == 0 ? c.x : c.x + width - 1;
        for (int x = c.x; x < c.x + width; ++x) ASSERT_EQ(pixel(x, 316), x == inkX ? ink : white) << "x " << x;
        // Row 2, black, leaves the stage as it was.
        EXPECT_EQ(pixel(c.x + 1, 317), white);
        EXPECT_EQ(pixel(c.x + 1, 314), white);
        EXPECT_TRUE(battletest::drawStateRestored());
    }
}

TEST_F(SpriteDrawTest, OverlappingFightersBothSubtract) {
    drawFighter(fighter(0, 6, Stand, 0));
    drawFighter(fighter(1, 6, Stand, 0));
    EXPECT_EQ(pixel(325, 315), 0x000000u);
}

TEST_F(SpriteDrawTest, NothingDrawnStillRestoresTheDrawState) {
    for (int32_t action : {5, -1, 15}) {
        clearScreen(white);
        const std::vector<uint32_t> before = battletest::screenCopy();
        drawFighter(fighter(1, 6, action, 3));
        EXPECT_EQ(battletest::screenCopy(), before) << "action " << action;
        EXPECT_TRUE(battletest::drawStateRestored()) << "action " << action;
    }
}

}  // namespace
