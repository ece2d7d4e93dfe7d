// The asset catalogue: which file lands in which slot, the music scan's
// limits, and damaged or missing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "game/state.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "tests/headless_platform.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::makePng;
using testsupport::makeWav;
using testsupport::writeFile;

namespace {

struct SpriteSet {
    const char* name;
    int frames;
    int firstSlot;
};
// The ranges follow on from each other with one gap: StepShot ends at 39 + 7 - 1 = 45 and
// StandDown starts at 47, so slot 46 has no file. StepDown ends at 66. The slot test below
// hard-codes 46 and 66, so a change here must be carried over to it.
const SpriteSet sprites[] = {
    {"Stand", 2, 0},          {"Hide", 2, 2},        {"Crouch", 2, 4},    {"Shot", 4, 6},     {"Fake", 4, 10},
    {"DefensiveShot", 5, 14}, {"Reload", 6, 19},     {"Step", 6, 25},     {"Rolling", 8, 31}, {"StepShot", 7, 39},
    {"StandDown", 7, 47},     {"CrouchDown", 5, 54}, {"StepDown", 8, 59},
};
// Listed in slot order, so the index is the soundHandles slot: finalround.wav is 0, fight.wav 11
// and decide.wav 22.
const char* const soundFiles[] = {
    "sound/se/voice/finalround.wav", "sound/se/voice/round1.wav",   "sound/se/voice/round2.wav",
    "sound/se/voice/round3.wav",     "sound/se/voice/round4.wav",   "sound/se/voice/round5.wav",
    "sound/se/voice/round6.wav",     "sound/se/voice/round7.wav",   "sound/se/voice/round8.wav",
    "sound/se/voice/bluewin.wav",    "sound/se/voice/doubleKO.wav", "sound/se/voice/fight.wav",
    "sound/se/voice/KO.wav",         "sound/se/voice/perfect.wav",  "sound/se/voice/redwin.wav",
    "sound/se/voice/timeup.wav",     "sound/se/attack/empty.mp3",   "sound/se/attack/fake.mp3",
    "sound/se/attack/reload.wav",    "sound/se/attack/rolling.wav", "sound/se/attack/shot.wav",
    "sound/se/attack/step.wav",      "sound/se/select/decide.wav",
};

std::string spritePath(const SpriteSet& set, int n) {
    return std::string("image/chara/") + set.name + std::to_string(n) + ".png";
}

std::string oggTone() { return testsupport::readFile(testsupport::sourceDir() / "tests/fixtures/tone.ogg"); }

// The fixed seed makes the damage repeatable, because std::mt19937 gives the same sequence for a
// given seed on every platform. The low 8 bits of each output become one byte.
std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
    return bytes;
}

// A test lays out its files first, starts the game on them with load() and ends it with release(),
// and may repeat the round. Both capture stderr so that the messages can be checked.
class AssetCatalogue : public HeadlessPlatformTest {
protected:
    void TearDown() override {
        // A failed ASSERT leaves the test body before its release(), so the game is released here,
        // ahead of the base class's teardown. The flag prevents a second release after a test that
        // did it itself.
        if (loaded_) releaseGame();
        HeadlessPlatformTest::TearDown();
    }
    void load() {
        ::testing::internal::CaptureStderr();
        initGame();
        loaded_ = true;
        startupErrors = ::testing::internal::GetCapturedStderr();
    }
    std::string release() {
        ::testing::internal::CaptureStderr();
        releaseGame();
        loaded_ = false;
        return ::testing::internal::GetCapturedStderr();
    }

    bool loaded_ = false;

    testsupport::ScopedWorkDir dir;
    std::string startupErrors;
};

TEST_F(AssetCatalogue, EveryFileLandsInItsSlotAndTheRestStayEmpty) {
    // Each sprite is (slot + 1) pixels wide, so its size tells which file it came from.
    for (const SpriteSet& set : sprites) {
        for (int n = 0; n < set.frames; ++n) {
            int width = set.firstSlot + n + 1;
            writeFile(spritePath(set, n),
                      makePng(width, 2, std::vector<uint32_t>(static_cast<size_t>(width) * 2, ~0u)));
        }
    }
    // The content is WAV even under the names ending in .mp3, and handles are still expected for
    // those.
    for (const char* file : soundFiles) writeFile(file, makeWav(30));
    writeFile("image/other/remain.png", makePng(3, 1, std::vector<uint32_t>(3, ~0u)));
    load();

    ASSERT_EQ(spriteHandles.size(), 100u);
    for (int slot = 0; slot < 100; ++slot) {
        int w = 0, h = 0;
        bool filled = slot <= 66 && slot != 46;
        if (!filled) {
            EXPECT_EQ(spriteHandles[static_cast<size_t>(slot)], -1) << slot;
            continue;
        }
        ASSERT_TRUE(platform::imageSize(spriteHandles[static_cast<size_t>(slot)], &w, &h)) << slot;
        EXPECT_EQ(w, slot + 1);
    }
    ASSERT_EQ(soundHandles.size(), 50u);
    for (size_t slot = 0; slot < 50; ++slot) {
        if (slot <= 22) {
            EXPECT_GE(soundHandles[slot], 0) << slot;
        } else {
            EXPECT_EQ(soundHandles[slot], -1) << slot;
        }
    }
    EXPECT_GE(remainGraph, 0);
    EXPECT_EQ(flagGraph, -1);
    EXPECT_EQ(bulletGraph, -1);
    EXPECT_EQ(bgmCount(), 0);
    release();
    EXPECT_TRUE(spriteHandles.empty());
    EXPECT_TRUE(soundHandles.empty());
}

