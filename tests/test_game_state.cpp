// The game as one value: saving and loading it, and the rollback self-test
// that proves nothing of the game lives outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "game/advance.h"
#include "game/checksum.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "rollback/synctest.h"
#include "screen/frame.h"
#include "tests/random_hands.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using testhands::battleUnderWay;
using testhands::RandomHands;

// Plays the same 400 inputs twice from equal copies of one battle. The second run begins after the
// first has moved on whatever advance or drawFrame might keep outside GameState, so such a
// leftover shows up as a difference in the end state, the effects or the pictures.
TEST(GameState, SaveRunLoadRunGivesTheSameStateEffectsAndPictures) {
    const fs::path old = fs::current_path();
    fs::current_path(testsupport::assetDir());
    ASSERT_EQ(platform::init(platform::InitOptions{.headless = true}), 0);
    initGame();

    RandomHands hands(7);
    GameState game = battleUnderWay(hands, 900);
    ASSERT_EQ(game.scene, Scene::Battle);
    std::vector<KeySnapshot> keys;
    // The inputs are drawn once, before either run, because next() moves the generator on and both
    // runs must see the same keys.
    for (int f = 0; f < 400; ++f) keys.push_back(hands.next());

    struct Run {
        std::vector<Effects> effects;
        std::vector<std::vector<uint32_t>> pictures;
        GameState end;
    };
    // The state comes in by value, so a run changes its own copy and leaves the caller's as it
    // was.
    const auto play = [&](GameState g) {
        Run run;
        Effects effects;
        for (size_t f = 0; f < keys.size(); ++f) {
            // Scene and frame number are read before advance changes them, since drawFrame is
            // given the values the frame began with.
            const Scene scene = g.scene;
            const uint32_t frame = g.frameCount;
            advance(g, keys[f], effects);
            run.effects.push_back(effects);
            // Frames 0, 50 and so on up to 350 give eight pictures a run. The pixels are copied
            // out, so later drawing cannot alter them.
            if (f % 50 == 0) {
                drawFrame(g, scene, frame);
                const uint32_t* pixels = compose::frameBuffer();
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
    // Two runs in which nothing happened would also be equal, so the effects asked for are
    // counted.
    size_t asked = 0;
    for (const Effects& e : first.effects) asked += e.list().size();
    EXPECT_GT(asked, 20u) << "the frames did something";

    releaseGame();
    platform::end();
    fs::current_path(old);
}

// Faulty frames for the self-test: each keeps something outside the state.
int hiddenCalls = 0;

// Running a frame again does not wind hiddenCalls back, so the extra sound of every 97th call
// falls on another frame in the rerun.
void soundFromOutside(GameState& g, const KeySnapshot& keys, Effects& effects) {
    advance(g, keys, effects);
    if (++hiddenCalls % 97 == 0) effects.sound(se::Shot);
}

// Ammo goes 1, 2, 3, 4, 0 with the calls made, so a frame run again gets another value unless the
// calls lie a multiple of five apart.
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
            // The counter outlives a test object, so it is reset to start each depth alike.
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
            // At depth 8 a failure at frame 100 must name a frame from 93 to 100. At depth 1 both
            // ends are 100, and near the start the lower end stops at 0.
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
