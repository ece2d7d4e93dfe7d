// Playing a replay: jumps land where playing through lands, the window's
// keys steer it, and the binary prints the saved match's trace or refuses
// a file that is not one.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/checksum.h"
#include "replay/replay_file.h"
#include "replay/replay_player.h"
#include "replay/replay_viewer.h"
#include "settings/key_bindings.h"
#include "tests/replay_fixture.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::runGame;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

const std::string assets = testsupport::assetDir().string();

// The first match of the three: red wins it, about 2700 frames.
class ReplayPlaying : public ::testing::Test {
protected:
    // Runs once, before the first test. One session and one straight play-through serve the whole
    // suite, and the tests only read what is stored here.
    static void SetUpTestSuite() {
        folder = new ScopedWorkDir;
        const auto session = replaytest::playSession(folder->path(), 11, 2800, replaytest::threeMatches);
        ASSERT_GE(session.files.size(), 1u);
        std::string problem;
        saved = new replay::Replay;
        ASSERT_TRUE(replay::readFile(session.files[0], *saved, problem)) << problem;
        // Played straight through: the game and the music at every position.
        ReplayPlayer player(*saved);
        Effects effects;
        // Position 0 is recorded before any frame has run, so sums[n] and music[n] belong to the
        // game after n frames, and both end up one longer than the list of frames.
        sums.push_back(checksum(player.game()));
        music.push_back(player.music());
        while (!player.atEnd()) {
            player.step(effects);
            sums.push_back(checksum(player.game()));
            music.push_back(player.music());
        }
    }
    static void TearDownTestSuite() {
        delete saved;
        delete folder;
    }

    static void expectAtPosition(const ReplayPlayer& player, uint32_t position) {
        // A hard stop, because position indexes the two lists below.
        ASSERT_EQ(player.position(), position);
        EXPECT_EQ(checksum(player.game()), sums[position]) << "at " << position;
        EXPECT_EQ(player.music(), music[position]) << "at " << position;
        // A position counts the frames already run, and the frame shown is the last of them. With
        // a first frame of 10, position 2 shows 11; positions 0 and 1 both show 10, as nothing has
        // run yet at 0.
        EXPECT_EQ(player.shownFrame(), saved->firstFrame() + (position == 0 ? 0 : position - 1));
    }

    static inline ScopedWorkDir* folder = nullptr;
    static inline replay::Replay* saved = nullptr;
    static inline std::vector<uint64_t> sums;
    static inline std::vector<int32_t> music;
};

TEST_F(ReplayPlaying, JumpsLandOnTheStateThatPlayingThroughReaches) {
    const uint32_t every = ReplayPlayer::snapshotEvery;
    const uint32_t length = static_cast<uint32_t>(saved->frames.size());
    ASSERT_GT(length, 2000u);
    ReplayPlayer player(*saved);
    Effects effects;
    for (int i = 0; i < 1000; ++i) player.step(effects);
    // Back and forth between the copies taken so far, past them into frames
    // never run, onto a copy's own position and the frames either side of it.
    const uint32_t targets[] = {700,       999,  1000, 0,      1,          every - 1, every,
                                every + 1, 1500, 1440, length, length - 1, 3,         length};
    for (uint32_t target : targets) {
        player.seek(target);
        expectAtPosition(player, target);
    }
    // A target past the end is held to the end: 2741 + 50 still lands on 2741.
    player.seek(length + 50);
    expectAtPosition(player, length);
    EXPECT_TRUE(player.endMatches());
}

TEST_F(ReplayPlaying, AJumpBackRunsOnFromTheNearestCopyNotFromTheStart) {
    ReplayPlayer player(*saved);
    Effects effects;
    for (int i = 0; i < 2000; ++i) player.step(effects);
    // framesRun() counts the frames simulated, so the differences measure what a jump costs.
    // Starting over would cost as many frames as the target's position; a jump from a copy must
    // stay under one interval between copies.
    const uint64_t before = player.framesRun();
    player.seek(2000 - ReplayViewer::jumpFrames);
    EXPECT_LT(player.framesRun() - before, ReplayPlayer::snapshotEvery);
    // Forward again over frames already run: from the copies, not from here.
    const uint64_t again = player.framesRun();
    player.seek(1990);
    EXPECT_LT(player.framesRun() - again, ReplayPlayer::snapshotEvery);
    expectAtPosition(player, 1990);
}

