// Replay files: what a session saves (one file a match, cut where the match
// begins and ends), their size, and every way a file can be wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "game/checksum.h"
#include "replay/replay_file.h"
#include "replay/replay_player.h"
#include "tests/replay_fixture.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

// Uses EXPECT because ASSERT works only in a function that returns void. After a failed read the
// test goes on with whatever r then holds.
replay::Replay readOk(const std::string& path) {
    replay::Replay r;
    std::string problem;
    EXPECT_TRUE(replay::readFile(path, r, problem)) << problem;
    return r;
}

// The replay's frames as trace lines, played from its start.
std::vector<std::string> replayedTrace(const replay::Replay& r) {
    ReplayPlayer player(r);
    std::vector<std::string> lines;
    Effects effects;
    while (!player.atEnd()) {
        // Taken before step() runs the frame, so that each effect carries the number of the frame
        // that caused it, as in the live trace these lines are compared with.
        const uint32_t frame = player.game().frameCount;
        player.step(effects);
        for (const Effect& e : effects.list()) lines.push_back(std::to_string(frame) + " " + effectText(e));
    }
    // Equal trace lines alone would not show that the match reached the end state the file
    // records, so this is checked for each caller.
    EXPECT_TRUE(player.endMatches());
    return lines;
}

TEST(ReplayKeeping, EachMatchOfASessionIsOneFileThatPlaysBackToTheSameTrace) {
    ScopedWorkDir dir;
    const auto session =
        replaytest::playSession(dir.path(), 11, replaytest::threeMatchesFrames, replaytest::threeMatches);
    ASSERT_EQ(session.files.size(), 3u);

    struct Expected {
        replay::Ending ending;
        bool decided;
        int redWins;
        const char* firstLine;
        const char* lastLine;
    };
    // Frame numbers are the session's own, not counted from each file's start: the first match
    // runs from 10 to 2750, the second from 2800 to 3100, and the third begins at 3200 and is
    // still going when the session stops.
    const Expected expected[] = {
        {replay::Ending::Title, true, 5, "10 phase Intro round 1 red 0 blue 0 time 1500", "2750 music stop"},
        {replay::Ending::Title, false, 0, "2800 phase Intro round 1 red 0 blue 0 time 1500", "3100 music stop"},
        {replay::Ending::Abandoned, false, 0, "3200 phase Intro round 1 red 0 blue 0 time 1500", ""},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(session.files[i]);
        const replay::Replay r = readOk(session.files[i]);
        const Expected& e = expected[i];
        EXPECT_EQ(r.header.ending, e.ending);
        EXPECT_EQ(r.header.decided, e.decided);
        EXPECT_EQ(r.header.redWins, e.redWins);
        EXPECT_EQ(r.header.blueWins, 0);
        EXPECT_EQ(r.header.mode, replay::Mode::Versus);
        EXPECT_EQ(r.header.gameVersion, HOLLOWDRAWN_VERSION);
        const std::vector<std::string> lines = replayedTrace(r);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), e.firstLine);
        // A row with an empty lastLine has no closing line to check; the full comparison below
        // still covers its end.
        if (*e.lastLine != '\0') {
            EXPECT_EQ(lines.back(), e.lastLine);
        }
        EXPECT_EQ(lines, replaytest::traceBetween(session.trace, r.firstFrame(), r.lastFrame()));
    }
    // The abandoned match runs to the session's last frame.
    EXPECT_EQ(readOk(session.files[2]).lastFrame(), replaytest::threeMatchesFrames - 1);
}

TEST(ReplayKeeping, AWholeMatchTakesAFewKilobytes) {
    ScopedWorkDir dir;
    // Frames 0 to 2799, which stops just before the second match would begin at 2800, so the first
    // file holds a finished match.
    const auto session = replaytest::playSession(dir.path(), 11, 2800, replaytest::threeMatches);
    ASSERT_GE(session.files.size(), 1u);
    const auto size = fs::file_size(session.files[0]);
    std::printf("a whole match of %zu frames: %ju bytes\n", readOk(session.files[0]).frames.size(),
                static_cast<uintmax_t>(size));
    EXPECT_LT(size, 8u * 1024);
}

TEST(ReplayKeeping, AgainstTheComputerTheHeaderNamesItsSideAndLevel) {
    ScopedWorkDir dir;
    // Blue's back key is the right arrow, which on the title raises the level.
    const auto session = replaytest::playSession(dir.path(), 5, 600, replaytest::threeMatches, 1);
    ASSERT_EQ(session.files.size(), 1u);
    const replay::Replay r = readOk(session.files[0]);
    EXPECT_EQ(r.header.mode, replay::Mode::Computer);
    EXPECT_EQ(r.header.seats[0], replay::Seat::Here);
    EXPECT_EQ(r.header.seats[1], replay::Seat::Computer);
    EXPECT_EQ(r.header.levels[1], 3);
    const auto live = replaytest::traceBetween(session.trace, r.firstFrame(), r.lastFrame());
    EXPECT_EQ(live[2], "10 cpu blue level 3");
    // The live run prints a line naming the computer's side and level that the player does not
    // give as an effect, so the replayed trace is one line shorter and cannot be compared whole.
    EXPECT_EQ(replayedTrace(r).size() + 1, live.size());
}

