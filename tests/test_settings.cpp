// The settings file: where it lives, what counts as damaged, the atomic
// rewrite, and who reads and writes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "game/state.h"
#include "shell/computer_seat.h"
#include "shell/options.h"
#include "shell/settings.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

TEST(Settings, PathFollowsXdgConfigHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string path;
    };
    const Case cases[] = {
        {"/x/conf", "/home/p", "/x/conf/hollowdrawn/settings"},
        {nullptr, "/home/p", "/home/p/.config/hollowdrawn/settings"},
        {"", "/home/p", "/home/p/.config/hollowdrawn/settings"},
        {"relative/conf", "/home/p", "/home/p/.config/hollowdrawn/settings"},
        {nullptr, nullptr, ""},
        {"relative", "also/relative", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(settingsPath(), c.path) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(Settings, ReadsTheLevelAndKeepsOtherKeys) {
    ScopedWorkDir dir;
    std::string problem;
    EXPECT_FALSE(loadSettings("missing", problem).cpuLevel.has_value());
    EXPECT_EQ(problem, "");
    writeFile("s", "# a comment\n\n  cpu-level = 3  \nvolume=7\r\nonline-delay=4\nfuture.key=a=b\n");
    const Settings s = loadSettings("s", problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(s.cpuLevel, 3);
    EXPECT_EQ(s.onlineDelay, 4);
    ASSERT_EQ(s.others.size(), 2u);
    EXPECT_EQ(s.others[0], std::make_pair(std::string("volume"), std::string("7")));
    EXPECT_EQ(s.others[1], std::make_pair(std::string("future.key"), std::string("a=b")));
}

TEST(Settings, AnOnlineDelayOfAutoIsNoneAsked) {
    ScopedWorkDir dir;
    writeFile("s", "online-delay=auto\n");
    std::string problem;
    EXPECT_FALSE(loadSettings("s", problem).onlineDelay.has_value());
    EXPECT_EQ(problem, "");
}

TEST(Settings, DamagedFilesAreNamedInOneLineAndIgnored) {
    ScopedWorkDir dir;
    struct Case {
        std::string bytes;
        std::string why;
    };
    const Case cases[] = {
        {"cpu-level=7\n", "line 1: cpu-level is not 1, 2 or 3"},
        {"cpu-level=\n", "line 1: cpu-level is not 1, 2 or 3"},
        {"cpu-level=22\n", "line 1: cpu-level is not 1, 2 or 3"},
        {"# fine\ncpu-level 2\n", "line 2 is not key=value"},
        {"online-delay=0\n", "line 1: online-delay is not auto or 1 to 6"},
        {"online-delay=7\n", "line 1: online-delay is not auto or 1 to 6"},
        {"online-delay=Auto\n", "line 1: online-delay is not auto or 1 to 6"},
        {"online-delay=\n", "line 1: online-delay is not auto or 1 to 6"},
        {"=2\n", "line 1 is not key=value"},
        {std::string("cpu-level=2\n\0\x01\x02", 15), "not a text file"},
        {std::string(5000, '#'), "too large for a settings file"},
    };
    for (const Case& c : cases) {
        writeFile("s", c.bytes);
        std::string problem;
        const Settings s = loadSettings("s", problem);
        EXPECT_FALSE(s.cpuLevel.has_value()) << c.why;
        EXPECT_FALSE(s.onlineDelay.has_value()) << c.why;
        EXPECT_TRUE(s.others.empty()) << c.why;
        EXPECT_EQ(problem, "hollowdrawn: settings: s: " + c.why + "; using the defaults");
    }
    fs::create_directory("folder");
    std::string problem;
    loadSettings("folder", problem);
    EXPECT_EQ(problem, "hollowdrawn: settings: folder: not a regular file; using the defaults");
    if (geteuid() != 0) {  // root reads whatever the mode says
        writeFile("locked", "cpu-level=1\n");
        chmod("locked", 0);
        EXPECT_FALSE(loadSettings("locked", problem).cpuLevel.has_value());
        EXPECT_EQ(problem, "hollowdrawn: settings: locked: Permission denied; using the defaults");
    }
}

TEST(Settings, SavingReplacesTheFileWholeAndLeavesNothingBehind) {
    ScopedWorkDir dir;
    std::string problem;
    Settings s;
    s.cpuLevel = 1;
    s.onlineDelay = 6;
    s.others = {{"volume", "7"}};
    const std::string path = (dir.path() / "deep" / "er" / "settings").string();
    ASSERT_TRUE(saveSettings(path, s, problem)) << problem;
    const Settings back = loadSettings(path, problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(back.cpuLevel, 1);
    EXPECT_EQ(back.onlineDelay, 6);
    EXPECT_EQ(back.others, s.others);
    s.cpuLevel = 3;
    ASSERT_TRUE(saveSettings(path, s, problem)) << problem;
    EXPECT_EQ(loadSettings(path, problem).cpuLevel, 3);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "deep" / "er")) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "settings");
    }
    EXPECT_EQ(files, 1);
    writeFile("plain", "x");
    EXPECT_FALSE(saveSettings((dir.path() / "plain" / "settings").string(), s, problem));
    EXPECT_NE(problem.find("hollowdrawn: settings: "), std::string::npos);
    EXPECT_EQ(problem.find('\n'), std::string::npos);
}

