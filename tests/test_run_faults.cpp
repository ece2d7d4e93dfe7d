// What the machine around the game may lack or get wrong: no audio device,
// odd names in the music folder, output files that cannot be written, and a
// whole match played out under the leak checker of the sanitizer build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "game/advance.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::runCommand;
using testsupport::runGame;
using testsupport::ScopedEnv;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

const std::string assets = testsupport::assetDir().string();

// Runs the body with the shipped assets as the working directory.
class InAssetFolder {
public:
    InAssetFolder() : old_(fs::current_path()) { fs::current_path(assets); }
    ~InAssetFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

int shippedTrackCount() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(testsupport::assetDir() / "sound/bgm")) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".mp3" || ext == ".ogg") ++count;
    }
    return count;
}

TEST(RunFaults, NoAudioDeviceLeavesEverySoundEmptyAndTheGamePlaysOn) {
    // A real (if invisible) window; only headless runs force the dummy mixer.
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "no-such-audio-driver");
    InAssetFolder inAssets;
    platform::InitOptions options;
    options.windowed = true;
    ASSERT_EQ(platform::init(options), 0);
    initGame();
    for (int32_t handle : soundHandles) EXPECT_EQ(handle, -1);
    EXPECT_EQ(bgmCount(), shippedTrackCount());  // failed tracks keep their slots
    for (int32_t handle : musicHandles) EXPECT_EQ(handle, -1);
    EXPECT_GE(spriteHandles[0], 0);  // pictures are unaffected
    EXPECT_GE(font40, 0);

    // Start a match (start sound and music requests on empty handles), fight a
    // little, shoot, and leave with R.
    GameState game = newGame(1, bgmCount());
    Effects effects;
    KeySnapshot keys{};
    keys[scan::W] = 1;
    advance(game, keys, effects);
    playEffects(effects);
    ASSERT_EQ(game.scene, Scene::Battle);
    for (int frame = 0; frame < 200 && game.scene == Scene::Battle; ++frame) {
        keys[scan::W] = frame == 190 ? 1 : 0;
        keys[scan::R] = frame == 199 ? 1 : 0;
        advance(game, keys, effects);
        playEffects(effects);
    }
    EXPECT_EQ(game.scene, Scene::Title);
    EXPECT_EQ(game.players[0].action, Shot);
    releaseGame();
    platform::end();
}

TEST(RunFaults, NoAudioDeviceUnderARealDisplayPlaysTheSameAsHeadless) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_FAIL() << "xvfb-run is not installed";
    ScopedWorkDir dir;
    writeFile("opening.keys", "3 W down\n5 W up\n190 D down\n192 D up\n230 W down\n232 W up\n236 UP down\n238 UP up\n");
    const std::string args = "--trace --seed 4 --frames 280 --input " + (dir.path() / "opening.keys").string();
    auto headless = runGame("--headless " + args, assets);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    // Mesa's software GL driver leaks a little and is unloaded before the leak
    // report, which leaves nothing to name in a suppression: the leak check is
    // left to the headless runs, which go through all of our code.
    // The window keeps its match as a replay: in the test's folder.
    auto windowed = runCommand(
        "xvfb-run -a -s '-screen 0 800x600x24 -noreset' env -u SDL_VIDEODRIVER "
        "SDL_AUDIODRIVER=no-such-audio-driver ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME='" +
            dir.path().string() + "' XDG_CONFIG_HOME='" + dir.path().string() + "' '" HOLLOWDRAWN_BINARY "' -window " +
            args,
        assets);
    EXPECT_EQ(windowed.exitCode, 0) << windowed.err;
    EXPECT_EQ(windowed.out, headless.out);
    EXPECT_NE(headless.out.find(" sound 20\n"), std::string::npos);  // shots were requested all the same
}

