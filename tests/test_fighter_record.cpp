// The fighter record: round-start state, knock-down, names, and the keys
// that drive each side.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fighter/player.h"
#include "frame/controls.h"
#include "frame/keys.h"
#include "tests/fighter_fixture.h"

using fixture::blue;
using fixture::hold;
using fixture::Lane;
using fixture::press;
using fixture::red;

// Each field except ammo is first given a value that the reset must change, so a field
// resetForRound left alone would show up here; ammo goes in as 2 and must come out as 2.
TEST(FighterRecord, ResetForRoundGivesTheRoundStartStateAndKeepsTheGun) {
    struct Case {
        Side side;
        int32_t pos;
    };
    for (const Case c : {Case{Side::Red, 0}, Case{Side::Blue, 12}}) {
        SCOPED_TRACE(sideName(c.side));
        Fighter p;
        p.side = otherSide(c.side);
        p.pos = 7;
        p.action = StepDown;
        p.frame = 40;
        p.queued = Feint;
        p.exposed = 0;
        p.down = 1;
        p.ammo = 2;
        p.frozen = 0;
        p.invincible = 0;
        p.resetForRound(c.side);
        EXPECT_EQ(p.side, c.side);
        EXPECT_EQ(p.pos, c.pos);
        EXPECT_EQ(p.action, Stand);
        // The count starts one short of zero because the first update of the round adds one, which
        // makes that update frame 0.
        EXPECT_EQ(p.frame, -1);
        EXPECT_EQ(p.queued, -1);
        EXPECT_EQ(p.exposed, 1);
        EXPECT_EQ(p.down, 0);
        EXPECT_EQ(p.frozen, 1);
        EXPECT_EQ(p.invincible, 1);
        EXPECT_EQ(p.ammo, 2) << "the gun carries over into the next round";
    }
}

// The fall follows the posture: upright actions end in StandDown, low ones in CrouchDown and
// stepping ones in StepDown. Here pos, frozen and invincible hold values unlike those of a round
// reset (9 instead of 12, 0 instead of 1), so the test also shows that a knock-down leaves them
// alone.
TEST(FighterRecord, KnockDownPicksTheFallThatFitsTheAction) {
    struct Case {
        Action from;
        Action down;
    };
    const Case cases[] = {
        {Stand, StandDown}, {Shot, StandDown},    {Hide, CrouchDown},          {Rise, CrouchDown},
        {Duck, CrouchDown}, {Feint, CrouchDown},  {DefensiveShot, CrouchDown}, {Reload, CrouchDown},
        {Step, StepDown},   {StepShot, StepDown}, {Rolling, StepDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(actionName(c.from));
        Fighter p;
        p.resetForRound(Side::Blue);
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
        // Unlike a round reset, which leaves -1, the fall is on its frame 0 as soon as knockDown
        // returns, and the queued Step is dropped.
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

// Another knock-down must not restart a fall: frame 17 stays 17, where a fighter still up would go
// to frame 0.
TEST(FighterRecord, KnockDownOnAFighterAlreadyDownOnlySetsDown) {
    for (const Action fall : {StandDown, CrouchDown, StepDown}) {
        SCOPED_TRACE(actionName(fall));
        Fighter p;
        p.resetForRound(Side::Red);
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

TEST(FighterRecord, ActionNamesAreDistinctAndUnknownOnesReadNone) {
    std::set<std::string> names;
    for (int a = 0; a < actionCount; ++a) {
        const std::string name = actionName(a);
        EXPECT_FALSE(name.empty()) << a;
        EXPECT_EQ(name.find(' '), std::string::npos) << "one word in a trace line: " << name;
        if (a != UnusedAction) {
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
        }
    }
    EXPECT_STREQ(actionName(Stand), "Stand");
    // The cast is needed because a braced list in a range-for must have elements of one type. -1
    // and actionCount are the nearest values outside the range at either end.
    for (int a : {static_cast<int>(UnusedAction), -1, actionCount}) EXPECT_STREQ(actionName(a), "None") << a;
}

// The keys as the players know them: each press moves only its own side's
// fighter, and forward walks it toward the other end of the lane.
TEST(FighterControls, EachSidesKeysDriveItsOwnFighter) {
    struct Case {
        int side;
        int key;
        Action starts;
    };
    const Case cases[] = {
        {red, scan::D, Step},     {red, scan::A, Duck},      {red, scan::W, Shot},   {red, scan::S, Feint},
        {blue, scan::Left, Step}, {blue, scan::Right, Duck}, {blue, scan::Up, Shot}, {blue, scan::Down, Feint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sideName(sideAt(c.side))) + " key " + std::to_string(c.key));
        Fighters fighters;
        for (int s : {red, blue}) {
            fighters[s].resetForRound(sideAt(s));
            // resetForRound leaves both at 1, and a frozen fighter ignores its keys, so without
            // this line no case would start its action.
            fighters[s].frozen = fighters[s].invincible = 0;
        }
        const int32_t startCell = fighters[c.side].pos;
        BulletQueue bullets;
        Effects effects;
        KeyState keys;
        // Forty frames cover a whole Step: begun on frame 1, it ends and changes cell 30 updates
        // later, on frame 31.
        for (int frame = 0; frame < 40; ++frame) {
            KeySnapshot now{};
            // The key is down on frame 1 alone. Frame 0 pushes a snapshot with every key up, so
            // the press is seen as a change from up to down.
            now[c.key] = frame == 1 ? 1 : 0;
            keys.push(now);
            for (Fighter& p : fighters) p.update({keys, bullets, effects});
            if (frame == 1) {
                EXPECT_EQ(fighters[c.side].action, c.starts);
            }
            EXPECT_EQ(fighters[1 - c.side].action, Stand) << "the other side's fighter moved, frame " << frame;
        }
        const int32_t toward = c.side == red ? 1 : -1;
        // A Step takes red from cell 0 to 1 and blue from 12 to 11; the duck, shot and feint leave
        // the cell as it was.
        EXPECT_EQ(fighters[c.side].pos, startCell + (c.starts == Step ? toward : 0));
    }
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
        // Both arrays are filled in directly, not through push, so that each pairing can be set up
        // by itself. Not held looks at the current value alone, so it is also true on the release
        // frame.
        keys.keyNow[scan::W] = c.now;
        keys.keyPrev[scan::W] = c.prev;
        EXPECT_EQ(controlHeld(keys, Side::Red, Control::Shoot), c.held);
        EXPECT_EQ(controlNotHeld(keys, Side::Red, Control::Shoot), c.notHeld);
        EXPECT_EQ(controlJustPressed(keys, Side::Red, Control::Shoot), c.justPressed);
        EXPECT_FALSE(controlHeld(keys, Side::Blue, Control::Shoot)) << "blue reads only its own keys";
    }
}

TEST(FighterControls, FrozenFighterCountsFramesButIgnoresKeys) {
    Lane lane;
    lane.fighter(red).resetForRound(Side::Red);  // frozen again, frame -1
    // A Shot begun on step 0 would fire on step 6, so steps 0 to 7 are enough for a sound or a
    // bullet to appear if the keys got through.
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
    // The fighter is free from step 5 on while the key is still down: steps 5 to 9 see it held but
    // not newly pressed, so no Shot starts until the new press on step 12.
    lane.fighter(red).frozen = 0;
    lane.runThrough(11);
    EXPECT_EQ(lane.at(red, 11).action, Stand);
    lane.runThrough(12);
    EXPECT_EQ(lane.at(red, 12).action, Shot);
    EXPECT_EQ(lane.at(red, 12).frame, 0);
}
