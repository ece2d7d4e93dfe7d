// Firing, ammunition and reloading, the exposure windows of the moves, the
// cell changes at the end of a move, and the action sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fighter/player.h"
#include "tests/fighter_fixture.h"

using fixture::blue;
using fixture::hold;
using fixture::Hold;
using fixture::Lane;
using fixture::press;
using fixture::red;

namespace {

using namespace fixture::controls;

}  // namespace

// Each case looks at the fire step from both sides: on the step before it there is no bullet and
// the gun still holds 5, and on the step itself the ammo is 4 and one bullet is in the lane. A
// shot that left a step early or late would fail one of the two.
TEST(FighterFire, FireFrameHeightAndAmmoPerAction) {
    struct Case {
        const char* name;
        // A hold from step -1 has the direction key already down when X is pressed at step 0. That
        // is what picks StepShot with F, or DefensiveShot with B, instead of the plain Shot.
        std::vector<Hold> keys;
        int fireStep;
        int height;
    };
    // The last case turns into a DefensiveShot at step 1 yet fires at 17, the same step as the one
    // started directly. The conversion keeps the frame count running; a restart would make it fire
    // later.
    const Case cases[] = {
        {"Shot", {press(red, X, 0)}, 6, 86},
        {"StepShot, from the old cell", {hold(red, F, -1, 1), press(red, X, 0)}, 12, 95},
        {"DefensiveShot", {hold(red, B, -1), press(red, X, 0)}, 17, 70},
        {"DefensiveShot converted from a Shot fires on the Shot's count",
         {press(red, X, 0), press(red, B, 1), hold(red, B, 2)},
         17,
         70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        // Away from red's starting cell 0, so a fire line that named the start instead of the
        // fighter's present cell would fail.
        lane.fighter(red).pos = 2;
        lane.keys(c.keys);
        lane.runThrough(c.fireStep);
        EXPECT_TRUE(lane.bulletsAt(c.fireStep - 1).empty());
        EXPECT_EQ(lane.at(red, c.fireStep - 1).ammo, 5);
        EXPECT_EQ(lane.at(red, c.fireStep).ammo, 4);
        const std::vector<std::string> expected = {"fire red cell 2 height " + std::to_string(c.height) + " ammo 4",
                                                   "sound 20"};
        EXPECT_EQ(lane.eventsAt(c.fireStep), expected) << "the fire line comes before its sound";
        // An ASSERT, since the next line indexes the vector and must not run when it is empty.
        ASSERT_EQ(lane.bulletsAt(c.fireStep).size(), 1u);
        const Bullet b = lane.bulletsAt(c.fireStep)[0];
        EXPECT_EQ(b.cell, 3) << "moved by the bullets update of the same frame";
        EXPECT_EQ(b.side, Side::Red);
        EXPECT_EQ(b.height, c.height);
    }
}

TEST(FighterFire, BlueFiresLeftFromItsCell) {
    Lane lane;
    lane.keys({press(blue, X, 0)});
    lane.runThrough(6);
    EXPECT_EQ(lane.eventsAt(6), (std::vector<std::string>{"fire blue cell 12 height 86 ammo 4", "sound 20"}));
    ASSERT_EQ(lane.bulletsAt(6).size(), 1u);
    // Blue's bullets move towards lower cells: fired from 12, this one is at 11 after the same
    // frame's bullets update, where red's would have gone up by one.
    EXPECT_EQ(lane.bulletsAt(6)[0].cell, 11);
    EXPECT_EQ(lane.bulletsAt(6)[0].side, Side::Blue);
    EXPECT_EQ(lane.at(red, 6).action, Stand) << "red reads none of blue's keys";
}

TEST(FighterFire, EmptyGunAndInvincibleShots) {
    struct Case {
        const char* name;
        int32_t ammo;
        int32_t invincible;
        std::vector<std::string> atFire;
        size_t bullets;
        int32_t ammoAfter;
    };
    // The last case fixes the order of the two rules: an empty gun clicks even when invincibility
    // would make the shot free. With 3 rounds the invincible shot does leave, and the count stays
    // at 3.
    const Case cases[] = {
        {"empty gun clicks", 0, 0, {"empty red", "sound 16"}, 0, 0},
        {"last round", 1, 0, {"fire red cell 0 height 86 ammo 0", "sound 20"}, 1, 0},
        {"invincible shots are free", 3, 1, {"fire red cell 0 height 86 ammo 3", "sound 20"}, 1, 3},
        {"invincible with an empty gun still clicks", 0, 1, {"empty red", "sound 16"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.fighter(red).ammo = c.ammo;
        lane.fighter(red).invincible = c.invincible;
        lane.keys({press(red, X, 0)});
        lane.runThrough(30);
        // The whole event list of the step is compared, so an empty gun may not add a fire line,
        // nor a real shot a click.
        EXPECT_EQ(lane.eventsAt(6), c.atFire);
        EXPECT_EQ(lane.bulletsAt(6).size(), c.bullets);
        EXPECT_EQ(lane.at(red, 6).ammo, c.ammoAfter);
        EXPECT_EQ(lane.actionAt(red, 29), "Shot") << "the shot runs its whole length";
        EXPECT_EQ(lane.actionAt(red, 30), "Stand");
    }
}

// The refill is a single event on the Reload's frame 60, not a gradual one: with 2 rounds at the
// start, the gun still holds 2 at step 59 and jumps to 5 at step 60.
TEST(FighterFire, ReloadRefillsOnFrame60Only) {
    struct Case {
        const char* name;
        int32_t invincible;
        int knockDownAfter;  // step after which red is knocked down, or -1
        int32_t ammoAt59, ammoAt60, ammoAt84;
    };
    const Case cases[] = {
        {"refill on frame 60", 0, -1, 2, 5, 5},
        {"invincible: no refill", 1, -1, 2, 2, 2},
        {"knocked down on frame 59: no refill", 0, 59, 2, 2, 2},
        {"knocked down after the refill keeps the gun full", 0, 60, 2, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.fighter(red).ammo = 2;
        lane.fighter(red).invincible = c.invincible;
        lane.keys({hold(red, B, -1, 3), press(red, S, 0)});
        // The knock down falls between two steps. After step 59 it stops the Reload just before
        // its refill; after step 60 the refill has already happened and is kept. The keys are set
        // before this, and the second runThrough carries on from where the first one stopped.
        if (c.knockDownAfter >= 0) {
            lane.runThrough(c.knockDownAfter);
            lane.fighter(red).knockDown();
        }
        lane.runThrough(84);
        EXPECT_EQ(lane.at(red, 59).ammo, c.ammoAt59);
        EXPECT_EQ(lane.at(red, 60).ammo, c.ammoAt60);
        EXPECT_EQ(lane.at(red, 84).ammo, c.ammoAt84);
    }
}

TEST(FighterFire, ReloadThatTurnsIntoAFakeNeverRefills) {
    Lane lane;
    // The gun must be short of full here: with 5 rounds, B and S would give a Fake from the start,
    // and the change from Reload to Fake would go untested.
    lane.fighter(red).ammo = 2;
    lane.keys({hold(red, B, -1, 1), press(red, S, 0)});
    // Runs past step 60, where a Reload would have refilled the gun.
    lane.runThrough(70);
    EXPECT_EQ(lane.actionAt(red, 1), "Fake");
    EXPECT_EQ(lane.at(red, 70).ammo, 2);
    EXPECT_EQ(lane.sounds(), (std::vector<std::string>{"1:17"}));
}

TEST(FighterMoves, ExposureWindowsOfStepAndRolling) {
    struct Case {
        const char* name;
        std::vector<Hold> keys;
        // The last step on which the fighter can still be hit, inclusive: for the Step, exposed is
        // 1 on steps 0 to 22 and 0 on 23 and 24.
        int lastExposed;
    };
    const Case cases[] = {
        {"Step", {press(red, F, 0)}, 22},
        {"Rolling", {hold(red, F, -1, 1), press(red, S, 0)}, 11},
        {"Step converted to Rolling keeps the roll's window", {press(red, F, 0), press(red, S, 2)}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.keys(c.keys);
        lane.runThrough(c.lastExposed + 2);
        for (int step = 0; step <= c.lastExposed; ++step) EXPECT_EQ(lane.at(red, step).exposed, 1) << step;
        EXPECT_EQ(lane.at(red, c.lastExposed + 1).exposed, 0);
        EXPECT_EQ(lane.at(red, c.lastExposed + 2).exposed, 0);
    }
}

TEST(FighterMoves, CellChangesOnlyAtTheEndFrame) {
    struct Case {
        const char* name;
        int side;
        std::vector<Hold> keys;
        int end;
        int32_t from, to;
    };
    // The last case presses F one step after X and still ends at step 44, like the StepShot
    // started directly, so the end is counted from the first press.
    const Case cases[] = {
        {"red Step", red, {press(red, F, 0)}, 30, 0, 1},
        {"blue Step", blue, {press(blue, F, 0)}, 30, 12, 11},
        {"red StepShot", red, {hold(red, F, -1, 1), press(red, X, 0)}, 44, 0, 1},
        {"red Rolling", red, {hold(red, F, -1, 1), press(red, S, 0)}, 52, 0, 1},
        {"blue Rolling", blue, {hold(blue, F, -1, 1), press(blue, S, 0)}, 52, 12, 11},
        {"Shot into StepShot", red, {press(red, X, 0), press(red, F, 1)}, 44, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.keys(c.keys);
        lane.runThrough(c.end);
        EXPECT_EQ(lane.at(c.side, c.end - 1).pos, c.from);
        EXPECT_EQ(lane.at(c.side, c.end).pos, c.to);
    }
}

TEST(FighterMoves, InterruptedMoveKeepsItsCell) {
    Lane lane;
    lane.keys({press(red, F, 0)});
    // Step 29 is the last one before the Step would change the cell at 30, so this is the latest
    // moment at which an interruption can still keep red in cell 0.
    lane.runThrough(29);
    lane.fighter(red).knockDown();
    lane.runThrough(40);
    EXPECT_EQ(lane.at(red, 40).pos, 0);
    EXPECT_EQ(lane.actionAt(red, 40), "StepDown");
    EXPECT_EQ(lane.at(red, 40).frame, 11) << "the fall keeps counting";
}

TEST(FighterMoves, CellHasNoBound) {
    // The fighters swap their usual ends, so a forward step takes red above 12 and blue below 0.
    // The second presses come at step 30, the end frame of the first Step, and those Steps finish
    // at 60.
    Lane lane;
    lane.fighter(red).pos = 12;
    lane.fighter(blue).pos = 0;
    lane.keys({press(red, F, 0), press(blue, F, 0), press(red, F, 30), press(blue, F, 30)});
    lane.runThrough(60);
    EXPECT_EQ(lane.at(red, 30).pos, 13);
    EXPECT_EQ(lane.at(blue, 30).pos, -1);
    EXPECT_EQ(lane.at(red, 60).pos, 14);
    EXPECT_EQ(lane.at(blue, 60).pos, -2);
}

TEST(FighterSounds, StartSoundsBelongToTheActionAtFrame1) {
    struct Case {
        const char* name;
        std::vector<Hold> keys;
        int32_t ammo;
        int steps;
        std::vector<std::string> sounds;  // "step:slot"
    };
    // A conversion on frame 1 is heard as the new action: Fake into Rolling gives 21 and no 17. A
    // conversion on a later frame comes after the start sound, so the Step's 21 has already
    // played. Rolling's own 19 belongs to frame 4 and still plays when the roll begins on that
    // very frame.
    const Case cases[] = {
        {"Step", {press(red, F, 0)}, 5, 30, {"1:21"}},
        {"StepShot", {hold(red, F, -1, 1), press(red, X, 0)}, 5, 44, {"1:21", "12:20"}},
        {"Rolling, and its roll at frame 4", {hold(red, F, -1, 1), press(red, S, 0)}, 5, 52, {"1:21", "4:19"}},
        {"Fake", {press(red, S, 0)}, 5, 24, {"1:17"}},
        {"Reload", {hold(red, B, -1), press(red, S, 0)}, 3, 84, {"1:18"}},
        {"Shot: only its shot", {press(red, X, 0)}, 5, 30, {"6:20"}},
        {"DefensiveShot: only its shot", {hold(red, B, -1), press(red, X, 0)}, 5, 28, {"17:20"}},
        {"Reload with a full gun sounds as a Fake", {hold(red, B, -1), press(red, S, 0)}, 5, 24, {"1:17"}},
        {"Fake into Rolling on frame 1", {press(red, S, 0), press(red, F, 1)}, 5, 52, {"1:21", "4:19"}},
        {"Fake into Reload on frame 1", {press(red, S, 0), press(red, B, 1)}, 3, 84, {"1:18"}},
        {"Shot into StepShot on frame 1", {press(red, X, 0), press(red, F, 1)}, 5, 44, {"1:21", "12:20"}},
        {"Step into Rolling on frame 4: step, then the roll",
         {press(red, F, 0), press(red, S, 4)},
         5,
         52,
         {"1:21", "4:19"}},
        {"Step into StepShot on frame 2", {press(red, F, 0), press(red, X, 2)}, 5, 30, {"1:21", "12:20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.fighter(red).ammo = c.ammo;
        lane.fighter(blue).invincible = 1;  // red's bullets fly past: no hit lines
        lane.keys(c.keys);
        lane.run(c.steps);
        EXPECT_EQ(lane.sounds(), c.sounds);
    }
}

TEST(FighterSounds, QueuedActionSoundsOnItsOwnFrame1) {
    Lane lane;
    // S at step 25 comes too late to convert the Step, as it does at step 4, so it waits until the
    // end at step 30. The new action's frame 1 is then step 31, where its sound 17 is due.
    lane.keys({press(red, F, 0), press(red, S, 25)});
    lane.runThrough(32);
    // Step's sound, then the queued Feint's one update after the end frame.
    EXPECT_EQ(lane.sounds(), (std::vector<std::string>{"1:21", "31:17"}));
}