TEST_F(AssetCatalogue, MusicScanLimits) {
    const std::string bad = randomBytes(300, 1);
    const std::string good = oggTone();
    struct Case {
        const char* what;
        // For badMp3, -1 leaves the folder out altogether, while 0 creates it empty.
        int badMp3, goodOgg;
        bool extraFiles;
        int count, firstLoaded;  // slots from firstLoaded on hold handles, the rest -1
    };
    // Unreadable tracks count toward the limit of 50, and mp3 files take their slots before ogg
    // files. With 48 mp3 and 5 ogg, slots 0 to 47 hold -1, two ogg files fill 48 and 49, and three
    // are dropped. With 60 mp3 no slot is left for an ogg.
    const Case cases[] = {
        {"no folder", -1, 0, false, 0, 0},          {"empty folder", 0, 0, true, 0, 0},
        {"60 mp3 and 3 ogg", 60, 3, false, 50, 50}, {"48 mp3 and 5 ogg", 48, 5, false, 50, 48},
        {"2 ogg only", 0, 2, false, 2, 0},          {"damaged files keep their slots", 3, 1, false, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("sound");
        if (c.badMp3 >= 0) fs::create_directories("sound/bgm");
        for (int i = 0; i < c.badMp3; ++i) writeFile("sound/bgm/track" + std::to_string(i) + ".mp3", bad);
        for (int i = 0; i < c.goodOgg; ++i) writeFile("sound/bgm/tune" + std::to_string(i) + ".ogg", good);
        if (c.extraFiles) {
            writeFile("sound/bgm/readme.txt", "not music");
            fs::create_directories("sound/bgm/folder.mp3");
        }
        load();
        ASSERT_EQ(bgmCount(), c.count);
        for (int slot = 0; slot < c.count; ++slot) {
            bool loaded = slot >= c.firstLoaded && slot < c.count;
            EXPECT_EQ(musicHandles[static_cast<size_t>(slot)] >= 0, loaded) << slot;
        }
        release();
    }
}

// The limit applies to the name with its extension, and a skipped file takes no slot, so three
// files give a count of 2. Both handles are checked without relying on the order in which the scan
// finds them.
TEST_F(AssetCatalogue, MusicNamesTooLongForThePathBufferAreSkipped) {
    fs::create_directories("sound/bgm");
    writeFile("sound/bgm/" + std::string(245, 'a') + ".ogg", oggTone());  // 249 bytes: fits
    writeFile("sound/bgm/" + std::string(246, 'b') + ".ogg", oggTone());  // 250 bytes: skipped
    writeFile("sound/bgm/with space \xff\xfe.ogg", oggTone());            // odd bytes are fine
    load();
    ASSERT_EQ(bgmCount(), 2);
    EXPECT_GE(musicHandles[0], 0);
    EXPECT_GE(musicHandles[1], 0);
}

TEST_F(AssetCatalogue, DamagedFilesLeaveEmptySlotsAndTheGameGoesOn) {
    unsigned seed = 7;
    for (const SpriteSet& set : sprites) {
        for (int n = 0; n < set.frames; ++n) writeFile(spritePath(set, n), randomBytes(64, seed++));
    }
    const std::string png = makePng(4, 4, std::vector<uint32_t>(16, ~0u));
    writeFile("image/other/remain.png", png.substr(0, png.size() / 2));  // truncated
    writeFile("image/other/flag.png", "");
    // A directory where a file is expected is one more way for a load to fail, and must also end
    // in -1.
    fs::create_directories("image/other/bullet.png");
    // 20 bytes are fewer than the 44 of a plain WAV header, so no sample data is left.
    for (const char* file : soundFiles) writeFile(file, makeWav(30).substr(0, 20));
    writeFile("font/FAMania/FAMania2.6.TTF", randomBytes(2048, 99));
    load();
    for (int32_t handle : spriteHandles) EXPECT_EQ(handle, -1);
    for (int32_t handle : soundHandles) EXPECT_EQ(handle, -1);
    EXPECT_EQ(remainGraph, -1);
    EXPECT_EQ(flagGraph, -1);
    EXPECT_EQ(bulletGraph, -1);
    // The font failed, so the faces come from the system's substitute.
    // One line for the font (the image decoder may add its own complaints).
    EXPECT_NE(startupErrors.find("フォント読込失敗\n"), std::string::npos) << startupErrors;
    EXPECT_GE(font20, 0);
    EXPECT_GE(font40, 0);
    EXPECT_GE(font80, 0);
    EXPECT_EQ(release(), "remove failure\n");
}

TEST_F(AssetCatalogue, NoFontMessagesWhenTheFontLoads) {
    fs::create_directories("font/FAMania");
    fs::copy_file(testsupport::assetDir() / "font/FAMania/FAMania2.6.TTF", "font/FAMania/FAMania2.6.TTF");
    load();
    // Images, sounds and music are absent here, so this also shows that missing ones put nothing
    // on stderr.
    EXPECT_EQ(startupErrors, "");
    EXPECT_GE(font80, 0);
    EXPECT_EQ(release(), "");
}

TEST(NewGame, BeginsOnTheTitleAtFrameZeroWithTheGeneratorSeeded) {
    GameState game = newGame(5489u, 3);
    EXPECT_EQ(game.scene, Scene::Title);
    EXPECT_EQ(game.frameCount, 0u);
    EXPECT_EQ(game.musicTracks, 3);
    // This is the first output of the standard 32-bit Mersenne Twister seeded with 5489. It pins
    // the algorithm and the seeding, and fails if newGame has already drawn a number.
    EXPECT_EQ(nextRandom(game.random), 3499211612u);
}

}  // namespace