TEST(RunFaults, MusicFolderWithOddNames) {
    ScopedWorkDir dir;
    const std::string tune = testsupport::readFile(testsupport::sourceDir() / "tests/fixtures/tone.ogg");
    const std::string names[] = {
        "with  spaces in it .ogg", "\xff\xfe\x80 not utf-8 \xe9.ogg", "line\nbreak.mp3", "-window.ogg",
        "UPPER CASE.OGG",          std::string(245, 'a') + ".ogg",  // 249 bytes: the longest that fits the path buffer
    };
    for (const std::string& name : names) writeFile(dir.path() / "sound/bgm" / name, tune);
    // Damaged, and named like printf directives, for the decoders' error paths.
    writeFile(dir.path() / "sound/bgm/%s%n%x%%.mp3", "ID3 but nothing after it");
    writeFile(dir.path() / "sound/bgm" / (std::string(246, 'b') + ".ogg"), tune);  // 250 bytes: skipped
    const int expected = 7;

    std::string script;
    for (int i = 0; i < 24; ++i) {  // start a match and leave it with R, again and again
        const int f = 3 + 8 * i;
        script += std::to_string(f) + " W down\n" + std::to_string(f + 1) + " W up\n";
        script += std::to_string(f + 4) + " R down\n" + std::to_string(f + 5) + " R up\n";
    }
    writeFile("leave.keys", script);
    auto run = runGame("--headless --trace --seed 21 --frames 220 --input " + (dir.path() / "leave.keys").string(),
                       dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::set<int> tracks;
    for (size_t at = run.out.find(" music "); at != std::string::npos; at = run.out.find(" music ", at + 1)) {
        const std::string rest = run.out.substr(at + 7, run.out.find('\n', at) - at - 7);
        if (rest != "stop") tracks.insert(std::stoi(rest));
    }
    ASSERT_FALSE(tracks.empty()) << run.out;
    EXPECT_GE(*tracks.begin(), 0);
    EXPECT_LT(*tracks.rbegin(), expected);
    EXPECT_GE(tracks.size(), 4u);
    // No font here; the MP3 decoder may add notes about the damaged track.
    EXPECT_EQ(run.err.rfind("フォント読込失敗\n", 0), 0u) << run.err;
    EXPECT_TRUE(run.err.ends_with("remove failure\n")) << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}

TEST(RunFaults, OutputsThatFailWhileWritingAreReportedWithANonZeroExit) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    ScopedWorkDir dir;
    writeFile("keys", "1 W down\n2 W up\n");
    // Opening works; every write fails with ENOSPC.
    auto record =
        runGame("--headless --trace --frames 5 --record /dev/full --input " + (dir.path() / "keys").string(), assets);
    EXPECT_EQ(record.exitCode, 1);
    EXPECT_EQ(record.err, "hollowdrawn: --record: /dev/full: could not write the file\n");
    EXPECT_TRUE(record.out.ends_with("4 exit 1\n")) << record.out;
    auto shot = runGame("--headless --trace --frames 5 --screenshot 2:/dev/full", assets);
    EXPECT_EQ(shot.exitCode, 1);
    EXPECT_EQ(shot.err.rfind("hollowdrawn: --screenshot: /dev/full: ", 0), 0u) << shot.err;
    EXPECT_TRUE(shot.out.ends_with("4 exit 1\n")) << shot.out;
}

TEST(RunFaults, OutputPathsThatCannotBeOpenedStopTheRunBeforeItStarts) {
    ScopedWorkDir dir;
    writeFile("plain", "a file, not a folder");
    fs::create_directory("folder");
    fs::create_symlink("loop", "loop");
    struct Case {
        std::string args;
        std::string error;
    };
    const Case cases[] = {
        {"--record folder", "hollowdrawn: --record: folder: Is a directory\n"},
        {"--record plain/rec.keys", "hollowdrawn: --record: plain/rec.keys: Not a directory\n"},
        {"--record loop", "hollowdrawn: --record: loop: Too many levels of symbolic links\n"},
        {"--screenshot 1:plain/a.png", "hollowdrawn: --screenshot: plain/a.png: cannot write in plain\n"},
    };
    for (const Case& c : cases) {
        auto run = runGame("--headless --trace --frames 3 " + c.args, dir.path());
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_EQ(run.err, c.error) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
    }
}

// Red walks to the flag cell every round while blue shoots until its gun is
// empty: a whole match to five wins, the result, the way back to the title,
// and a second match begun. Under the sanitizer build the binary is checked
// for leaks at exit, and a leak fails the run.
TEST(RunFaults, WholeMatchToTheTitleAndBackLeaksNothing) {
    ScopedWorkDir dir;
    // W at 3600 comes a little after the title has returned (at 3531 with this
    // play) and starts the second match.
    std::multimap<int, std::string> lines{{3, "W down"}, {4, "W up"}, {3600, "W down"}, {3601, "W up"}};
    for (int f = 10; f < 5600; f += 31) lines.insert({{f, "D down"}, {f + 1, "D up"}});
    for (int f = 204; f < 1400; f += 97) lines.insert({{f, "UP down"}, {f + 1, "UP up"}});
    std::string script;
    for (const auto& [frame, change] : lines) script += std::to_string(frame) + " " + change + "\n";
    writeFile("match.keys", script);
    auto run =
        runGame("--headless --trace --seed 8 --frames 5700 --input " + (dir.path() / "match.keys").string(), assets);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err;
    const size_t over = run.out.find(" phase MatchOver ");
    ASSERT_NE(over, std::string::npos) << run.out;
    const size_t title = run.out.find(" scene title\n", over);
    ASSERT_NE(title, std::string::npos);
    EXPECT_NE(run.out.find(" hit red ", 0), std::string::npos);
    EXPECT_NE(run.out.find(" scene battle\n", title), std::string::npos);  // the second match
    EXPECT_TRUE(run.out.ends_with("5699 exit 0\n"));
}

// releaseGame gives back every handle it owns before the platform's end
// call, which would otherwise free them quietly.
TEST(RunFaults, ReleaseGameGivesBackEverySoundAndSprite) {
    InAssetFolder inAssets;
    platform::InitOptions options;
    options.headless = true;
    ASSERT_EQ(platform::init(options), 0);
    initGame();
    const std::vector<int32_t> sprites = spriteHandles;
    ASSERT_GT(bgmCount(), 0);
    ASSERT_GE(soundHandles[se::Shot], 0);
    releaseGame();
    for (int32_t handle : sprites) {
        int w = 0, h = 0;
        if (handle != -1) {
            EXPECT_FALSE(platform::imageSize(handle, &w, &h)) << handle;
        }
    }
    // Every sound slot is free again, so the next sound gets the first handle.
    ASSERT_TRUE(fs::exists("sound/se/attack/shot.wav"));
    const int again = platform::loadSound("sound/se/attack/shot.wav", 3);
    EXPECT_EQ(again, 0);
    platform::releaseSound(again);
    platform::end();
}

}  // namespace
