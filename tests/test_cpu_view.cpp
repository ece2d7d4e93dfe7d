// What the computer opponent sees: the picture of a frame, never the record
// behind it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu/view.h"
#include "fighter/poses.h"
#include "game/advance.h"

namespace {

// Two hands pressing both sides' keys at random, through a few matches.
class RandomHands {
public:
    explicit RandomHands(uint32_t seed) : rng_(seed) {}
    KeySnapshot next(const GameState& game) {
        static constexpr int keys[] = {scan::W,  scan::A,    scan::S,    scan::D,
                                       scan::Up, scan::Down, scan::Left, scan::Right};
        for (int k : keys) {
            if (rng_() % (down_[k] ? 5 : 30) == 0) down_[k] ^= 1;
        }
        KeySnapshot snapshot = down_;
        if (game.scene == Scene::Title) snapshot[scan::W] = 1;
        return snapshot;
    }

private:
    std::mt19937 rng_;
    KeySnapshot down_{};
};

// A battle under way with bullets in flight.
GameState battleWithBullets() {
    GameState game = newGame(5, 3);
    RandomHands hands(11);
    Effects effects;
    for (int f = 0; f < 4000; ++f) {
        advance(game, hands.next(game), effects);
        if (f > 400 && game.scene == Scene::Battle && game.referee.phase == Fight && game.bullets.size() >= 2)
            return game;
    }
    ADD_FAILURE() << "no battle with two bullets in flight";
    return game;
}

TEST(ComputerView, HiddenPartsOfTheStateLeaveTheViewAlone) {
    GameState base = battleWithBullets();
    base.referee.timeLeft = 10 * framesPerSecond - 20;  // not on the last frame of a second
    const View seen = seeGame(base);
    struct Change {
        const char* what;
        std::function<void(GameState&)> apply;
    };
    const std::vector<Change> hidden = {
        {"a queued move",
         [](GameState& g) {
             g.players[0].queued = Shot;
             g.players[1].queued = Rolling;
         }},
        {"the exposed flags",
         [](GameState& g) {
             g.players[0].exposed ^= 1;
             g.players[1].exposed ^= 1;
         }},
        {"invincibility", [](GameState& g) { g.players[0].invincible ^= 1; }},
        {"frozen", [](GameState& g) { g.players[1].frozen ^= 1; }},
        {"the down flag", [](GameState& g) { g.players[1].down ^= 1; }},
        {"the keys held now and before",
         [](GameState& g) {
             g.keys.keyNow.fill(1);
             g.keys.keyPrev[scan::Up] ^= 1;
         }},
        {"the random generator",
         [](GameState& g) {
             seedRandom(g.random, 99);
             nextRandom(g.random);
         }},
        {"the trace's bookkeeping",
         [](GameState& g) {
             g.reportedAction = {Hide, Reload};
         }},
        {"the frame count", [](GameState& g) { g.frameCount += 12345; }},
        {"the frames within the second the clock shows", [](GameState& g) { g.referee.timeLeft -= 1; }},
        {"the number of music tracks", [](GameState& g) { g.musicTracks = 7; }},
    };
    for (const Change& c : hidden) {
        GameState changed = base;
        c.apply(changed);
        EXPECT_EQ(seeGame(changed), seen) << c.what;
    }
    const std::vector<Change> shown = {
        {"a cell", [](GameState& g) { ++g.players[0].pos; }},
        {"an action", [](GameState& g) { g.players[1].action = g.players[1].action == Hide ? Stand : Hide; }},
        {"an animation frame", [](GameState& g) { g.players[0].frame += 1; }},
        {"a gauge", [](GameState& g) { g.players[1].ammo = g.players[1].ammo == 0 ? 1 : 0; }},
        {"a bullet's cell", [](GameState& g) { g.bullets.front().cell += 1; }},
        {"a bullet's height", [](GameState& g) { g.bullets.back().height = 70; }},
        {"one bullet fewer", [](GameState& g) { g.bullets.pop_back(); }},
        {"the clock", [](GameState& g) { g.referee.timeLeft -= framesPerSecond; }},
        {"the stars", [](GameState& g) { g.referee.blueWins += 1; }},
        {"the announcement", [](GameState& g) { g.referee.phase = KO; }},
    };
    for (const Change& c : shown) {
        GameState changed = base;
        c.apply(changed);
        EXPECT_NE(seeGame(changed), seen) << c.what;
    }
}

TEST(ComputerView, TheTitleShowsNoFighters) {
    GameState a = newGame(1, 0);
    GameState b = battleWithBullets();
    b.scene = Scene::Title;
    EXPECT_EQ(seeGame(a), seeGame(b));
    EXPECT_EQ(seeGame(b).bulletCount, 0);
}

// The Shot's first frames draw the standing picture, so they are seen as a
// stand until the bullet leaves.
TEST(ComputerView, AShotLooksLikeStandingUntilItFires) {
    GameState game = battleWithBullets();
    Fighter& red = game.players[0];
    red.action = Shot;
    for (int32_t f = 0; f <= 7; ++f) {
        red.frame = f;
        const SeenFighter seen = seeGame(game).fighters[0];
        EXPECT_EQ(spriteSlot(seen.action, seen.frame), spriteSlot(Shot, f)) << "frame " << f;
        EXPECT_EQ(seen.action, f < 6 ? Stand : Shot) << "frame " << f;
    }
}

// Exposure is judged from the picture, whose frame cannot be told: on every
// frame of a long random fight, a picture judged open exposes the fighter and
// one judged covered does not; the pictures in between are few.
TEST(ComputerView, ExposureAsThePictureShowsIt) {
    GameState game = newGame(3, 0);
    RandomHands hands(8);
    Effects effects;
    int checked = 0, exposed = 0, partly = 0;
    for (int f = 0; f < 60000; ++f) {
        advance(game, hands.next(game), effects);
        if (game.scene != Scene::Battle) continue;
        const View v = seeGame(game);
        for (int s = 0; s < 2; ++s) {
            const SeenFighter& seen = v.fighters[static_cast<size_t>(s)];
            const Fighter& p = game.players[static_cast<size_t>(s)];
            const Exposure judged = pictureExposure(seen.action, seen.frame);
            if (p.exposed != 0) {
                ASSERT_NE(judged, Exposure::Covered)
                    << "frame " << f << " side " << s << " " << actionName(p.action) << " at " << p.frame;
            } else if (p.down == 0) {
                ASSERT_NE(judged, Exposure::Open)
                    << "frame " << f << " side " << s << " " << actionName(p.action) << " at " << p.frame;
            }
            ++checked;
            exposed += p.exposed;
            partly += judged == Exposure::Partly ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 50000);
    EXPECT_GT(exposed, checked / 10);
    EXPECT_LT(exposed, checked - checked / 10);
    EXPECT_LT(partly, checked / 20);
    // A step is hit until its frame 23, inside a picture shown from frame 20
    // to 24: the whole picture is in doubt, the one before open, the one
    // after covered.
    EXPECT_EQ(pictureExposure(Step, 19), Exposure::Open);
    for (int32_t f = 20; f <= 24; ++f) EXPECT_EQ(pictureExposure(Step, f), Exposure::Partly) << "step frame " << f;
    EXPECT_EQ(pictureExposure(Step, 25), Exposure::Covered);
}

}  // namespace