// A session with a window remembers the level chosen on the title; an
// explicit --cpu-level wins for its start; a headless run neither reads nor
// writes the file.
TEST(Settings, OnlyAWindowedComputerSessionReadsAndWritesThem) {
    ScopedWorkDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
    const fs::path file = dir.path() / "hollowdrawn" / "settings";
    fs::create_directories(file.parent_path());
    writeFile(file, "cpu-level=3\nvolume=7\n");

    auto seat = [](bool headless, std::optional<int> level) {
        Options options;
        options.headless = headless;
        options.cpuSide = 1;
        options.cpuLevel = level;
        return ComputerSeat(options, 1);
    };
    auto pressOnTitle = [](ComputerSeat& s, int key) {
        GameState title = newGame(1, 0);
        KeySnapshot down{};
        down[key] = 1;
        s.play(title, down);
        KeySnapshot up{};
        s.play(title, up);
    };

    EXPECT_EQ(seat(false, std::nullopt).level(), 3);
    EXPECT_EQ(seat(false, 1).level(), 1);
    ComputerSeat headless = seat(true, std::nullopt);
    EXPECT_EQ(headless.level(), 2);
    pressOnTitle(headless, scan::Left);
    EXPECT_EQ(headless.level(), 1);
    EXPECT_EQ(readFile(file), "cpu-level=3\nvolume=7\n");

    ComputerSeat windowed = seat(false, std::nullopt);
    pressOnTitle(windowed, scan::A);
    EXPECT_EQ(windowed.level(), 2);
    std::string problem;
    const Settings saved = loadSettings(file.string(), problem);
    EXPECT_EQ(saved.cpuLevel, 2);
    ASSERT_EQ(saved.others.size(), 1u);
    EXPECT_EQ(saved.others[0].first, "volume");

    writeFile(file, "cpu-level=9\n");
    testing::internal::CaptureStderr();
    ComputerSeat damaged = seat(false, std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(damaged.level(), 2);
    EXPECT_EQ(err, "hollowdrawn: settings: " + file.string() + ": line 1: cpu-level is not 1, 2 or 3; using the defaults\n");
    pressOnTitle(damaged, scan::Right);
    EXPECT_EQ(loadSettings(file.string(), problem).cpuLevel, 3);
    EXPECT_EQ(problem, "");

    Options without;
    without.headless = false;
    writeFile(file, "cpu-level=9\n");
    testing::internal::CaptureStderr();
    ComputerSeat none(without, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // not even looked at
}

}  // namespace
