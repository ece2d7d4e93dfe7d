// The game as one value: saving and loading it, its checksum, and the
// rollback self-test that proves nothing of the game lives outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "game/advance.h"
#include "game/checksum.h"
#include "platform/platform.h"
#include "rollback/synctest.h"
#include "shell/assets.h"
#include "screen/frame.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Two hands pressing keys at random, the start and return keys included.
class RandomHands {
public:
    explicit RandomHands(uint32_t seed) : rng_(seed) {}
    KeySnapshot next() {
        static constexpr int keys[] = {scan::W, scan::A, scan::S, scan::D, scan::Up, scan::Down, scan::Left, scan::Right};
        for (int k : keys) {
            if (rng_() % (down_[k] ? 6 : 40) == 0) down_[k] ^= 1;
        }
        down_[scan::R] = rng_() % 3000 == 0 ? 1 : 0;
        return down_;
    }

private:
    std::mt19937 rng_;
    KeySnapshot down_{};
};

// A state deep in a battle, with bullets in flight now and then.
GameState battleUnderWay(RandomHands& hands, int frames) {
    GameState game = newGame(42, 3);
    Effects effects;
    for (int f = 0; f < frames; ++f) advance(game, hands.next(), effects);
    return game;
}

TEST(GameState, SaveRunLoadRunGivesTheSameStateEffectsAndPictures) {
    const fs::path old = fs::current_path();
    fs::current_path(testsupport::assetDir());
    ASSERT_EQ(platform::init(platform::InitOptions{.headless = true}), 0);
    initGame();

    RandomHands hands(7);
    GameState game = battleUnderWay(hands, 900);
    ASSERT_EQ(game.scene, Scene::Battle);
    std::vector<KeySnapshot> keys;
    for (int f = 0; f < 400; ++f) keys.push_back(hands.next());

    struct Run {
        std::vector<Effects> effects;
        std::vector<std::vector<uint32_t>> pictures;
        GameState end;
    };
    const auto play = [&](GameState g) {
        Run run;
        Effects effects;
        for (size_t f = 0; f < keys.size(); ++f) {
            const Scene scene = g.scene;
            const uint32_t frame = g.frameCount;
            advance(g, keys[f], effects);
            run.effects.push_back(effects);
            if (f % 50 == 0) {
                drawFrame(g, scene, frame);
                const uint32_t* pixels = platform::frameBuffer();
                run.pictures.emplace_back(pixels, pixels + platform::screenWidth * platform::screenHeight);
            }
        }
        run.end = g;
        return run;
    };
    const GameState saved = game;
    const Run first = play(game);
    const Run again = play(saved);

    EXPECT_EQ(firstDifference(first.end, again.end), "");
    EXPECT_EQ(checksum(first.end), checksum(again.end));
    EXPECT_TRUE(first.effects == again.effects);
    EXPECT_TRUE(first.pictures == again.pictures);
    size_t asked = 0;
    for (const Effects& e : first.effects) asked += e.list().size();
    EXPECT_GT(asked, 20u) << "the frames did something";

    releaseGame();
    platform::end();
    fs::current_path(old);
}

TEST(GameState, ChecksumIsPinnedAndSeesNoPadding) {
    // The canonical form is part of what two machines compare online: a
    // change to it shows here first.
    const GameState fresh = newGame(1, 3);
    EXPECT_EQ(checksum(fresh), 0x3d276623ce3cdaeeull);

    // A copy made over garbage has the same fields and other padding bytes.
    RandomHands hands(3);
    const GameState busy = battleUnderWay(hands, 1200);
    alignas(GameState) unsigned char storage[sizeof(GameState)];
    std::memset(storage, 0xA5, sizeof storage);
    const GameState* copy = new (storage) GameState(busy);
    EXPECT_EQ(checksum(*copy), checksum(busy));
    copy->~GameState();
}

TEST(GameState, ChecksumAndDifferenceSeeEveryPart) {
    RandomHands hands(11);
    GameState base = battleUnderWay(hands, 700);
    base.bullets.push_back({3, 0, 86});
    struct Case {
        const char* field;
        void (*change)(GameState&);
    };
    const Case cases[] = {
        {"players[1].ammo", [](GameState& g) { g.players[1].ammo ^= 1; }},
        {"players[0].frame", [](GameState& g) { ++g.players[0].frame; }},
        {"gameMatch.timeLeft", [](GameState& g) { --g.gameMatch.timeLeft; }},
        {"bullets.size", [](GameState& g) { g.bullets.push_back({5, 1, 70}); }},
        {"bullets[0].height", [](GameState& g) { g.bullets.front().height = 95; }},
        {"reportedAction[1]", [](GameState& g) { g.reportedAction[1] = Reload; }},
        {"random.state[600]", [](GameState& g) { g.random.state[600] ^= 1u; }},
        {"scene", [](GameState& g) { g.scene = g.scene == Scene::Title ? Scene::Battle : Scene::Title; }},
        {"frameCount", [](GameState& g) { ++g.frameCount; }},
        {"keyPrev[42]", [](GameState& g) { g.keys.keyPrev[42] ^= 1; }},
        {"musicTracks", [](GameState& g) { ++g.musicTracks; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        GameState changed = base;
        c.change(changed);
        EXPECT_NE(checksum(changed), checksum(base));
        EXPECT_EQ(firstDifference(base, changed).rfind(std::string(c.field) + " ", 0), 0u)
            << firstDifference(base, changed);
    }
}

// Faulty frames for the self-test: each keeps something outside the state.
int hiddenCalls = 0;

void soundFromOutside(GameState& g, const KeySnapshot& keys, Effects& effects) {
    advance(g, keys, effects);
    if (++hiddenCalls % 97 == 0) effects.sound(se::Shot);
}

void stateFromOutside(GameState& g, const KeySnapshot& keys, Effects& effects) {
    advance(g, keys, effects);
    g.players[0].ammo = ++hiddenCalls % 5;
}

TEST(SyncTest, CatchesWhatTheSavedGameForgets) {
    struct Case {
        const char* name;
        SyncTest::Advance advance;
        const char* what;  // in the error; null for no error
    };
    const Case cases[] = {
        {"the real rules", ::advance, nullptr},
        {"a sound from a counter outside the state", soundFromOutside, "effects: "},
        {"a field set from a counter outside the state", stateFromOutside, "state: players[0].ammo "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int depth : {1, 8}) {
            hiddenCalls = 0;
            SyncTest test(depth, c.advance);
            RandomHands hands(5);
            GameState game = newGame(9, 2);
            Effects effects;
            std::string error;
            int failedAt = -1;
            for (int f = 0; f < 3000 && failedAt < 0; ++f) {
                if (!test.run(game, hands.next(), effects, error)) failedAt = f;
            }
            if (c.what == nullptr) {
                EXPECT_EQ(failedAt, -1) << error;
                continue;
            }
            ASSERT_GE(failedAt, 0) << "depth " << depth;
            // The frame named is the first one that came out differently
            // among those run again.
            const int from = std::max(0, failedAt - depth + 1);
            int named = -1;
            ASSERT_EQ(std::sscanf(error.c_str(), "frame %d differs", &named), 1) << error;
            EXPECT_GE(named, from);
            EXPECT_LE(named, failedAt);
            EXPECT_NE(error.find(" differs when run again from frame " + std::to_string(from) + ": " + c.what),
                      std::string::npos)
                << error;
        }
    }
}

}  // namespace