TEST(ReplayKeeping, NothingIsKeptWhenNoFolderIsGivenOrNoneAreToBeKept) {
    ScopedWorkDir dir;
    // Each pass turns keeping off in one way: a real folder with a count of 0, then a count of 1
    // with no folder named.
    for (int kept : {0, 1}) {
        ReplayKeeper keeper;
        if (kept > 0) keeper.keepIn("", kept);
        if (kept == 0) keeper.keepIn(dir.path().string(), 0);
        GameState game = newGame(1, 3);
        keeper.begin(game, {});
        Effects effects;
        // A hundred frames take in the press at frame 10 that begins a match, so there would be
        // something to save if keeping were on.
        for (uint32_t f = 0; f < 100; ++f) {
            advance(game, replaytest::threeMatches(f), effects);
            keeper.frameRun(replaytest::threeMatches(f), effects, game);
        }
        keeper.finish();
        EXPECT_EQ(keeper.lastSaved(), "");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A file made in code from a small session, whole and well formed.
class ReplayDamage : public ::testing::Test {
protected:
    // The 400 frames stop inside the first match. Its file is kept twice: as raw bytes to damage,
    // and decoded, to be spoiled and encoded again. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        const auto session = replaytest::playSession(dir.path(), 3, 400, replaytest::threeMatches);
        ASSERT_EQ(session.files.size(), 1u);
        good = readFile(session.files[0]);
        ASSERT_TRUE(replay::readFile(session.files[0], original, problem)) << problem;
    }

    std::string decodeProblem(const std::string& bytes) {
        replay::Replay r;
        // Cleared first, so that a message left by the previous case cannot make this one pass.
        problem.clear();
        EXPECT_FALSE(replay::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r, problem));
        return problem;
    }
    std::string encoded(const replay::Replay& r) {
        const std::vector<uint8_t> bytes = replay::encode(r);
        return {bytes.begin(), bytes.end()};
    }

    ScopedWorkDir dir;
    std::string good;
    replay::Replay original;
    std::string problem;
};

TEST_F(ReplayDamage, ForeignCutShortDamagedAndLaterFilesAreToldApart) {
    // Flips one bit in a copy, leaving good as it was. At 9, the second byte of the format, 1
    // becomes 1 + 0x10 * 256 = 4097.
    auto flipped = [&](size_t at) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x10);
        return b;
    };
    auto later = good;
    later[8] = 2;  // the format, just after the magic
    struct Case {
        std::string bytes;
        std::string problem;
    };
    // The expected texts fix the order of the checks. The magic comes first, and five bytes that
    // agree with it so far count as cut short. The format is next, ahead of length and checksum:
    // 20 bytes of a later file still name its version, and so does a flipped bit in the format. At
    // 12 bytes the full size cannot be told yet, at 200 it can.
    const Case cases[] = {
        {"", "empty, not a replay file"},
        {"\x89PNG\r\n\x1a\n" + std::string(100, '\0'), "not a replay file"},
        {"# a key script\n10 W down\n", "not a replay file"},
        {good.substr(0, 5), "cut short (5 bytes)"},
        {good.substr(0, 12), "cut short (12 bytes)"},
        {good.substr(0, 200), "cut short (200 of " + std::to_string(good.size()) + " bytes)"},
        {good.substr(0, good.size() - 1),
         "cut short (" + std::to_string(good.size() - 1) + " of " + std::to_string(good.size()) + " bytes)"},
        {good + "x", "damaged (1 bytes too many)"},
        {later, "made by a later version of the game (replay format 2; this one reads 1)"},
        {later.substr(0, 20), "made by a later version of the game (replay format 2; this one reads 1)"},
        {flipped(9), "made by a later version of the game (replay format 4097; this one reads 1)"},
        {flipped(20), "damaged (its checksum does not match)"},
        {flipped(good.size() / 2), "damaged (its checksum does not match)"},  // in the state
        {flipped(good.size() - 30), "damaged (its checksum does not match)"},
        {flipped(good.size() - 1), "damaged (its checksum does not match)"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeProblem(c.bytes), c.problem) << c.bytes.size() << " bytes";
}

