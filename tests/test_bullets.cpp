// The bullet lane: movement, the hit rule and the lane's ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fighter/bullets.h"
#include "fighter/player.h"
#include "game/effect_text.h"
#include "tests/fighter_fixture.h"

using fixture::blue;
using fixture::Lane;
using fixture::press;
using fixture::red;

namespace {

// A fighter's part in a test, in the order the case tables fill it in: {4} stands on cell 4 and
// can be hit, {4, 0} is in cover there, and {4, 1, 1} is exposed but invincible.
struct Placement {
    int32_t pos;
    int32_t exposed = 1;
    int32_t invincible = 0;
};

void place(Lane& lane, int side, const Placement& f) {
    Fighter& p = lane.fighter(side);
    p.pos = f.pos;
    p.exposed = f.exposed;
    p.invincible = f.invincible;
}

// One bullets update; returns its effects as trace lines.
std::vector<std::string> updateOnce(Lane& lane) {
    // A new list for each call, so the returned lines belong to this one pass and a test that
    // updates twice can compare each pass by itself.
    Effects effects;
    updateBullets(lane.bullets(), lane.fighters(), effects);
    std::vector<std::string> lines;
    for (const Effect& e : effects.list()) lines.push_back(effectText(e));
    return lines;
}

std::vector<int32_t> cells(Lane& lane) {
    std::vector<int32_t> found;
    for (const Bullet& b : lane.bullets()) found.push_back(b.cell);
    return found;
}

}  // namespace

