// The computer opponent in runs of the real binary: its switches, its line
// in the trace, its keys in recordings, and its line on the title screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "screen/frame.h"
#include "seat/computer_seat.h"
#include "shell/options.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::runCommand;
using testsupport::runGame;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

const std::string assets = testsupport::assetDir().string();

// A match against the computer, R back to the title, its level raised with
// the right arrow, a second match, and Escape.
const char* const twoMatches =
    "3 W down\n5 W up\n"
    "900 R down\n901 R up\n"
    "920 RIGHT down\n921 RIGHT up\n"
    "930 D down\n931 D up\n"
    "940 W down\n942 W up\n"
    "1500 ESCAPE down\n";

std::string withoutComputerLines(const std::string& trace) {
    std::istringstream in(trace);
    std::string line, kept;
    while (std::getline(in, line)) {
        if (line.find(" cpu ") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

TEST(ComputerRun, NamesItselfAfterEachMatchStartAndTakesTheLevelChosenOnTheTitle) {
    ScopedWorkDir dir;
    writeFile("two.keys", twoMatches);
    const auto run =
        runGame("--headless --trace --seed 4 --cpu blue --input " + (dir.path() / "two.keys").string(), assets);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("3 scene battle\n3 cpu blue level 2\n3 sound 22\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("940 scene battle\n940 cpu blue level 3\n940 sound 22\n"), std::string::npos);
    std::istringstream in(run.out);
    std::string line;
    int computerLines = 0;
    while (std::getline(in, line)) computerLines += line.find(" cpu ") != std::string::npos;
    EXPECT_EQ(computerLines, 2);
    // It played: blue moved and shot.
    EXPECT_NE(run.out.find(" fire blue "), std::string::npos);

    const auto red = runGame(
        "--headless --trace --seed 4 --cpu red --cpu-level=1 --frames 10 --input " + (dir.path() / "two.keys").string(),
        assets);
    EXPECT_NE(red.out.find("3 scene battle\n3 cpu red level 1\n"), std::string::npos) << red.out;
}

// A level chosen on the very first title frame after a match is the one the
// next match is played at, and the trace names that level.
TEST(ComputerRun, LevelChosenOnTheFirstTitleFrameIsTheOneTheTraceNames) {
    ScopedWorkDir dir;
    writeFile("quick.keys", "3 W down\n5 W up\n100 R down\n101 R up\n101 RIGHT down\n102 RIGHT up\n110 W down\n");
    const auto run = runGame("--headless --trace --seed 4 --cpu blue --cpu-level 2 --frames 120 --input " +
                                 (dir.path() / "quick.keys").string(),
                             assets);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("100 scene title\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("110 scene battle\n110 cpu blue level 3\n"), std::string::npos) << run.out;
}

// The recording holds the computer's keys, so it replays without --cpu to
// the same trace but for the computer's lines; the same seed and keys give
// the same match again.
TEST(ComputerRun, RecordingReplaysWithoutTheComputer) {
    ScopedWorkDir dir;
    writeFile("two.keys", twoMatches);
    const std::string rec = (dir.path() / "rec.keys").string();
    const std::string args = "--headless --trace --seed 9 --input " + (dir.path() / "two.keys").string();
    const auto live = runGame(args + " --cpu blue --cpu-level 3 --record " + rec, assets);
    ASSERT_EQ(live.exitCode, 0) << live.err;
    const auto replay = runGame("--headless --trace --seed 9 --input " + rec, assets);
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_NE(live.out, replay.out);
    EXPECT_EQ(withoutComputerLines(live.out), replay.out);
    const auto again = runGame(args + " --cpu blue --cpu-level 3", assets);
    EXPECT_EQ(again.out, live.out);
    EXPECT_NE(testsupport::readFile(rec).find(" UP down"), std::string::npos);
}

TEST(ComputerRun, BadSwitchesExitWithCodeTwo) {
    ScopedWorkDir dir;
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--cpu green", "hollowdrawn: --cpu: 'green' is not red or blue\n"},
        {"--cpu Blue", "hollowdrawn: --cpu: 'Blue' is not red or blue\n"},
        {"--cpu", "hollowdrawn: --cpu: missing value\n"},
        {"--cpu red --cpu-level 4", "hollowdrawn: --cpu-level: '4' is not a whole number from 1 to 3\n"},
        {"--cpu red --cpu-level=0", "hollowdrawn: --cpu-level: '0' is not a whole number from 1 to 3\n"},
        {"--cpu red --cpu-level hard", "hollowdrawn: --cpu-level: 'hard' is not a whole number from 1 to 3\n"},
        {"--cpu-level 2", "hollowdrawn: --cpu-level: needs --cpu red or --cpu blue\n"},
    };
    for (const Case& c : cases) {
        const auto run = runGame("--headless --trace --frames 5 " + c.args, dir.path());
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_EQ(run.err, c.message) << c.args;
        EXPECT_EQ(run.out, "");
    }
}

// A headless run gives the same trace wherever it runs: the settings file is
// neither read nor written.
TEST(ComputerRun, HeadlessRunsLeaveTheSettingsFileAlone) {
    ScopedWorkDir dir;
    writeFile("two.keys", twoMatches);
    fs::create_directories(dir.path() / "conf" / "hollowdrawn");
    const fs::path file = dir.path() / "conf" / "hollowdrawn" / "settings";
    writeFile(file, "cpu-level=1\n");
    const auto run = runCommand("XDG_CONFIG_HOME='" + (dir.path() / "conf").string() +
                                    "' '" HOLLOWDRAWN_BINARY "' --headless --trace --seed 4 --cpu blue --input " +
                                    (dir.path() / "two.keys").string(),
                                assets);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("3 cpu blue level 2\n"), std::string::npos);
    EXPECT_NE(run.out.find("940 cpu blue level 3\n"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(file), "cpu-level=1\n");
}

// The title's line about the computer shows on every frame in the white
// between the title and the version line, and covers none of either.
TEST(ComputerTitle, LineSitsInTheFreeSpace) {
    const fs::path old = fs::current_path();
    fs::current_path(testsupport::assetDir());
    ASSERT_EQ(platform::init(platform::InitOptions{.headless = true}), 0);
    initGame();
    auto frame = [] {
        const uint32_t* f = compose::frameBuffer();
        return std::vector<uint32_t>(f, f + platform::screenWidth * platform::screenHeight);
    };
    Options options;
    options.headless = true;
    options.cpuSide = 1;
    options.cpuLevel = 2;
    SettingsStore defaults;
    const ComputerSeat seat(options.cpuSide, options.cpuLevel, 1, defaults);
    drawBackdrop();
    const std::vector<uint32_t> backdrop = frame();
    for (uint32_t frameCount : {40u, 5u}) {  // title shown, then hidden by its blinking
        drawTitle(frameCount);
        const std::vector<uint32_t> title = frame();
        seat.drawTitleLine();
        const std::vector<uint32_t> withLine = frame();
        int changed = 0, top = platform::screenHeight, bottom = 0, left = platform::screenWidth, right = 0;
        for (int y = 0; y < platform::screenHeight; ++y) {
            for (int x = 0; x < platform::screenWidth; ++x) {
                const size_t i = static_cast<size_t>(y * platform::screenWidth + x);
                if (withLine[i] == title[i]) continue;
                ++changed;
                EXPECT_EQ(title[i], backdrop[i]) << "the line covers the title's text at " << x << "," << y;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        EXPECT_GT(changed, 500) << frameCount;
        EXPECT_GE(top, 340);
        EXPECT_LT(bottom, 440);
        EXPECT_GE(left, 0);
        EXPECT_LT(right, platform::screenWidth);
        // Centred, give or take the outline.
        EXPECT_LE(std::abs((left + right) - platform::screenWidth), 8) << left << ".." << right;
    }
    EXPECT_EQ(computerTitleLine(1, 2), "COMPUTER PLAYS BLUE  < LEVEL 2 NORMAL >");
    EXPECT_EQ(computerTitleLine(0, 3), "COMPUTER PLAYS RED  < LEVEL 3 HARD >");
    EXPECT_LE(computerTitleLine(0, 2).size() * 20, 800u);
    releaseGame();
    platform::end();
    fs::current_path(old);
}

}  // namespace