// Files whose checksum is right but whose content could not have come from a
// match: written whole by encode(), so that only the content is wrong.
TEST_F(ReplayDamage, WellSealedNonsenseIsRefusedByWhatIsWrongWithIt) {
    struct Case {
        const char* name;
        std::function<void(replay::Replay&)> spoil;
        std::string problem;
    };
    // Each entry leaves the other fields agreeing, so that the message can come only from what its
    // name says. The level 9 entry, for one, sets mode and seat to match.
    const Case cases[] = {
        {"mid-battle start", [](replay::Replay& r) { r.start.scene = Scene::Battle; },
         "the game state is not on the title"},
        {"no start press", [](replay::Replay& r) { r.frames[0] = {}; }, "its first frame does not begin a match"},
        {"no frames", [](replay::Replay& r) { r.frames.clear(); }, "frame count out of range"},
        {"versus with a computer",
         [](replay::Replay& r) {
             r.header.seats[1] = replay::Seat::Computer;
             r.header.levels[1] = 2;
         },
         "the mode and the seats do not go together"},
        {"level 9",
         [](replay::Replay& r) {
             r.header.mode = replay::Mode::Computer;
             r.header.seats[1] = replay::Seat::Computer;
             r.header.levels[1] = 9;
         },
         "the mode and the seats do not go together"},
        {"online without a remote side", [](replay::Replay& r) { r.header.mode = replay::Mode::Online; },
         "the mode and the seats do not go together"},
        {"unknown mode", [](replay::Replay& r) { r.header.mode = static_cast<replay::Mode>(9); },
         "the mode and the seats do not go together"},
        {"unknown ending", [](replay::Replay& r) { r.header.ending = static_cast<replay::Ending>(0); },
         "unknown ending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replay::Replay r = original;
        c.spoil(r);
        EXPECT_EQ(decodeProblem(encoded(r)), "damaged (" + c.problem + ")");
    }
}

// The parts past the header, built by hand and sealed, where encode() cannot
// go wrong: runs of controls and the state's bytes.
TEST_F(ReplayDamage, ControlsAndStateBytesOutOfRangeAreRefused) {
    const std::string intact = encoded(original);
    std::vector<uint8_t> state;
    canonicalBytes(original.start, state);
    // The state is found by searching for its own bytes, so the test need not know the header's
    // length; the controls begin where it ends.
    const size_t controlsAt = intact.find(std::string(state.begin(), state.end())) + state.size();
    auto withControls = [&](const std::vector<uint8_t>& controls) {
        std::vector<uint8_t> b(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(controlsAt));
        b.insert(b.end(), controls.begin(), controls.end());
        // Must come last: without a new checksum decode() would stop there and never judge the
        // controls.
        replay::seal(b);
        return std::string(b.begin(), b.end());
    };
    const uint32_t frames = static_cast<uint32_t>(original.frames.size());
    // Writes the number of runs, then for each run a 16-bit control value and the count of frames
    // it lasts. {{0, 10}, {startPress, 1}} becomes 2, then 0 for 10 frames, then startPress for 1.
    auto runs = [](std::vector<std::pair<uint16_t, uint64_t>> list) {
        ByteWriter w;
        w.varint(list.size());
        for (auto [value, length] : list) w.u16(value).varint(length);
        return w.data();
    };
    const uint16_t startPress = 1u << 2;  // red's shoot, on the frame that begins the match
    struct Case {
        const char* name;
        std::vector<uint8_t> controls;
        std::string problem;
    };
    // Each entry breaks one rule. The unknown bit and the run after the empty one cover exactly
    // the file's frames, so coverage is not what fails there. Too few is 10 + 1 = 11 frames; too
    // many is 10 over the count. {5, 0, 0, 10} claims five runs but holds one, value 0 for 10
    // frames. In eleven 0xFF bytes each one says that another follows, while 64 bits fit in ten
    // bytes of 7 bits.
    const Case cases[] = {
        {"unknown key bits", runs({{0x400, frames}}), "a frame's controls hold unknown keys"},
        {"a run of none", runs({{startPress, 0}, {0, frames}}), "a run of controls is out of range"},
        {"too few frames", runs({{0, 10}, {startPress, 1}}), "the controls do not cover the frames"},
        {"too many frames", runs({{0, 10}, {startPress, frames}}), "the controls do not cover the frames"},
        {"more runs than bytes", {5, 0, 0, 10}, "the controls' runs are cut short"},
        {"a longer varint than 64 bits", std::vector<uint8_t>(11, 0xFF), "the controls' runs are cut short"},
        {"a run past any match", runs({{0, 10}, {startPress, replay::maxFrames}}), "a run of controls is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeProblem(withControls(c.controls)), "damaged (" + c.problem + ")");
    }
    // The same seal over the intact controls reads.
    replay::Replay back;
    // The last 8 bytes are the old checksum, left out because seal() adds a new one. Success here
    // shows that the refusals above come from the controls and not from the way the file is
    // rebuilt.
    const std::string resealed =
        withControls(std::vector<uint8_t>(intact.begin() + static_cast<std::ptrdiff_t>(controlsAt), intact.end() - 8));
    EXPECT_TRUE(replay::decode(reinterpret_cast<const uint8_t*>(resealed.data()), resealed.size(), back, problem))
        << problem;
}

}  // namespace
