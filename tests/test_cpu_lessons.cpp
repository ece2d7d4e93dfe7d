// What the computer learns from what it sees happen: a player who fires twice
// from the standing picture teaches it to wait for the second bullet.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/judgement.h"
#include "cpu/level.h"
#include "cpu/reading.h"
#include "cpu/view.h"
#include "fighter/action_tables.h"
#include "game/advance.h"

namespace {

constexpr int fireFrame = actions::actionInfo[Shot].fireFrame;

// Red in cover, rising every `period` frames of the fight to fire twice: the
// second press on the frame the first bullet leaves starts the Shot again,
// still in the standing picture. It reloads when it cannot fire twice more.
Controls doubler(int fightFrame, const Fighter& red) {
    constexpr int period = 110;
    constexpr int rise = 40;  // into the cycle
    constexpr int riseFrames = actions::stanceChanges[0].length;
    constexpr int shoot = rise + riseFrames;
    const int f = fightFrame % period;
    Controls c;
    if (red.ammo < 2 && f < rise) {
        c.hold(Control::Back);
        c.hold(Control::Special, f == 1);
        return c;
    }
    c.hold(Control::Back, f < rise || f >= shoot + fireFrame + 2);
    c.hold(Control::Shoot, f == shoot || f == shoot + fireFrame);
    return c;
}

// The moment after the first bullet of a double: the game as shown on the
// frame it left, and what the reading had made of the fight by then.
struct FirstBullet {
    GameState game;
    cpu::Reading reading;
    int64_t frame;  // as the reading counts them
};

// The first bullets of the first `doubles` doubles red fires at blue, who
// holds cover at its end of the lane, watched by a reading at `level`.
std::vector<FirstBullet> watchDoubles(int level, int doubles) {
    GameState game = newGame(4, 0);
    cpu::Reading reading;
    reading.reset(cpu::levelTraits(level), 1);
    Effects effects;
    std::vector<FirstBullet> seen;
    int fightFrame = -1;
    int64_t lastBullet = -100;
    for (int64_t f = 0; f < 20000 && static_cast<int>(seen.size()) < doubles; ++f) {
        KeySnapshot keys{};
        if (game.scene == Scene::Title) keys[scan::W] = 1;
        keys[scan::Right] = 1;  // blue's back key
        if (game.referee.phase == Fight) placeControls(keys, Side::Red, doubler(++fightFrame, game.players[0]));
        const int32_t ammo = game.players[0].ammo;
        advance(game, keys, effects);
        reading.watch(seeGame(game), f);
        if (game.referee.phase == Fight && game.players[0].ammo < ammo) {
            if (f - lastBullet > fireFrame) seen.push_back(FirstBullet{game, reading, f});
            lastBullet = f;
        }
    }
    return seen;
}

// What blue makes of it `lag` frames later, the second bullet not seen yet:
// the worth of coming out to shoot at red, who stands in the open, and of
// waiting in cover.
struct Choice {
    double shot;
    double cover;
    double secondBullet;  // the chance it gives a Shot started again on the first bullet's frame
};

Choice weighAfter(const FirstBullet& b, int lag) {
    const View view = seeGame(b.game);
    const int from = 1 - lag;
    cpu::Situation s;
    s.side = 1;
    s.me = cpu::rebuildFighter(view.fighters[1], 1, Fight);
    s.myLast.hold(Control::Back);
    s.timeLeft = framesLeftOnClock(view.clock) - lag;
    for (int i = 0; i < view.bulletCount; ++i) {
        const SeenBullet& bullet = view.bullets[static_cast<size_t>(i)];
        s.addSeenBullet(cpu::Flight{bullet.side, from, bullet.cell});
    }
    const SeenFighter& red = view.fighters[0];
    EXPECT_EQ(red.action, Stand) << "the Shot started again looks like standing";
    s.hiddenShotFrom = from - fireFrame;
    cpu::foreseeOpponent(s, cpu::rebuildFighter(red, 0, Fight), Controls{}, from);
    const cpu::Odds odds = b.reading.odds(b.frame + lag);
    Choice c{cpu::weigh(s, odds, cpu::Move::Shot), cpu::weigh(s, odds, cpu::Move::Cover), 0};
    for (int h = 0; h < odds.hunchCount; ++h) {
        const cpu::Hunch& hunch = odds.hunches[static_cast<size_t>(h)];
        if (hunch.deed == cpu::Deed::Shoot && hunch.t == -lag) c.secondBullet = hunch.chance;
    }
    return c;
}

// Thirteen frames on, the first bullet has passed blue's cell and left the
// lane; the second, fired six frames after it, is still on its way.
constexpr int lag = 13;

TEST(ComputerLessons, AfterAFewDoublesItWaitsForTheSecondBullet) {
    const std::vector<FirstBullet> hard = watchDoubles(3, 4);
    ASSERT_EQ(hard.size(), 4u);
    // Before it has seen a double, it hardly expects a second bullet; three
    // doubles later it does, and coming out to shoot now weighs as the walk
    // into that bullet it is: it waits.
    const Choice first = weighAfter(hard[0], lag);
    const Choice fourth = weighAfter(hard[3], lag);
    EXPECT_LT(first.secondBullet, 0.1);
    EXPECT_GT(fourth.secondBullet, 0.5);
    EXPECT_LT(fourth.shot, first.shot - 0.2) << "first " << first.shot << ", fourth " << fourth.shot;
    EXPECT_GT(fourth.cover, fourth.shot);

    // The normal level learns it too, more slowly; the easy one keeps its
    // first idea.
    const std::vector<FirstBullet> normal = watchDoubles(2, 9);
    ASSERT_EQ(normal.size(), 9u);
    EXPECT_LT(weighAfter(normal[3], lag).secondBullet, fourth.secondBullet);
    EXPECT_GT(weighAfter(normal[8], lag).secondBullet, 0.5);
    const std::vector<FirstBullet> easy = watchDoubles(1, 4);
    ASSERT_EQ(easy.size(), 4u);
    EXPECT_DOUBLE_EQ(weighAfter(easy[3], lag).secondBullet, weighAfter(easy[0], lag).secondBullet);
}

}  // namespace
