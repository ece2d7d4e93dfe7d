#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fighter/player.h"
#include "screen/sprites.h"
#include "shell/assets.h"
#include "tests/battle_fixture.h"

using battletest::clearScreen;
using battletest::pixel;
using battletest::white;

namespace {

// "StepShot3" -> its charaGraphs slot.
int slotOf(const std::string& sprite) {
    struct Series {
        const char* name;
        int first;
    };
    static const Series series[] = {{"Stand", 0},         {"Hide", 2},        {"Crouch", 4},   {"Shot", 6},
                                    {"Fake", 10},         {"DefensiveShot", 14}, {"Reload", 19}, {"Step", 25},
                                    {"Rolling", 31},      {"StepShot", 39},   {"StandDown", 47}, {"CrouchDown", 54},
                                    {"StepDown", 59}};
    const size_t digits = sprite.find_first_of("0123456789");
    const std::string name = sprite.substr(0, digits);
    for (const Series& s : series) {
        if (name == s.name) return s.first + std::stoi(sprite.substr(digits));
    }
    ADD_FAILURE() << "no sprite " << sprite;
    return -1;
}

constexpr int32_t later = INT_MAX;

// The pictures by frame range, inclusive, as the animation sheets list them.
struct Range {
    int32_t from, to;
    const char* sprite;
};

struct Sheet {
    Action action;
    std::vector<Range> ranges;
};

const std::vector<Sheet> sheets = {
    {Rise, {{0, 2, "Crouch0"}, {3, later, "Crouch1"}}},
    {Duck, {{0, 2, "Crouch1"}, {3, later, "Crouch0"}}},
    {Step,
     {{0, 4, "Step0"}, {5, 9, "Step1"}, {10, 14, "Step2"}, {15, 19, "Step3"}, {20, 24, "Step4"}, {25, later, "Step5"}}},
    {Shot, {{0, 5, "Stand0"}, {6, 11, "Shot0"}, {12, 17, "Shot1"}, {18, 23, "Shot2"}, {24, later, "Shot3"}}},
    {Fake, {{0, 3, "Fake0"}, {4, 8, "Fake1"}, {9, 13, "Fake2"}, {14, 18, "Fake3"}, {19, later, "Fake2"}}},
    {StepShot,
     {{0, 5, "StepShot0"},
      {6, 11, "StepShot1"},
      {12, 17, "StepShot2"},
      {18, 23, "StepShot3"},
      {24, 30, "StepShot4"},
      {31, 36, "StepShot5"},
      {37, later, "StepShot6"}}},
    {Rolling,
     {{0, 5, "Rolling0"},
      {6, 12, "Rolling1"},
      {13, 18, "Rolling2"},
      {19, 25, "Rolling3"},
      {26, 31, "Rolling4"},
      {32, 38, "Rolling5"},
      {39, 44, "Rolling6"},
      {45, later, "Rolling7"}}},
    {DefensiveShot,
     {{0, 4, "DefensiveShot0"},
      {5, 10, "DefensiveShot1"},
      {11, 16, "DefensiveShot2"},
      {17, 21, "DefensiveShot3"},
      {22, later, "DefensiveShot4"}}},
    {Reload,
     {{0, 7, "Reload0"},
      {8, 15, "Reload1"},
      {16, 24, "Reload2"},
      {25, 32, "Reload3"},
      {33, 49, "Reload5"},
      {50, 66, "Reload3"},
      {67, 74, "Reload4"},
      {75, later, "Reload0"}}},
    {StandDown,
     {{0, 5, "StandDown0"},
      {6, 11, "StandDown1"},
      {12, 17, "StandDown2"},
      {18, 23, "StandDown3"},
      {24, 29, "StandDown4"},
      {30, 35, "StandDown5"},
      {36, later, "StandDown6"}}},
    {CrouchDown,
     {{0, 5, "CrouchDown0"},
      {6, 11, "CrouchDown1"},
      {12, 17, "CrouchDown2"},
      {18, 23, "CrouchDown3"},
      {24, later, "CrouchDown4"}}},
    {StepDown,
     {{0, 5, "StepDown0"},
      {6, 11, "StepDown1"},
      {12, 17, "StepDown2"},
      {18, 23, "StepDown3"},
      {24, 29, "StepDown4"},
      {30, 35, "StepDown5"},
      {36, 41, "StepDown6"},
      {42, later, "StepDown7"}}},
};

TEST(SpriteTable, EveryFrameOfEveryTimedActionShowsItsPicture) {
    for (const Sheet& sheet : sheets) {
        for (const Range& r : sheet.ranges) {
            const int32_t last = r.to == later ? r.from + 3000 : r.to;
            for (int32_t frame = r.from; frame <= last; ++frame) {
                ASSERT_EQ(spriteSlot(sheet.action, frame), slotOf(r.sprite))
                    << actionName(sheet.action) << " frame " << frame;
            }
        }
        // Just reset: drawn like frame 0.
        EXPECT_EQ(spriteSlot(sheet.action, -1), spriteSlot(sheet.action, 0)) << actionName(sheet.action);
    }
}

TEST(SpriteTable, IdlePosesAlternateEvery15Frames) {
    struct Case {
        int32_t frame;
        const char* stand;
        const char* hide;
    };
    const Case cases[] = {{-1, "Stand1", "Hide1"}, {0, "Stand1", "Hide1"},  {14, "Stand1", "Hide1"},
                          {15, "Stand0", "Hide0"}, {29, "Stand0", "Hide0"}, {30, "Stand1", "Hide1"},
                          {44, "Stand1", "Hide1"}, {45, "Stand0", "Hide0"}, {2999, "Stand0", "Hide0"},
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
    const Case cases[] = {{0, 0, Stand, -35},    {1, 12, Stand, 685},   {1, 12, Step, 535},
                          {1, 9, StepShot, 355}, {1, 7, Rolling, 235},  {1, 10, StepDown, 415},
                          {0, 2, Step, 85},      {0, 5, Rolling, 265},  {1, 8, Shot, 445},
                          {1, 6, StandDown, 325}, {1, 6, Reload, 325}};
    for (const Case& c : cases) {
        EXPECT_EQ(spriteX(c.side, c.pos, c.action), c.x) << int{c.side} << " " << actionName(c.action);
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
        charaGraphs.assign(charaSlotCount, -1);
        for (int s = 0; s < spriteSlots; ++s) {
            if (s == 46) continue;  // no picture there
            charaGraphs[static_cast<size_t>(s)] = battletest::makeImage(baseWidth + s, 3, [](int x, int y) {
                if (y == 0) return 0xffffffffu;
                if (y == 1) return x == 0 ? 0xffffffffu : 0x00ffffffu;
                return 0xff000000u;
            });
        }
        clearScreen(white);
    }
    void TearDown() override {
        for (int32_t handle : charaGraphs) platform::releaseImage(handle);
        charaGraphs.clear();
    }

    static PLAYER fighter(int8_t side, int32_t pos, int32_t action, int32_t frame) {
        PLAYER p;
        p.side = side;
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
        {0, 3, Stand, 0, "Stand1", 145},       {0, 1, Stand, -1, "Stand1", 25},
        {0, 2, Step, 7, "Step1", 85},          {1, 12, Stand, 15, "Stand0", 685},
        {1, 12, Step, 0, "Step0", 535},        {1, 9, StepShot, 40, "StepShot6", 355},
        {1, 7, Rolling, 45, "Rolling7", 235},  {1, 10, StepDown, 42, "StepDown7", 415},
        {1, 8, Shot, 6, "Shot0", 445},         {0, 4, Reload, 40, "Reload5", 205},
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
