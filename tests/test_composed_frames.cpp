// Frames composed from what changed against the same frames drawn whole:
// long random sessions of the real game with the real pictures and font,
// every frame's pixels compared. The whole drawing goes straight into a frame
// of the test's own, draw by draw as the game drew before frames were
// composed; the composed one is the platform's frame buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/testing.h"
#include "game/advance.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "screen/frame.h"
#include "seat/computer_seat.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t framePixels = static_cast<size_t>(platform::screenWidth) * platform::screenHeight;
// The sanitizers run the drawing many times slower: there the sessions are
// cut short, long enough still for their memory checks of every kind of frame.
#if defined(__SANITIZE_ADDRESS__)
constexpr int shortenedBy = 6;
#else
constexpr int shortenedBy = 1;
#endif

struct Session {
    uint32_t seed;
    int frames;
    bool computerLine;  // the title's line about the computer
    bool bandLines;     // status lines in the band under the stage, as online
    bool quits;         // now and then R, back to the title
};

// What the shell draws over the game in a frame.
struct Overlay {
    std::string titleLine;
    std::vector<std::string> band;
    uint32_t colour = noticeColour;
};

// Keys held for a while and let go again, on both sides; now and then R, if
// asked for.
class RandomPlayer {
public:
    RandomPlayer(uint32_t seed, bool quits) : random_(seed), quits_(quits) {}

    KeySnapshot next() {
        static constexpr int sides[] = {scan::W,  scan::A,    scan::S,    scan::D,
                                        scan::Up, scan::Left, scan::Down, scan::Right};
        for (int key : sides)
            if (chance(0.04)) held_[key] = held_[key] != 0 ? 0 : 1;
        KeySnapshot keys = held_;
        if (quits_ && chance(0.0015)) keys[scan::R] = 1;
        return keys;
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
    bool quits_;
    KeySnapshot held_{};
};

// The lines the online band shows, changing as a match would change them.
void changeOverlay(RandomPlayer& random, const Session& session, Overlay& overlay) {
    if (session.computerLine && random.chance(0.01))
        overlay.titleLine = computerTitleLine(random.below(2), 1 + random.below(3));
    if (!session.bandLines || !random.chance(0.02)) return;
    overlay.colour = noticeColour;
    switch (random.below(5)) {
    case 0: overlay.band.clear(); break;
    case 1:
        overlay.band = {"PING " + std::to_string(random.below(300)) + " MS  ROLLBACK " +
                        std::to_string(random.below(60)) + " F/S  DELAY 2"};
        break;
    case 2:
        overlay.band = {"CONNECTION INTERRUPTED", "GIVING UP IN " + std::to_string(1 + random.below(5)) + " S"};
        overlay.colour = warningColour;
        break;
    case 3: overlay.band = {"CONNECTED: YOU PLAY RED"}; break;
    default:
        overlay.band = {"WAITING FOR THE OTHER PLAYER ON UDP PORT 27725, WHICH THE FIREWALL MUST LET THROUGH",
                        "ESCAPE QUITS"};
        break;
    }
}

void drawEverything(const GameState& game, Scene scene, uint32_t frame, const Overlay& overlay) {
    drawFrame(game, scene, frame);
    if (scene == Scene::Title && !overlay.titleLine.empty()) drawTitleCaption(overlay.titleLine);
    if (!overlay.band.empty()) drawBandLines(overlay.band, overlay.colour);
}

std::string firstDifference(const uint32_t* composed, const std::vector<uint32_t>& whole) {
    for (size_t i = 0; i < framePixels; ++i) {
        if (composed[i] != whole[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "at %zu,%zu composed %06x, drawn whole %06x", i % platform::screenWidth,
                          i / platform::screenWidth, composed[i], whole[i]);
            return text;
        }
    }
    return "none";
}

class ComposedFrames : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(testsupport::assetDir());
        ASSERT_EQ(platform::init(platform::InitOptions{.headless = true}), 0);
        initGame();
    }
    void TearDown() override {
        compose::testing::drawInto(nullptr);
        releaseGame();
        platform::end();
        fs::current_path(old_);
    }

private:
    fs::path old_;
};

TEST_F(ComposedFrames, EveryFrameIsTheFrameDrawnWhole) {
    const Session sessions[] = {
        {1, 6000, false, false, false},  // long enough for a whole match
        {2, 4000, true, false, true},
        {3, 4000, false, true, true},
        {4, 4000, true, true, true},
    };
    std::vector<uint32_t> whole(framePixels, 0);
    int frames = 0, sceneChanges = 0, matchesOver = 0;
    for (const Session& session : sessions) {
        SCOPED_TRACE("seed " + std::to_string(session.seed));
        GameState game = newGame(session.seed, bgmCount());
        RandomPlayer player(session.seed, session.quits);
        Overlay overlay;
        Effects effects;
        for (int i = 0; i < session.frames / shortenedBy; ++i, ++frames) {
            const Scene scene = game.scene;
            const uint32_t frame = game.frameCount;
            advance(game, player.next(), effects);
            if (game.scene != scene) ++sceneChanges;
            if (game.scene == Scene::Battle && game.referee.phase == MatchOver && game.referee.phaseTimer == 0)
                ++matchesOver;
            changeOverlay(player, session, overlay);
            // What the shell asks for now and then: a frame drawn whole (a
            // resize, Alt+Enter), or a draw outside composed frames.
            if (player.chance(0.002)) compose::redrawWhole();
            if (player.chance(0.002)) compose::drawBox(100, 100, 300, 200, 0x123456);

            compose::testing::drawInto(whole.data());
            drawEverything(game, scene, frame, overlay);
            compose::testing::drawInto(nullptr);
            compose::beginFrame();
            drawEverything(game, scene, frame, overlay);
            compose::composeFrame();
            ASSERT_EQ(std::memcmp(compose::frameBuffer(), whole.data(), framePixels * sizeof(uint32_t)), 0)
                << "frame " << frame << ": " << firstDifference(compose::frameBuffer(), whole);
        }
    }
    // The sessions went through what a game goes through.
    EXPECT_GE(sceneChanges, 6 / shortenedBy);
    EXPECT_GE(matchesOver, shortenedBy == 1 ? 1 : 0);
    // Most frames were composed piecewise, or this proved little.
    const compose::testing::ComposeCounts counts = compose::testing::composeCounts();
    EXPECT_EQ(counts.whole + counts.piecewise, frames);
    EXPECT_GT(counts.piecewise, frames * 9 / 10) << counts.whole << " drawn whole";
}

}  // namespace
