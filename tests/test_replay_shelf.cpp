// The replays folder: where it is, the names of new files, the list a menu
// shows (newest first, with date, mode and result), and how many are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay_shelf.h"
#include "settings/settings.h"
#include "tests/replay_fixture.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

// Twenty years before now: older than any of the dates the tests save.
fs::file_time_type longAgo() { return fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20); }

TEST(ReplayShelf, FolderFollowsXdgDataHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    };
    // XDG_DATA_HOME counts only when it holds an absolute path: an empty or relative value falls
    // back to HOME just as a missing one does. With neither variable to go by, the folder is an
    // empty string.
    const Case cases[] = {
        {"/x/data", "/home/p", "/x/data/hollowdrawn/replays"},
        {nullptr, "/home/p", "/home/p/.local/share/hollowdrawn/replays"},
        {"", "/home/p", "/home/p/.local/share/hollowdrawn/replays"},
        {"relative/data", "/home/p", "/home/p/.local/share/hollowdrawn/replays"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(replay::folder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
}

// One small match, saved again under other dates, modes and results.
class ReplayShelfFiles : public ::testing::Test {
protected:
    // The match is played and read back for each test, and saveAs works from copies of it. When an
    // ASSERT fails here GoogleTest skips the test body, so no test goes on with an empty match.
    void SetUp() override {
        const auto session = replaytest::playSession(made.path(), 2, 300, replaytest::threeMatches);
        ASSERT_EQ(session.files.size(), 1u);
        std::string problem;
        ASSERT_TRUE(replay::readFile(session.files[0], match, problem)) << problem;
        fs::create_directory(shelf);
    }

    // Only the header differs between copies and the recorded play stays the same, so the mode and
    // result in the list must come from the header. A failed save is recorded as a failure, but
    // the test carries on.
    std::string saveAs(int64_t date, replay::Mode mode, bool decided, int red, int blue) {
        replay::Replay r = match;
        r.header.date = date;
        r.header.mode = mode;
        // Seat 1 becomes the computer at level 3, which the list later shows as "VS COMPUTER
        // (LEVEL 3)".
        if (mode == replay::Mode::Computer) {
            r.header.seats[1] = replay::Seat::Computer;
            r.header.levels[1] = 3;
        }
        if (mode == replay::Mode::Online) r.header.seats[0] = replay::Seat::Remote;
        r.header.decided = decided;
        r.header.redWins = static_cast<uint8_t>(red);
        r.header.blueWins = static_cast<uint8_t>(blue);
        std::string problem;
        const std::string path = replay::save(shelf.string(), r, problem);
        EXPECT_NE(path, "") << problem;
        return path;
    }

    // Members are initialised in declaration order and shelf is built from made.path(), so made
    // has to stay above it.
    ScopedWorkDir made;
    fs::path shelf = made.path() / "replays";
    replay::Replay match;
};

TEST_F(ReplayShelfFiles, NamesSayTheLocalDateAndTheModeAndNeverReplaceAnother) {
    ScopedEnv tz("TZ", "UTC");
    // Makes the C library take up the TZ just set; without it the local times in the names could
    // follow the machine's own zone.
    tzset();
    const int64_t date = 1700000000;  // 2023-11-14 22:13:20 UTC
    // A braced list is evaluated left to right, so the saves happen in the order written. That
    // fixes which file gets the plain name and which get _2 and _3.
    const std::string names[] = {
        fs::path(saveAs(date, replay::Mode::Versus, true, 5, 1)).filename().string(),
        fs::path(saveAs(date, replay::Mode::Versus, true, 5, 1)).filename().string(),
        fs::path(saveAs(date, replay::Mode::Versus, true, 5, 1)).filename().string(),
        fs::path(saveAs(date, replay::Mode::Computer, true, 5, 1)).filename().string(),
        fs::path(saveAs(date + 1, replay::Mode::Online, true, 5, 1)).filename().string(),
    };
    EXPECT_EQ(names[0], "2023-11-14_22-13-20_versus.replay");
    EXPECT_EQ(names[1], "2023-11-14_22-13-20_versus_2.replay");
    EXPECT_EQ(names[2], "2023-11-14_22-13-20_versus_3.replay");
    // The same second in another mode already gives a different name, so no number is added.
    EXPECT_EQ(names[3], "2023-11-14_22-13-20_computer.replay");
    EXPECT_EQ(names[4], "2023-11-14_22-13-21_online.replay");
    // Written whole: nothing but the files themselves is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(shelf), fs::directory_iterator()), 5);
}

TEST_F(ReplayShelfFiles, TheListIsNewestFirstWithDateModeAndResult) {
    ScopedEnv tz("TZ", "UTC");
    tzset();
    // Saved out of date order, so the list has to sort. Counting from 22:13:20, offsets of 100,
    // 200 and 300 seconds give 22:15:00, 22:16:40 and 22:18:20, shown with the seconds cut off.
    saveAs(1700000000, replay::Mode::Versus, true, 5, 3);
    saveAs(1700000300, replay::Mode::Computer, true, 2, 5);
    // An even score alone is not a draw: undecided, 1-1 reads as UNFINISHED, while the decided 5-5
    // below reads as DRAW.
    saveAs(1700000100, replay::Mode::Online, false, 1, 1);
    saveAs(1700000200, replay::Mode::Versus, true, 5, 5);
    writeFile(shelf / "2023-11-15_00-00-00_versus.replay", "damaged");
    // The name claims a later date than the four good replays, so coming last shows that the name
    // does not set the order.
    fs::last_write_time(shelf / "2023-11-15_00-00-00_versus.replay", longAgo());
    writeFile(shelf / "notes.txt", "not a replay");
    // A folder is left out even with the right extension, as is the text file, so five entries
    // remain: four good and one damaged.
    fs::create_directory(shelf / "odd.replay");

    struct Row {
        std::string when, mode, result;
        bool playable;
    };
    const Row expected[] = {
        {"2023-11-14 22:18", "VS COMPUTER (LEVEL 3)", "BLUE WINS 2-5", true},
        {"2023-11-14 22:16", "TWO PLAYERS", "DRAW 5-5", true},
        {"2023-11-14 22:15", "ONLINE", "UNFINISHED 1-1", true},
        {"2023-11-14 22:13", "TWO PLAYERS", "RED WINS 5-3", true},
    };
    const std::vector<replay::ShelfEntry> list = replay::list(shelf.string());
    // Fatal, because the checks below index as far as list[4].
    ASSERT_EQ(list.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].when, expected[i].when);
        EXPECT_EQ(list[i].mode, expected[i].mode);
        EXPECT_EQ(list[i].result, expected[i].result);
        EXPECT_EQ(list[i].playable, expected[i].playable);
    }
    // The damaged file goes by its own time (here, long ago) and says what is wrong.
    EXPECT_FALSE(list[4].playable);
    EXPECT_EQ(list[4].mode, "DAMAGED");
    EXPECT_EQ(list[4].result, "not a replay file");
    EXPECT_TRUE(replay::list((made.path() / "missing").string()).empty());
}