KeySnapshot pressing(std::initializer_list<int> keys) {
    KeySnapshot k{};
    for (int key : keys) k[static_cast<size_t>(key)] = 1;
    return k;
}

TEST_F(ReplayPlaying, TheWindowsKeysPauseStepChangeSpeedAndJump) {
    constexpr int space = scan::Space, period = scan::Period;
    const uint32_t length = static_cast<uint32_t>(saved->frames.size());
    ReplayPlayer player(*saved);
    ReplayViewer viewer(player);
    Effects toPlay;
    constexpr int none = -1;
    // One tick with `key` down, then one with none (so the next press is new).
    auto press = [&](int key) {
        // tick() returns true as long as the viewer is to stay open; Escape, further down, makes
        // it return false.
        EXPECT_TRUE(viewer.tick(key == none ? KeySnapshot{} : pressing({key}), toPlay));
        EXPECT_TRUE(viewer.tick({}, toPlay));
    };
    struct Step {
        int key;
        uint32_t position;  // after the press and the tick that follows it
        bool paused;
        const char* status;
    };
    // A press is two ticks, and its change applies from the first of them. Space at 3 resumes at
    // 8x: 3 + 2 * 8 = 19. Right gives 19 + 300 + 16 = 335, Left 335 - 300 + 16 = 51, and the next
    // Left stops at 0 and then plays 16. Below 1x the fractions add up: at 0.5x two ticks run one
    // frame, while 0.25x needs four ticks, so 31 stays for one press and then becomes 32. The
    // speed goes no higher than 8 and no lower than 0.25.
    const Step steps[] = {
        {none, 2, false, "REPLAY 0:00 / 0:45  X1"},
        {space, 2, true, "REPLAY 0:00 / 0:45  X1  PAUSED"},
        {period, 3, true, "REPLAY 0:00 / 0:45  X1  PAUSED"},
        {scan::Up, 3, true, "REPLAY 0:00 / 0:45  X2  PAUSED"},
        {scan::Up, 3, true, "REPLAY 0:00 / 0:45  X4  PAUSED"},
        {scan::Up, 3, true, "REPLAY 0:00 / 0:45  X8  PAUSED"},
        {scan::Up, 3, true, "REPLAY 0:00 / 0:45  X8  PAUSED"},
        {space, 19, false, "REPLAY 0:00 / 0:45  X8"},
        {scan::Right, 19 + 300 + 16, false, "REPLAY 0:05 / 0:45  X8"},
        {scan::Left, 35 + 16, false, "REPLAY 0:00 / 0:45  X8"},
        {scan::Left, 16, false, "REPLAY 0:00 / 0:45  X8"},
        {scan::Down, 24, false, "REPLAY 0:00 / 0:45  X4"},
        {scan::Down, 28, false, "REPLAY 0:00 / 0:45  X2"},
        {scan::Down, 30, false, "REPLAY 0:00 / 0:45  X1"},
        {scan::Down, 31, false, "REPLAY 0:00 / 0:45  X0.5"},
        {scan::Down, 31, false, "REPLAY 0:00 / 0:45  X0.25"},
        {scan::Down, 32, false, "REPLAY 0:00 / 0:45  X0.25"},
        {scan::R, 0, false, "REPLAY 0:00 / 0:45  X0.25"},
    };
    for (const Step& s : steps) {
        press(s.key);
        EXPECT_EQ(player.position(), s.position) << s.status;
        EXPECT_EQ(viewer.paused(), s.paused) << s.status;
        EXPECT_EQ(viewer.band().status, s.status);
        // However the position was reached, the game there must equal the one from playing
        // straight through, so a higher speed may not leave out frames.
        EXPECT_EQ(checksum(player.game()), sums[player.position()]) << s.status;
    }

    // At 8x to the end, where it stops; Space there plays it again.
    for (int i = 0; i < 5; ++i) press(scan::Up);
    // At 8 frames a tick, 2741 frames take at most 343 ticks, so 400 is enough, and the bound
    // keeps a player that does not end from hanging the test.
    for (int i = 0; i < 400 && !player.atEnd(); ++i) viewer.tick({}, toPlay);
    EXPECT_TRUE(player.atEnd());
    EXPECT_EQ(viewer.band().status, "REPLAY 0:45 / 0:45  X8  END");
    EXPECT_DOUBLE_EQ(viewer.band().progress, 1.0);
    press(space);
    // Space at the end goes back to 0 and plays on at 8x: 2 * 8 = 16.
    EXPECT_EQ(player.position(), 16u);
    EXPECT_FALSE(viewer.tick(pressing({scan::Escape}), toPlay));
    // The positions and the 0:45 above depend on this length: frames 10 to 2750 inclusive are
    // 2741, and 2741 / 60 is 45.7, shown rounded down.
    EXPECT_EQ(length, 2741u);
}