// The bullet moves one cell first, up the lane for red and down it for blue, and then meets the
// other side's fighter on its new cell or on the cell just passed. A red bullet from 3 arrives on
// 4, so it hits blue on 4 or 3 but not on 2 or 5. The effect names the bullet's cell, so blue on 3
// is still reported as hit on cell 4.
TEST(BulletLane, OneBulletOneFrame) {
    struct Case {
        const char* name;
        Bullet bullet;
        Placement red, blue;
        std::vector<std::string> hits;
        std::vector<int32_t> left;  // cells of the bullets still in flight
    };
    // The lane runs from cell 0 to cell 12. A bullet arriving on 12 can still hit there, while one
    // starting from 12 is gone before the one-cell-past rule could find blue behind it.
    const Case cases[] = {
        {"red's bullet reaches blue's cell", {3, Side::Red, 86}, {0}, {4}, {"hit blue cell 4"}, {}},
        {"one cell past blue still hits", {3, Side::Red, 86}, {0}, {3}, {"hit blue cell 4"}, {}},
        {"two cells past blue does not", {3, Side::Red, 86}, {0}, {2}, {}, {4}},
        {"a cell short of blue flies on", {3, Side::Red, 86}, {0}, {5}, {}, {4}},
        {"blue's bullet reaches red's cell", {5, Side::Blue, 86}, {4}, {12}, {"hit red cell 4"}, {}},
        {"one cell past red still hits", {5, Side::Blue, 86}, {5}, {12}, {"hit red cell 4"}, {}},
        {"two cells past red does not", {5, Side::Blue, 86}, {6}, {12}, {}, {4}},
        {"blue in cover lets it pass", {3, Side::Red, 86}, {0}, {4, 0}, {}, {4}},
        {"invincible blue lets it pass", {3, Side::Red, 86}, {0}, {4, 1, 1}, {}, {4}},
        {"red in cover lets it pass", {5, Side::Blue, 86}, {4, 0}, {12}, {}, {4}},
        {"never the shooter: red on the bullet's cell", {3, Side::Red, 86}, {4}, {12}, {}, {4}},
        {"never the shooter: red one cell behind", {3, Side::Red, 86}, {3}, {12}, {}, {4}},
        {"never the shooter: blue on the bullet's cell", {5, Side::Blue, 86}, {0}, {4}, {}, {4}},
        {"never the shooter: blue one cell behind", {5, Side::Blue, 86}, {0}, {5}, {}, {4}},
        {"blue on the last cell is hit on it", {11, Side::Red, 86}, {0}, {12}, {"hit blue cell 12"}, {}},
        {"leaving past the last cell: no hit one cell beyond", {12, Side::Red, 86}, {0}, {12}, {}, {}},
        {"red on the first cell is hit on it", {1, Side::Blue, 86}, {0}, {12}, {"hit red cell 0"}, {}},
        {"leaving past the first cell: no hit one cell beyond", {0, Side::Blue, 86}, {0}, {12}, {}, {}},
        {"the height plays no part", {3, Side::Red, 70}, {0}, {4}, {"hit blue cell 4"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        place(lane, red, c.red);
        place(lane, blue, c.blue);
        lane.bullets().push_back(c.bullet);
        EXPECT_EQ(updateOnce(lane), c.hits);
        EXPECT_EQ(cells(lane), c.left);
        // The expected down flags are read from the effect's text, so a row names its victim once,
        // and a row without a hit expects both fighters to stay up.
        EXPECT_EQ(lane.fighter(red).down, c.hits.size() == 1 && c.hits[0].find("red") != std::string::npos ? 1 : 0);
        EXPECT_EQ(lane.fighter(blue).down, c.hits.size() == 1 && c.hits[0].find("blue") != std::string::npos ? 1 : 0);
    }
}

// The bullets from 4 and 3 reach blue on 6 in the second and third update. The first is used up by
// its hit, and the fall clears blue's exposed flag, so the one behind arrives on 6 and stays in
// flight.
TEST(BulletLane, HitKnocksDownAndLaterBulletsPassTheFallenFighter) {
    Lane lane;
    place(lane, blue, {6});
    lane.bullets().push_back({4, Side::Red, 86});
    lane.bullets().push_back({3, Side::Red, 86});
    EXPECT_EQ(updateOnce(lane), (std::vector<std::string>{}));
    EXPECT_EQ(updateOnce(lane), (std::vector<std::string>{"hit blue cell 6"}));
    EXPECT_EQ(lane.fighter(blue).action, StandDown);
    EXPECT_EQ(lane.fighter(blue).exposed, 0);
    EXPECT_EQ(cells(lane), (std::vector<int32_t>{5})) << "the next bullet was moved in the same pass";
    EXPECT_EQ(updateOnce(lane), (std::vector<std::string>{}));
    EXPECT_EQ(cells(lane), (std::vector<int32_t>{6}));
}

// Blue waits on 8 while the bullet starts from 7. After one covered update it is on 8, and the
// next takes it to 9, one cell past blue, which still hits. After two it is on 9 and moves on to
// 10, out of reach.
TEST(BulletLane, CoverThenExposedOneCellBeyond) {
    struct Case {
        const char* name;
        int coveredFrames;
        bool hit;
    };
    for (const Case c : {Case{"exposed while the bullet is one cell beyond", 1, true},
                         Case{"exposed only two cells beyond", 2, false}}) {
        SCOPED_TRACE(c.name);
        Lane lane;
        place(lane, blue, {8, 0});
        lane.bullets().push_back({7, Side::Red, 86});
        for (int n = 0; n < c.coveredFrames; ++n) EXPECT_TRUE(updateOnce(lane).empty());
        lane.fighter(blue).exposed = 1;
        EXPECT_EQ(updateOnce(lane).size(), c.hit ? 1u : 0u);
        EXPECT_EQ(lane.fighter(blue).down, c.hit ? 1 : 0);
    }
}

// The bullets swap cells 5 and 6. Effects come in queue order, and blue's fall from the first
// bullet does not call off blue's own bullet behind it.
TEST(BulletLane, BothFightersHitInOneFrame) {
    Lane lane;
    place(lane, red, {5});
    place(lane, blue, {6});
    lane.bullets().push_back({5, Side::Red, 86});
    lane.bullets().push_back({6, Side::Blue, 86});
    EXPECT_EQ(updateOnce(lane), (std::vector<std::string>{"hit blue cell 6", "hit red cell 5"}));
    EXPECT_TRUE(lane.bullets().empty());
    EXPECT_EQ(lane.fighter(red).down, 1);
    EXPECT_EQ(lane.fighter(blue).down, 1);
}

// A bullet that leaves is removed and the pass stops there, so those later in the queue keep their
// cells until the next update. With 2, 12 and 3, the first moves to 3, the second leaves and the
// third stays on 3; one update later both are on 4.
TEST(BulletLane, LeavingTheLaneEndsThePassForThatFrame) {
    struct Case {
        const char* name;
        std::vector<Bullet> queue;
        std::vector<int32_t> afterFirst, afterSecond;
    };
    const Case cases[] = {
        {"bullets behind the leaver wait a frame",
         {{2, Side::Red, 86}, {12, Side::Red, 86}, {3, Side::Red, 86}},
         {3, 3},
         {4, 4}},
        {"two leavers: the front one now, the other next frame",
         {{12, Side::Red, 86}, {0, Side::Blue, 86}, {6, Side::Blue, 86}},
         {0, 6},
         {6}},
        {"a leaver at the back ends nothing early", {{5, Side::Blue, 86}, {0, Side::Blue, 86}}, {4}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        // Both fighters are invincible, so the bullets near cells 0 and 12 can only move or leave.
        place(lane, red, {0, 1, 1});
        place(lane, blue, {12, 1, 1});
        lane.bullets().assign(c.queue.begin(), c.queue.end());
        EXPECT_TRUE(updateOnce(lane).empty());
        EXPECT_EQ(cells(lane), c.afterFirst);
        EXPECT_TRUE(updateOnce(lane).empty());
        EXPECT_EQ(cells(lane), c.afterSecond);
    }
}

TEST(BulletLane, EmptyQueueDoesNothing) {
    Lane lane;
    EXPECT_TRUE(updateOnce(lane).empty());
    EXPECT_TRUE(lane.bullets().empty());
    EXPECT_EQ(lane.fighter(red).down + lane.fighter(blue).down, 0);
}

TEST(BulletLane, ClearEmptiesTheQueue) {
    BulletQueue bullets{{1, Side::Red, 86}, {2, Side::Blue, 70}};
    clearBullets(bullets);
    EXPECT_TRUE(bullets.empty());
}

// A new bullet makes its first move in the frame it is fired. Shot from cell 3 in frame 6, it is
// on 4 when the hit rule looks, so the hit follows the shot in the same list of effects and no
// bullet is left at the end of the frame.
TEST(BulletLane, ShotBulletIsFirstSeenOneCellOutAndHitsThereInTheSameFrame) {
    Lane lane;
    lane.fighter(red).pos = 3;
    lane.fighter(blue).pos = 4;
    lane.keys({press(red, Control::Shoot, 0)});
    lane.runThrough(6);
    EXPECT_EQ(lane.eventsAt(6),
              (std::vector<std::string>{"fire red cell 3 height 86 ammo 4", "sound 20", "hit blue cell 4"}));
    EXPECT_TRUE(lane.bulletsAt(6).empty());
    EXPECT_EQ(lane.actionAt(blue, 6), "StandDown");
}

TEST(BulletLane, InvincibleFighterIsPassedAndTheBulletLeaves) {
    Lane lane;
    lane.fighter(blue).invincible = 1;
    lane.keys({press(red, Control::Shoot, 0)});
    lane.runThrough(18);
    // Asserted, since indexing an empty list on the next line would be undefined. From here the
    // bullet gains a cell a frame: 1 at frame 6, 12 at frame 17, gone at 18.
    ASSERT_EQ(lane.bulletsAt(6).size(), 1u);
    EXPECT_EQ(lane.bulletsAt(6)[0].cell, 1);
    EXPECT_EQ(lane.bulletsAt(17)[0].cell, 12);
    EXPECT_TRUE(lane.bulletsAt(18).empty());
    EXPECT_EQ(lane.firstStepOf("hit"), -1);
}

TEST(BulletLane, CrossingAFighterWhoStepsIntoTheBulletsCell) {
    // The fighter's update finishes the step before the bullet moves, so they
    // swap cells within one frame and still meet.
    struct Case {
        const char* name;
        int stepper;
        int32_t from;
        Bullet bullet;  // placed before the frame in which the step ends
        std::string hit;
    };
    const Case cases[] = {
        {"blue steps onto a red bullet's cell", blue, 10, {9, Side::Red, 86}, "hit blue cell 10"},
        {"red steps onto a blue bullet's cell", red, 2, {3, Side::Blue, 86}, "hit red cell 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.fighter(red).pos = c.stepper == red ? c.from : 0;
        lane.fighter(blue).pos = c.stepper == blue ? c.from : 12;
        lane.keys({press(c.stepper, Control::Forward, 0)});
        // The step begun in frame 0 ends in frame 30, so stopping at 29 puts the bullet in just
        // before the swap. Blue goes from 10 to 9 while the bullet goes from 9 to 10, one cell
        // past blue and still within the hit rule.
        lane.runThrough(29);
        lane.bullets().push_back(c.bullet);
        lane.runThrough(30);
        EXPECT_EQ(lane.at(c.stepper, 30).pos, c.bullet.cell);
        EXPECT_EQ(lane.eventsAt(30), (std::vector<std::string>{c.hit}));
        EXPECT_EQ(lane.actionAt(c.stepper, 30), "CrouchDown") << "hit while rising out of the step";
    }
}