TEST_F(ReplayShelfFiles, OnlyTheNewestAreKept) {
    // Dates run from 1700000000 to 1700000050 in steps of ten, so keeping three leaves those
    // ending in 50, 40 and 30.
    for (int i = 0; i < 6; ++i) saveAs(1700000000 + 10 * i, replay::Mode::Versus, true, 5, i % 5);
    writeFile(shelf / "old_and_damaged.replay", "x");
    // With the time of writing this file would rank ahead of the 2023 replays. Backdated, it is
    // the oldest of seven and among the four that prune removes.
    fs::last_write_time(shelf / "old_and_damaged.replay", longAgo());
    writeFile(shelf / "mine.txt", "kept whatever happens");
    replay::prune(shelf.string(), 3);
    std::vector<int64_t> dates;
    for (const replay::ShelfEntry& e : replay::list(shelf.string())) dates.push_back(e.date);
    EXPECT_EQ(dates, (std::vector<int64_t>{1700000050, 1700000040, 1700000030}));
    EXPECT_TRUE(fs::exists(shelf / "mine.txt"));
    // A limit of zero empties the shelf; it does not mean "no limit".
    replay::prune(shelf.string(), 0);
    EXPECT_TRUE(replay::list(shelf.string()).empty());
}

TEST(ReplayShelf, TheKeeperKeepsOnlyAsManyAsAsked) {
    ScopedWorkDir dir;
    // Three matches saved within a second or so: the newest are the last saved.
    ReplayKeeper keeper;
    keeper.keepIn(dir.path().string(), 2);
    GameState game = newGame(4, 3);
    keeper.begin(game, {});
    Effects effects;
    std::vector<std::string> saved;
    for (uint32_t f = 0; f < replaytest::threeMatchesFrames; ++f) {
        const KeySnapshot keys = replaytest::threeMatches(f);
        advance(game, keys, effects);
        // A path that changes across frameRun marks a save. The game advances first, because
        // frameRun is given the effects and state that this frame produced.
        const std::string before = keeper.lastSaved();
        keeper.frameRun(keys, effects, game);
        if (keeper.lastSaved() != before) saved.push_back(keeper.lastSaved());
    }
    // Two saves are seen inside the loop; the third path is collected only after finish.
    keeper.finish();
    saved.push_back(keeper.lastSaved());
    ASSERT_EQ(saved.size(), 3u);
    std::vector<std::string> left;
    for (const replay::ShelfEntry& e : replay::list(dir.path().string())) left.push_back(e.path);
    // Sorting both sides compares which files are left, not the order in which list gives matches
    // saved so close together.
    std::sort(left.begin(), left.end());
    std::vector<std::string> newest{saved[1], saved[2]};
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(left, newest);
}