TEST_F(ReplayPlaying, AfterAJumpTheMusicIsWhatItIsThere) {
    ReplayPlayer player(*saved);
    ReplayViewer viewer(player);
    Effects toPlay;
    // Writes out only the music effects, in order, so that the checks below also fix that the stop
    // comes before the start.
    auto kinds = [&] {
        std::string text;
        for (const Effect& e : toPlay.list()) {
            const auto* started = std::get_if<effect::Music>(&e);
            if (started) text += "music " + std::to_string(started->track) + ";";
            if (std::holds_alternative<effect::MusicStop>(e)) text += "stop;";
        }
        return text;
    };
    const std::string track = std::to_string(music[1]);
    ASSERT_GE(music[1], 0);
    viewer.tick(pressing({scan::Right}), toPlay);  // from the start, before any music: it starts
    // The frame that starts the music is jumped over here, so the start has to come from the jump
    // itself.
    EXPECT_EQ(kinds(), "stop;music " + track + ";");
    viewer.tick({}, toPlay);
    EXPECT_EQ(kinds(), "");
    viewer.tick(pressing({scan::R}), toPlay);  // back where the first frame starts it again
    // Two starts, one for the jump and one for the first frame, would fail here.
    EXPECT_EQ(kinds(), "stop;music " + track + ";");
}

TEST(ReplayClock, MinutesAndSeconds) {
    // Sixty frames make a second and the rest is dropped, so 59 is still 0:00. The last, 36540, is
    // 10 * 3600 + 9 * 60: minutes are not padded, seconds keep two digits.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0:00"}, {59, "0:00"}, {60, "0:01"}, {600, "0:10"}, {3599, "0:59"}, {3600, "1:00"}, {36000 + 540, "10:09"}};
    for (const auto& [frames, text] : cases) EXPECT_EQ(clockText(frames), text) << frames;
}

// The binary: the saved match's trace, frame numbers and the computer's line
// included, then its exit line.
TEST(ReplayRun, HeadlessPrintsTheSavedMatchsTraceAsTheLiveRunPrintedIt) {
    ScopedWorkDir dir;
    const auto session = replaytest::playSession(dir.path(), 8, 1500, replaytest::threeMatches, 1);
    ASSERT_EQ(session.files.size(), 1u);
    replay::Replay r;
    std::string problem;
    ASSERT_TRUE(replay::readFile(session.files[0], r, problem));
    // Cut from the live trace and not built from a ReplayPlayer, whose effects lack the computer's
    // line.
    std::string expected;
    for (const std::string& line : replaytest::traceBetween(session.trace, r.firstFrame(), r.lastFrame()))
        expected += line + "\n";
    expected += std::to_string(r.lastFrame()) + " exit 0\n";

    const auto run = runGame("--headless --trace --replay " + session.files[0], assets);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected);
}

