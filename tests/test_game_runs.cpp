// End-to-end runs of the real binary, headless, driven by key scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::runGame;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

const std::string assets = testsupport::assetDir().string();

// A short match opening: start from the title, red steps and shoots, R leaves.
const char* const openingScript =
    "3 W down\n5 W up\n"
    "200 D down\n202 D up\n"
    "260 W down\n262 W up\n"
    "300 LEFT down\n301 LEFT up\n"
    "330 R down\n331 R up\n";

TEST(GameRun, EscapeHeldOnTheFirstFrameExitsAtOnce) {
    ScopedWorkDir dir;
    writeFile("esc.keys", "0 ESCAPE down\n");
    auto run = runGame("--headless --trace --input " + (dir.path() / "esc.keys").string(), assets);
    EXPECT_EQ(run.exitCode, 0);
    // The whole output is compared, so the run must end on frame 0 without tracing a scene or a
    // phase.
    EXPECT_EQ(run.out, "0 exit 0\n");
}

TEST(GameRun, ShootKeyOnTheTitleStartsAMatchAndFramesEndsTheRun) {
    ScopedWorkDir dir;
    // The shoot keys of both sides go down on the same frame, yet only one match may start.
    writeFile("start.keys", "3 W down\n3 UP down\n4 W up\n4 UP up\n");
    auto run =
        runGame("--headless --trace --seed 1 --frames 20 --input " + (dir.path() / "start.keys").string(), assets);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("3 phase Intro round 1 red 0 blue 0 time 1500\n3 scene battle\n3 sound 22\n"),
              std::string::npos)
        << run.out;
    // The first and last occurrence agree when the text appears once; the check above has already
    // shown that it is there.
    EXPECT_EQ(run.out.find("scene battle"), run.out.rfind("scene battle"));  // one match only
    EXPECT_NE(run.out.find("4 action red Stand cell 0\n"), std::string::npos);
    // Frames count from 0, so a run of 20 ends on frame 19.
    EXPECT_TRUE(run.out.ends_with("19 exit 0\n")) << run.out;
}

