// The fighter record: round-start state, knock-down, names, keys.
#include <gtest/gtest.h>

#include "frame/controls.h"
#include "fighter/player.h"
#include "frame/keys.h"
#include "tests/fighter_fixture.h"

using fixture::blue;
using fixture::hold;
using fixture::Lane;
using fixture::press;
using fixture::red;

TEST(FighterRecord, ResetForRoundGivesTheRoundStartStateAndKeepsTheGun) {
    struct Case {
        int side;
        int32_t pos;
    };
    for (const Case c : {Case{0, 0}, Case{1, 12}}) {
        SCOPED_TRACE(c.side);
        PLAYER p;
        p.side = static_cast<int8_t>(1 - c.side);
        p.pos = 7;
        p.action = StepDown;
        p.frame = 40;
        p.queued = Fake;
        p.exposed = 0;
        p.down = 1;
        p.ammo = 2;
        p.frozen = 0;
        p.invincible = 0;
        p.resetForRound(c.side);
        EXPECT_EQ(p.side, c.side);
        EXPECT_EQ(p.pos, c.pos);
        EXPECT_EQ(p.action, Stand);
        EXPECT_EQ(p.frame, -1);
        EXPECT_EQ(p.queued, -1);
        EXPECT_EQ(p.exposed, 1);
        EXPECT_EQ(p.down, 0);
        EXPECT_EQ(p.frozen, 1);
        EXPECT_EQ(p.invincible, 1);
        EXPECT_EQ(p.ammo, 2) << "the gun carries over into the next round";
    }
}

TEST(FighterRecord, KnockDownPicksTheFallThatFitsTheAction) {
    struct Case {
        Action from;
        Action down;
    };
    const Case cases[] = {
        {Stand, StandDown},         {Shot, StandDown},         {Hide, CrouchDown},
        {Rise, CrouchDown},         {Duck, CrouchDown},        {Fake, CrouchDown},
        {DefensiveShot, CrouchDown}, {Reload, CrouchDown},     {Step, StepDown},
        {StepShot, StepDown},       {Rolling, StepDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(actionName(c.from));
        PLAYER p;
        p.resetForRound(1);
        p.pos = 9;
        p.action = c.from;
        p.frame = 13;
        p.queued = Step;
        p.exposed = 1;
        p.ammo = 3;
        p.frozen = 0;
        p.invincible = 0;
        p.knockDown();
        EXPECT_EQ(p.action, c.down);
        EXPECT_EQ(p.frame, 0);
        EXPECT_EQ(p.queued, -1);
        EXPECT_EQ(p.exposed, 0);
        EXPECT_EQ(p.down, 1);
        EXPECT_EQ(p.pos, 9);
        EXPECT_EQ(p.ammo, 3);
        EXPECT_EQ(p.frozen, 0);
        EXPECT_EQ(p.invincible, 0);
    }
}

TEST(FighterRecord, KnockDownOnAFighterAlreadyDownOnlySetsDown) {
    for (const Action fall : {StandDown, CrouchDown, StepDown}) {
        SCOPED_TRACE(actionName(fall));
        PLAYER p;
        p.resetForRound(0);
        p.action = fall;
        p.frame = 17;
        p.queued = -1;
        p.exposed = 0;
        p.down = 0;  // as if the round had been reset around it
        p.knockDown();
        EXPECT_EQ(p.action, fall);
        EXPECT_EQ(p.frame, 17);
        EXPECT_EQ(p.down, 1);
    }
}

TEST(FighterRecord, ActionNamesAsTracesSpellThem) {
    const char* const expected[actionCount] = {
        "Stand", "Hide", "Rise", "Duck", "Step", "None", "Shot", "Fake",
        "StepShot", "Rolling", "DefensiveShot", "Reload", "StandDown", "CrouchDown", "StepDown"};
    for (int a = 0; a < actionCount; ++a) EXPECT_STREQ(actionName(a), expected[a]) << a;
}

TEST(FighterControls, KeyMapPerSide) {
    struct Case {
        int side;
        Control control;
        int scanCode;
    };
    const Case cases[] = {
        {red, Control::Forward, 0x20}, {red, Control::Back, 0x1E},  {red, Control::Shoot, 0x11},
        {red, Control::Special, 0x1F}, {blue, Control::Forward, 0xCB}, {blue, Control::Back, 0xCD},
        {blue, Control::Shoot, 0xC8},  {blue, Control::Special, 0xD0},
    };
    for (const Case& c : cases) EXPECT_EQ(controlKey(c.side, c.control), c.scanCode);
}

TEST(FighterControls, HeldNotHeldAndJustPressedOnTheKeyCode) {
    struct Case {
        uint8_t now, prev;
        bool held, notHeld, justPressed;
    };
    const Case cases[] = {
        {0, 0, false, true, false},  // up
        {1, 0, true, false, true},   // just pressed
        {0, 1, false, true, false},  // just released
        {1, 1, true, false, false},  // held on
    };
    for (const Case& c : cases) {
        KeyState keys;
        keys.keyNow[scan::W] = c.now;
        keys.keyPrev[scan::W] = c.prev;
        EXPECT_EQ(controlHeld(keys, red, Control::Shoot), c.held);
        EXPECT_EQ(controlNotHeld(keys, red, Control::Shoot), c.notHeld);
        EXPECT_EQ(controlJustPressed(keys, red, Control::Shoot), c.justPressed);
        EXPECT_FALSE(controlHeld(keys, blue, Control::Shoot)) << "blue reads only its own keys";
    }
}

TEST(FighterControls, FrozenFighterCountsFramesButIgnoresKeys) {
    Lane lane;
    lane.fighter(red).resetForRound(red);  // frozen again, frame -1
    lane.keys({press(red, Control::Shoot, 0), press(red, Control::Special, 3), press(red, Control::Forward, 5)});
    lane.run(8);
    for (int step = 0; step < 8; ++step) {
        EXPECT_EQ(lane.at(red, step).action, Stand);
        EXPECT_EQ(lane.at(red, step).frame, step) << "the first update of a round makes frame 0";
    }
    EXPECT_TRUE(lane.sounds().empty());
    EXPECT_TRUE(lane.bulletsAt(7).empty());
}

TEST(FighterControls, KeyHeldThroughTheIntroMustBePressedAgain) {
    Lane lane;
    lane.fighter(red).frozen = 1;
    lane.keys({hold(red, Control::Shoot, -1, 10), press(red, Control::Shoot, 12)});
    lane.run(5);
    lane.fighter(red).frozen = 0;
    lane.runThrough(11);
    EXPECT_EQ(lane.at(red, 11).action, Stand);
    lane.runThrough(12);
    EXPECT_EQ(lane.at(red, 12).action, Shot);
    EXPECT_EQ(lane.at(red, 12).frame, 0);
}