TEST(ReplayShelf, SettingsSayHowManyAreKept) {
    ScopedWorkDir dir;
    struct Case {
        std::string line;
        // Empty when the line is rejected, which differs from 0, a valid value.
        std::optional<int> kept;
        std::string problem;  // after "line 1: "
    };
    // Both ends of the range are accepted, with -1 and 10001 just outside it, and spaces around
    // the equals sign are allowed.
    const Case cases[] = {
        {"replays-kept=0", 0, ""},
        {"replays-kept = 10000", 10000, ""},
        {"replays-kept=10001", std::nullopt, "replays-kept '10001' is not a whole number from 0 to 10000"},
        {"replays-kept=-1", std::nullopt, "replays-kept '-1' is not a whole number from 0 to 10000"},
        {"replays-kept=", std::nullopt, "replays-kept '' is not a whole number from 0 to 10000"},
        {"replays-kept=ten", std::nullopt, "replays-kept 'ten' is not a whole number from 0 to 10000"},
    };
    for (const Case& c : cases) {
        writeFile("s", c.line + "\n");
        SettingsReport report;
        const Settings s = loadSettings("s", report);
        EXPECT_EQ(s.replaysKept, c.kept) << c.line;
        if (c.problem.empty()) {
            EXPECT_EQ(report.line(), "") << c.line;
        } else {
            EXPECT_EQ(report.line(), "hollowdrawn: settings: s: line 1: " + c.problem + "; defaults kept for those");
        }
    }
    // The value must also survive being written by saveSettings and loaded again.
    Settings s;
    s.replaysKept = 50;
    s.cpuLevel = 1;
    std::string problem;
    ASSERT_TRUE(saveSettings("again", s, problem)) << problem;
    SettingsReport report;
    EXPECT_EQ(loadSettings("again", report).replaysKept, 50);
}

}  // namespace