TEST(GameRun, RecordingReplaysToTheSameTrace) {
    ScopedWorkDir dir;
    writeFile("in.keys", openingScript);
    const std::string common = "--headless --trace --seed 42 --frames 400 ";
    // This run plays the script and records its keys at the same time. The replay then takes the
    // recording as input, with the same seed and frame count, so the keys are the one thing that
    // could differ.
    auto first = runGame(
        common + "--input " + (dir.path() / "in.keys").string() + " --record " + (dir.path() / "rec.keys").string(),
        assets);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto replay = runGame(common + "--input " + (dir.path() / "rec.keys").string(), assets);
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(first.out, replay.out);
    // Two traces in which nothing happened would match as well, so these checks make sure that red
    // reached cell 1, fired, and that the title came up.
    EXPECT_NE(first.out.find(" fire red cell 1 height 86 ammo 4"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(" scene title"), std::string::npos);
}

TEST(GameRun, SameScriptAndSeedGiveIdenticalTracesAndScreenshots) {
    ScopedWorkDir dir;
    writeFile("in.keys", openingScript);
    std::string outputs[2];
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        // Each run writes its own file; with a shared name, a second run that wrote nothing would
        // leave the first picture to be read again.
        std::string shot = (dir.path() / ("shot" + std::to_string(i) + ".png")).string();
        auto run = runGame("--headless --trace --seed 9 --frames 300 --screenshot 270:" + shot + " --input " +
                               (dir.path() / "in.keys").string(),
                           assets);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        outputs[i] = run.out;
        pictures[i] = testsupport::readFile(shot);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // Two empty strings would also be equal, so one of them must be shown to hold data.
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(GameRun, BadSwitchesExitWithCodeTwoBeforeAnythingRuns) {
    ScopedWorkDir dir;
    // The first line is valid and the second is not, so the expected message can prove that the
    // right line number is reported.
    writeFile("bad.keys", "1 W down\n2 W sideways\n");
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--headless --frames x", "hollowdrawn: --frames: 'x' is not a whole number from 1 to 4294967295\n"},
        {"--headless --input missing.keys", "hollowdrawn: --input: missing.keys: No such file or directory\n"},
        {"--headless --input bad.keys", "hollowdrawn: --input: bad.keys:2: expected 'down' or 'up', not 'sideways'\n"},
        {"--headless --seed -1", "hollowdrawn: --seed: '-1' is not a whole number from 0 to 4294967295\n"},
    };
    for (const Case& c : cases) {
        // Tracing is on, so an empty standard output shows that no frame was traced, not even an
        // exit line.
        auto run = runGame("--trace " + c.args, dir.path());
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

TEST(GameRun, OutputsThatCannotBeWrittenAreErrors) {
    ScopedWorkDir dir;
    auto record = runGame("--headless --frames 2 --record /nonexistent/dir/rec.keys", dir.path());
    EXPECT_EQ(record.exitCode, 2);
    EXPECT_EQ(record.err, "hollowdrawn: --record: /nonexistent/dir/rec.keys: No such file or directory\n");
    auto shot = runGame("--headless --frames 2 --screenshot 1:/nonexistent/dir/a.png", dir.path());
    EXPECT_EQ(shot.exitCode, 2);
    EXPECT_NE(shot.err.find("--screenshot: /nonexistent/dir/a.png"), std::string::npos);
    // A directory now stands where the picture should go: the path exists but cannot be written as
    // a file, unlike the missing parent directory above.
    fs::create_directory("adir");
    auto onDir = runGame("--headless --frames 2 --screenshot 1:adir", dir.path());
    EXPECT_EQ(onDir.exitCode, 2);
    EXPECT_EQ(onDir.err, "hollowdrawn: --screenshot: adir: is a directory\n");
}

TEST(GameRun, NoDisplayExitsMinusOneBeforeLoadingAnything) {
    ScopedWorkDir dir;  // no font here: had start-up got that far, it would say so
    // With the three variables unset the environment names no display and no video driver, and
    // --headless is left out so that a window is asked for.
    auto noDisplay = testsupport::runCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" HOLLOWDRAWN_BINARY "' --trace -window", dir.path());
    // On POSIX a parent sees only the low eight bits of an exit status, so -1 arrives as 255,
    // while the trace prints it as -1.
    EXPECT_EQ(noDisplay.exitCode, 255);
    EXPECT_EQ(noDisplay.out, "0 exit -1\n");
    EXPECT_EQ(noDisplay.err.find("フォント"), std::string::npos) << noDisplay.err;
    // Whatever SDL or its libraries print, our own line names the cause and the way out.
    EXPECT_NE(noDisplay.err.find("hollowdrawn: no display could be opened (DISPLAY is not set); --headless runs "
                                 "without one\n"),
              std::string::npos)
        << noDisplay.err;

    // Here DISPLAY is set but cannot be opened, so the message must quote its value instead of
    // saying that it is not set.
    auto unreachable = testsupport::runCommand(
        "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4095 '" HOLLOWDRAWN_BINARY "' -window", dir.path());
    EXPECT_EQ(unreachable.exitCode, 255);
    EXPECT_NE(unreachable.err.find("no display could be opened (SDL could not open DISPLAY=:4095)"), std::string::npos)
        << unreachable.err;
}

// Every asset missing, then every asset damaged: the game still reaches the
// title, starts a match, plays a round opening and exits 0.
TEST(GameRun, RunsWithoutAssetsAndWithDamagedAssets) {
    ScopedWorkDir empty;
    writeFile("play.keys", openingScript);
    // The full path lets the second run, which is given the damaged directory, use this same
    // script.
    const std::string script = (empty.path() / "play.keys").string();
    auto bare = runGame("--headless --trace --seed 3 --frames 400 --input " + script, empty.path());
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("scene battle"), std::string::npos);
    EXPECT_NE(bare.err.find("フォント読込失敗"), std::string::npos);
    EXPECT_NE(bare.err.find("remove failure"), std::string::npos);

    ScopedWorkDir damaged;
    // The fixed seed gives the same sequence of draws on each run; which file gets which draw
    // follows the directory iteration order, which the standard leaves open.
    std::mt19937 gen(5);
    for (const auto& entry : fs::recursive_directory_iterator(assets)) {
        if (!entry.is_regular_file()) continue;
        // Each damaged copy keeps its relative path, so the game still finds it under its usual
        // name.
        fs::path target = damaged.path() / fs::relative(entry.path(), assets);
        std::string bytes = testsupport::readFile(entry.path());
        // A cut file starts correctly and ends early, 900 bytes becoming 300, while a random one
        // keeps its length but has wrong content from the start, so loaders meet both kinds of
        // damage.
        if (gen() % 2 == 0) {
            bytes.resize(bytes.size() / 3);  // truncated
        } else {
            for (char& c : bytes) c = static_cast<char>(gen());  // random bytes
        }
        writeFile(target, bytes);
    }
    auto broken = runGame("--headless --trace --seed 3 --frames 400 --input " + script, damaged.path());
    EXPECT_EQ(broken.exitCode, 0) << broken.err;
    EXPECT_NE(broken.out.find("scene battle"), std::string::npos);
    // Ending on frame 399 shows that the run lasted all 400 frames and did not stop early.
    EXPECT_TRUE(broken.out.ends_with("399 exit 0\n"));
}

}  // namespace
