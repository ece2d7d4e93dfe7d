// How the computer weighs its moves, in situations a player knows: a target
// in the open, a bullet on its way, an empty gun across the lane, the clock
// run out, an empty gun of its own, an opponent about to take the flag.
#include <gtest/gtest.h>

#include <string>

#include "cpu/judgement.h"
#include "cpu/level.h"

namespace {

using cpu::Move;

struct Case {
    const char* what;
    Fighter me;       // blue, as it stands now
    SeenFighter red;  // as last seen, `lag` frames ago
    int timeLeft;
    int redBulletAt;  // a red bullet on this cell now, or -1
    Move better;
    Move worse;
    double by;  // at least this much better (below 0: as good, give or take)
};

Fighter blue(int32_t cell, int32_t action, int32_t ammo) {
    Fighter p = cpu::rebuildFighter(SeenFighter{cell, action, 10, ammo}, 1, Fight);
    p.frame = 10;
    return p;
}

double worth(const Case& c, Move move) {
    constexpr int lag = 10;
    cpu::Situation s;
    s.side = 1;
    s.me = c.me;
    s.timeLeft = c.timeLeft;
    const int from = 1 - lag;
    s.hiddenShotFrom = c.red.action == Stand ? from - 6 : from;
    Controls held;
    held.hold(Control::Back, c.red.action != Stand && c.red.action != Shot);
    cpu::foreseeOpponent(s, cpu::rebuildFighter(c.red, 0, Fight), held, from);
    if (c.redBulletAt >= 0) s.addSeenBullet(cpu::Flight{0, 0, c.redBulletAt});
    Controls back;
    back.hold(Control::Back);
    s.myLast = c.me.action == Hide ? back : Controls{};
    // A reading that has watched the fight since long ago, and nothing in it.
    cpu::Reading reading;
    reading.reset(cpu::levelTraits(3), 1);
    View fight;
    fight.scene = Scene::Battle;
    fight.phase = Fight;
    reading.watch(fight, -600);
    return cpu::weigh(s, reading.odds(0), move);
}

TEST(ComputerJudgement, KnowsWhatEachSituationCallsFor) {
    const Case cases[] = {
        {"shoot a fighter standing in the open",
         blue(9, Hide, 5),
         {3, Stand, 40, 5},
         1000,
         -1,
         Move::Shot,
         Move::Cover,
         0.03},
        {"stay down while a bullet comes", blue(9, Hide, 5), {3, Hide, 40, 4}, 1000, 7, Move::Cover, Move::Shot, 0.5},
        {"walk while the other gun is empty",
         blue(9, Hide, 5),
         {3, Hide, 40, 0},
         1000,
         -1,
         Move::Step,
         Move::Cover,
         0.03},
        {"walk rather than roll when nothing can hit",
         blue(9, Hide, 5),
         {3, Hide, 40, 0},
         1000,
         -1,
         Move::Step,
         Move::Roll,
         -0.005},
        {"reload an empty gun when the other side is far",
         blue(9, Hide, 0),
         {0, Hide, 40, 5},
         1000,
         -1,
         Move::Reload,
         Move::Cover,
         0.1},
        {"stop a step onto the flag", blue(9, Hide, 5), {5, Step, 2, 5}, 1000, -1, Move::Shot, Move::Cover, 0.8},
        {"when the clock has run out, nearer the flag wins",
         blue(8, Hide, 5),
         {3, Hide, 40, 5},
         0,
         -1,
         Move::Cover,
         Move::Reload,
         0.0},
    };
    for (const Case& c : cases) {
        const double better = worth(c, c.better);
        const double worse = worth(c, c.worse);
        EXPECT_GT(better - worse, c.by) << c.what << ": " << cpu::moveName(c.better) << " " << better << ", "
                                        << cpu::moveName(c.worse) << " " << worse;
    }
    // With the clock at zero the round is decided whatever the move: blue,
    // two cells from the flag against three, has it.
    const Case late = cases[6];
    EXPECT_NEAR(worth(late, Move::Cover), 1.0, 1e-9);
    EXPECT_NEAR(worth(late, Move::Step), 1.0, 0.02);
}

}  // namespace
