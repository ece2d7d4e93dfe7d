// The computer's foresight of the bullets against the rules' own lane: one
// cell a frame, and the bullets behind one that leaves the lane held where
// they are for that frame.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cpu/lane.h"
#include "fighter/bullets.h"
#include "fighter/player.h"

namespace {

// Fighters who never stop a bullet, so that the lane alone decides.
Fighters outOfReach() {
    Fighters f{};
    for (int s = 0; s < 2; ++s) {
        f[static_cast<size_t>(s)].resetForRound(sideAt(s));
        f[static_cast<size_t>(s)].exposed = 0;
    }
    return f;
}

// A bullet fired on frame `firedOn` (joining the lane behind those already on
// it), or on the lane from the start when firedOn is 0 and it is listed first.
struct Shot {
    int firedOn;
    int side;
    int cell;
};

// Runs the rules' lane and the model side by side; every bullet must be on
// the same cell after every frame and leave on the same frame.
void compareWithTheRules(const std::vector<Shot>& shots, int frames, const char* what) {
    Fighters fighters = outOfReach();
    Effects effects;
    BulletQueue rules;
    cpu::Lane model;
    std::vector<size_t> order;  // model index of each bullet still on the rules' lane, in queue order
    size_t next = 0;
    for (int t = 0; t < frames; ++t) {
        while (next < shots.size() && shots[next].firedOn == t) {
            rules.push_back(Bullet{shots[next].cell, sideAt(shots[next].side), 86});
            model.add(cpu::Flight{shots[next].side, t, shots[next].cell});
            order.push_back(static_cast<size_t>(model.count() - 1));
            ++next;
        }
        updateBullets(rules, fighters, effects);
        // The rules drop a bullet as it leaves; the model says when.
        std::vector<size_t> still;
        for (size_t i : order) {
            if (model.path(static_cast<int>(i)).leaves() != t) still.push_back(i);
        }
        order = still;
        ASSERT_EQ(rules.size(), order.size()) << what << ", frame " << t;
        for (size_t k = 0; k < order.size(); ++k) {
            ASSERT_EQ(model.path(static_cast<int>(order[k])).cellAfter(t), rules[k].cell)
                << what << ", frame " << t << ", bullet " << order[k];
        }
    }
}

TEST(ComputerLane, BulletsBehindOneLeavingWaitAFrame) {
    struct Case {
        const char* what;
        std::vector<Shot> shots;
    };
    const std::vector<Case> cases = {
        {"a red bullet leaving holds a blue one behind it", {{0, 0, 12}, {0, 1, 5}}},
        {"a bullet ahead that stays on the lane holds nothing", {{0, 1, 5}, {0, 0, 3}}},
        {"two leaving on one frame: the one behind goes a frame later", {{0, 0, 12}, {0, 1, 0}, {0, 0, 4}}},
        {"a bullet fired as another leaves stays on its shooter's cell", {{0, 1, 0}, {0, 0, 2}, {1, 1, 9}}},
        {"a volley passing the far end", {{0, 0, 9}, {2, 0, 6}, {3, 1, 10}, {5, 0, 4}, {6, 1, 12}, {9, 0, 2}}},
    };
    for (const Case& c : cases) compareWithTheRules(c.shots, 30, c.what);

    std::mt19937 rng(7);
    for (int run = 0; run < 300; ++run) {
        std::vector<Shot> shots;
        int at = 0;
        const int n = 1 + static_cast<int>(rng() % 10);
        for (int i = 0; i < n; ++i) {
            at += static_cast<int>(rng() % 4);
            shots.push_back(Shot{at, static_cast<int>(rng() % 2), static_cast<int>(rng() % 13)});
        }
        compareWithTheRules(shots, 60, "a random lane");
    }
}

// The hit the scripts scored: a blue bullet held a frame by a red one
// leaving the lane meets a fighter a frame later than one cell a frame says.
TEST(ComputerLane, AHeldBulletArrivesAFrameLate) {
    struct StandingAt : cpu::Target {
        int cell;
        explicit StandingAt(int c) : cell(c) {}
        int cellAt(int) const override { return cell; }
        bool exposedAt(int) const override { return true; }
    };
    Fighters fighters = outOfReach();
    fighters[0].pos = 2;
    fighters[0].exposed = 1;
    fighters[0].invincible = 0;
    BulletQueue rules{Bullet{12, Side::Red, 86}, Bullet{4, Side::Blue, 86}};
    Effects effects;
    int hitOn = -1;
    for (int t = 0; t < 10 && hitOn < 0; ++t) {
        updateBullets(rules, fighters, effects);
        if (fighters[0].down != 0) hitOn = t;
    }
    cpu::Lane lane;
    lane.add(cpu::Flight{0, 0, 12});
    lane.add(cpu::Flight{1, 0, 4});
    EXPECT_EQ(hitOn, 2);
    EXPECT_EQ(lane.path(1).landing(StandingAt(2), 10), hitOn);
    cpu::Lane alone;
    alone.add(cpu::Flight{1, 0, 4});
    EXPECT_EQ(alone.path(0).landing(StandingAt(2), 10), hitOn - 1);
}

}  // namespace