TEST(ReplayRun, AReplayThatPlaysOutOtherwiseSaysSoAndExitsWith3) {
    ScopedWorkDir dir;
    const auto session = replaytest::playSession(dir.path(), 8, 300, replaytest::threeMatches);
    replay::Replay r;
    std::string problem;
    ASSERT_TRUE(replay::readFile(session.files[0], r, problem));
    // One bit of the recorded end checksum is changed before encode() seals the file, so the file
    // itself reads well and only the comparison after the last frame fails.
    r.header.endChecksum ^= 1;
    // Lets the message be seen to quote the version stored in the file, not the one that is
    // running.
    r.header.gameVersion = "0.9.0";
    const std::vector<uint8_t> bytes = replay::encode(r);
    writeFile("other.replay", std::string(bytes.begin(), bytes.end()));
    const auto run = runGame("--headless --trace --replay " + (dir.path() / "other.replay").string(), assets);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "hollowdrawn: --replay: " + (dir.path() / "other.replay").string() +
                           ": the match plays out otherwise than it was saved (by version 0.9.0)\n");
    // The match is still played and traced to its last frame, 299 for 300 frames counted from 0;
    // the mismatch shows in the exit code and the error text.
    EXPECT_NE(run.out.find("10 scene battle\n"), std::string::npos);
    EXPECT_NE(run.out.find("299 exit 3\n"), std::string::npos);
}

TEST(ReplayRun, FilesThatAreNoReplayOrCannotGoWithTheOtherSwitchesStopBeforeAnythingOpens) {
    ScopedWorkDir dir;
    const auto session = replaytest::playSession(dir.path(), 8, 300, replaytest::threeMatches);
    const std::string good = testsupport::readFile(session.files[0]);
    std::string later = good;
    later[8] = 7;
    writeFile("later.replay", later);
    writeFile("short.replay", good.substr(0, good.size() / 2));
    // One byte is replaced at the same length, so the size is right and the checksum has to catch
    // it.
    writeFile("damaged.replay", good.substr(0, 100) + "X" + good.substr(101));
    writeFile("keys.replay", "10 W down\n");
    fs::create_directory("folder.replay");
    // resize_file() needs an existing file, so an empty one is made first.
    writeFile("huge.replay", "");
    fs::resize_file("huge.replay", (64u << 20) + 1);  // sparse: no disk taken
    const std::string here = dir.path().string() + "/";
    struct Case {
        std::string args;
        std::string error;
    };
    // The refusals concern the file's content, the kind of path, or the switches. /dev/zero has no
    // end, so it must be turned away by its kind and not read through. The last two put the other
    // switch after and before --replay, as the order must not matter.
    const Case cases[] = {
        {"--replay " + here + "later.replay",
         "--replay: " + here + "later.replay: made by a later version of the game (replay format 7; this one reads 1)"},
        {"--replay " + here + "short.replay", "--replay: " + here + "short.replay: cut short (" +
                                                  std::to_string(good.size() / 2) + " of " +
                                                  std::to_string(good.size()) + " bytes)"},
        {"--replay " + here + "damaged.replay",
         "--replay: " + here + "damaged.replay: damaged (its checksum does not match)"},
        {"--replay " + here + "keys.replay", "--replay: " + here + "keys.replay: not a replay file"},
        {"--replay " + here + "folder.replay", "--replay: " + here + "folder.replay: is a directory"},
        {"--replay " + here + "missing.replay", "--replay: " + here + "missing.replay: No such file or directory"},
        {"--replay /dev/zero", "--replay: /dev/zero: not a regular file"},
        {"--replay " + here + "huge.replay", "--replay: " + here + "huge.replay: not a replay file (too large)"},
        {"--replay=", "--replay: empty file name"},
        {"--replay " + session.files[0] + " --cpu blue",
         "--replay: cannot be combined with --host, --join, --cpu, --input, --record or --synctest"},
        {"--join localhost --replay " + session.files[0],
         "--replay: cannot be combined with --host, --join, --cpu, --input, --record or --synctest"},
    };
    for (const Case& c : cases) {
        const auto run = runGame("--headless --trace " + c.args, assets);
        // Exit code 2 is a refusal before playing, unlike the 3 of a match that played out
        // otherwise. The empty output shows that no frame was traced.
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_EQ(run.err, "hollowdrawn: " + c.error + "\n");
        EXPECT_EQ(run.out, "") << c.args;
    }
}

}  // namespace
