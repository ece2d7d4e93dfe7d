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
#include "seat/computer_seat.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "shell/options.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

// Uses a fresh SettingsReport and drops the Settings that come back, so it suits cases where the
// message alone matters.
std::string reportOf(const std::string& path) {
    SettingsReport report;
    loadSettings(path, report);
    return report.line();
}

// Each row sets both variables and asks for the path again, so the choice between them is checked
// at every combination that matters.
TEST(Settings, PathFollowsXdgConfigHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string path;
    };
    // An absolute XDG_CONFIG_HOME wins even with HOME set. Unset, empty or relative, it gives way
    // to HOME plus .config. If HOME is not absolute either, the result is an empty path, so the
    // file never depends on the working directory: "relative" with "also/relative" gives "".
    const Case cases[] = {
        {"/x/conf", "/home/p", "/x/conf/hollowdrawn/settings"},
        {nullptr, "/home/p", "/home/p/.config/hollowdrawn/settings"},
        {"", "/home/p", "/home/p/.config/hollowdrawn/settings"},
        {"relative/conf", "/home/p", "/home/p/.config/hollowdrawn/settings"},
        {nullptr, nullptr, ""},
        {"relative", "also/relative", ""},
    };
    for (const Case& c : cases) {
        // A null pointer stands for an unset variable, which is a different case from the empty
        // string in the third row.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(settingsPath(), c.path) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(Settings, ReadsEverySettingAndKeepsUnknownOnes) {
    ScopedWorkDir dir;
    SettingsReport report;
    // A file that does not exist is not damage: the defaults come back and the report stays empty,
    // so a first start has nothing to complain about.
    EXPECT_FALSE(loadSettings("missing", report).cpuLevel.has_value());
    EXPECT_TRUE(report.empty());
    // Mixes the layouts the reader tolerates: a comment, a blank line, spaces around key and
    // value, and a carriage return before the newline. Several values sit on the edge of their
    // range, such as 0 and 100 for the volumes, 6 for the delay and 10000 for the replays.
    writeFile("s",
              "# a comment\n\n  cpu-level = 3  \nred-shoot=Space\r\nblue-back = Keypad 4\nmusic-volume=0\n"
              "effects-volume=100\nscreen=window\nonline-delay=6\nlobby=lobby.example.org:9000\nreplays-kept=10000\n"
              "future.key=a=b\n");
    const Settings s = loadSettings("s", report);
    EXPECT_EQ(report.line(),
              "hollowdrawn: settings: s: line 12: unknown setting 'future.key'; defaults kept for those");
    EXPECT_EQ(s.cpuLevel, 3);
    EXPECT_EQ(s.keyNames[0][static_cast<int>(Control::Shoot)], "Space");
    EXPECT_EQ(s.keyNames[1][static_cast<int>(Control::Back)], "Keypad 4");
    // A control the file does not mention has an empty name, which later leaves its default key in
    // place.
    EXPECT_EQ(s.keyNames[0][static_cast<int>(Control::Forward)], "");
    EXPECT_EQ(s.musicVolume, 0);
    EXPECT_EQ(s.effectsVolume, 100);
    EXPECT_FALSE(s.fullScreen);
    EXPECT_EQ(s.onlineDelay, 6);
    EXPECT_EQ(s.lobby, "lobby.example.org:9000");
    EXPECT_EQ(s.replaysKept, 10000);
    // An unknown setting is reported but also kept, so that a later save can write it back. The
    // split is at the first '=', which turns "future.key=a=b" into the key "future.key" and the
    // value "a=b".
    ASSERT_EQ(s.others.size(), 1u);
    EXPECT_EQ(s.others[0], std::make_pair(std::string("future.key"), std::string("a=b")));
    writeFile("s", "online-delay=auto\nscreen=full\n");
    // The same report object is passed again. The complaint about future.key is gone afterwards,
    // so each load starts the report afresh instead of adding to it.
    EXPECT_EQ(loadSettings("s", report).onlineDelay, autoDelay);
    EXPECT_TRUE(report.empty());
}

// A bad line or value keeps that setting's default and the rest is used;
// all of it is told in one line.
TEST(Settings, BadLinesAndValuesKeepTheirDefaultsAndAreToldInOneLine) {
    ScopedWorkDir dir;
    struct Case {
        std::string text;
        std::string told;  // after "hollowdrawn: settings: s: "
    };
    // The numbers sit just outside their ranges: -1 and 101 for a volume, 0 and 7 for the delay,
    // 10001 for the replays. Port 70000 is above the 65535 limit. "Full" fails because the words
    // are matched by case. In the last row six lines are bad, the first four are spelled out and
    // the other two are only counted.
    const Case cases[] = {
        {"cpu-level=7\n", "line 1: cpu-level '7' is not 1, 2 or 3"},
        {"cpu-level=\n", "line 1: cpu-level '' is not 1, 2 or 3"},
        {"# fine\ncpu-level 2\n", "line 2 is not key=value"},
        {"=2\n", "line 1 is not key=value"},
        {"music-volume=101\n", "line 1: music-volume '101' is not a whole number from 0 to 100"},
        {"music-volume=-1\n", "line 1: music-volume '-1' is not a whole number from 0 to 100"},
        {"music-volume=50%\n", "line 1: music-volume '50%' is not a whole number from 0 to 100"},
        {"screen=Full\n", "line 1: screen 'Full' is not full or window"},
        {"online-delay=0\n", "line 1: online-delay '0' is not auto or a whole number from 1 to 6"},
        {"online-delay=7\n", "line 1: online-delay '7' is not auto or a whole number from 1 to 6"},
        {"lobby=a:b:c\n", "line 1: lobby 'a:b:c' is not HOST or HOST:PORT"},
        {"lobby=host:70000\n", "line 1: lobby 'host:70000' is not HOST or HOST:PORT"},
        {"replays-kept=10001\n", "line 1: replays-kept '10001' is not a whole number from 0 to 10000"},
        {"red-shoot=\n", "line 1: red-shoot names no key"},
        {"volume=7\n", "line 1: unknown setting 'volume'"},
        {"music-volume=10\nmusic-volume=20\n", "line 2: music-volume was set on line 1"},
        {"a\nb\nc\nd\ne\nf\n",
         "line 1 is not key=value; line 2 is not key=value; line 3 is not key=value; line 4 is not key=value; and 2 "
         "more"},
    };
    for (const Case& c : cases) {
        // The good line comes after the bad ones, so it is used only if reading goes on past a
        // fault. Each text must end in a newline, or this line would be glued to the bad one.
        writeFile("s", c.text + "effects-volume=40\n");
        SettingsReport report;
        const Settings s = loadSettings("s", report);
        EXPECT_EQ(report.line(), "hollowdrawn: settings: s: " + c.told + "; defaults kept for those") << c.text;
        EXPECT_EQ(report.line().find('\n'), std::string::npos);
        EXPECT_EQ(s.effectsVolume, 40) << "the good line is used: " << c.text;
        if (c.text.rfind("music-volume=10\n", 0) == 0) {
            EXPECT_EQ(s.musicVolume, 10);
        } else {
            EXPECT_EQ(s.musicVolume, fullVolumePercent) << c.text;
        }
        EXPECT_FALSE(s.cpuLevel.has_value()) << c.text;
        EXPECT_TRUE(s.fullScreen) << c.text;
        EXPECT_EQ(s.onlineDelay, autoDelay) << c.text;
        EXPECT_EQ(s.lobby, "") << c.text;
    }
}

// A bad line costs one setting, but the faults here discard the whole file, even the valid
// cpu-level=2 at the start of the first case.
TEST(Settings, DamagedFilesAreSetAsideWhole) {
    ScopedWorkDir dir;
    struct Case {
        std::string bytes;
        std::string why;
    };
    // The length is given because a string built from a plain literal would stop at the zero byte:
    // 12 characters of text and newline plus 3 control bytes make 15. The 5000 '#' characters
    // would pass as one long comment, so only the size can be the reason for refusing them.
    const Case cases[] = {
        {std::string("cpu-level=2\n\0\x01\x02", 15), "not a text file"},
        {std::string(5000, '#'), "too large for a settings file"},
    };
    for (const Case& c : cases) {
        writeFile("s", c.bytes);
        SettingsReport report;
        const Settings s = loadSettings("s", report);
        EXPECT_FALSE(s.cpuLevel.has_value()) << c.why;
        EXPECT_TRUE(s.others.empty()) << c.why;
        EXPECT_EQ(report.line(), "hollowdrawn: settings: s: " + c.why + "; using the defaults");
    }
    // A directory exists and has a name like any file, so it has to be told apart from a missing
    // file, which is accepted in silence.
    fs::create_directory("folder");
    EXPECT_EQ(reportOf("folder"), "hollowdrawn: settings: folder: not a regular file; using the defaults");
    if (geteuid() != 0) {  // root reads whatever the mode says
        writeFile("locked", "cpu-level=1\n");
        chmod("locked", 0);
        EXPECT_EQ(reportOf("locked"), "hollowdrawn: settings: locked: Permission denied; using the defaults");
    }
}

// Key names become keys once the window is open; a name no key has keeps
// that control's default, and bindings that clash keep all the defaults.
TEST(Settings, KeyNamesBecomeKeysAndClashesFallBackToTheDefaults) {
    ScopedWorkDir dir;
    struct Case {
        std::string text;
        std::string told;  // the line on stderr, after "hollowdrawn: settings: s: "
        KeyBindings keys;
    };
    // Expected bindings start from the defaults and change only what the row's text names. The
    // first row ties 0x39 to Space and 0x4B to Keypad 4.
    KeyBindings spaceShoots;
    spaceShoots.keys[0][static_cast<int>(Control::Shoot)] = 0x39;
    spaceShoots.keys[1][static_cast<int>(Control::Back)] = 0x4B;
    KeyBindings swapped;
    // Forward comes first and back second, so this is red's default pair D and A exchanged, with
    // the other two keys unchanged.
    swapped.keys[0] = {scan::A, scan::D, scan::W, scan::S};
    // Clashes are judged on the finished set of eight keys, not line by line. Exchanging A and D
    // in two lines is therefore fine, while red-forward=A alone collides with red-back, which
    // still has A by default. In the same way Up collides with blue's default shoot key. Key names
    // match in any case, as "space" shows.
    const Case cases[] = {
        {"red-shoot=space\nblue-back=Keypad 4\n", "", spaceShoots},
        {"red-forward=A\nred-back=D\n", "", swapped},
        {"red-shoot=Spacebar\n", "red-shoot: no key is called 'Spacebar'", KeyBindings{}},
        {"red-shoot=Up\n", "red-shoot and blue-shoot are the same key (all eight keys)", KeyBindings{}},
        {"red-shoot=Space\nblue-shoot=Space\n", "red-shoot and blue-shoot are the same key (all eight keys)",
         KeyBindings{}},
        {"red-forward=A\n", "red-forward and red-back are the same key (all eight keys)", KeyBindings{}},
        {"blue-special=Escape\n", "blue-special is a key the game keeps for itself (all eight keys)", KeyBindings{}},
        {"blue-special=Return\n", "blue-special is a key the game keeps for itself (all eight keys)", KeyBindings{}},
        {"red-special=R\nmusic-volume=400\n",
         "line 2: music-volume '400' is not a whole number from 0 to 100; red-special is a key the game keeps for "
         "itself (all eight keys)",
         KeyBindings{}},
    };
    for (const Case& c : cases) {
        writeFile("s", c.text);
        SettingsStore store("s");
        testing::internal::CaptureStderr();
        store.resolveKeys();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.told.empty() ? "" : "hollowdrawn: settings: s: " + c.told + "; defaults kept for those\n")
            << c.text;
        EXPECT_EQ(store.keys(), c.keys) << c.text;
    }
}

TEST(Settings, SavingReplacesTheFileWholeAndLeavesNothingBehind) {
    ScopedWorkDir dir;
    SettingsReport report;
    std::string problem;
    Settings s;
    s.cpuLevel = 1;
    s.keyNames[1][static_cast<int>(Control::Shoot)] = "Right Shift";
    s.musicVolume = 35;
    s.fullScreen = false;
    s.onlineDelay = 3;
    s.lobby = "lobby.example.org";
    s.others = {{"volume", "7"}};
    // Neither "deep" nor "er" exists yet, so the save has to create the directories on the way.
    const std::string path = (dir.path() / "deep" / "er" / "settings").string();
    ASSERT_TRUE(saveSettings(path, s, problem)) << problem;
    // Settings left alone are not all treated alike: effects-volume is written with its default,
    // while empty key names and the untouched replays-kept get no line. Unknown settings go last.
    EXPECT_EQ(readFile(path),
              "# HOLLOWDRAWN settings, rewritten by the game\nblue-shoot=Right Shift\ncpu-level=1\nmusic-volume=35\n"
              "effects-volume=100\nscreen=window\nonline-delay=3\nlobby=lobby.example.org\nvolume=7\n");
    const Settings back = loadSettings(path, report);
    EXPECT_EQ(report.line(),
              "hollowdrawn: settings: " + path + ": line 9: unknown setting 'volume'; defaults kept for those");
    EXPECT_EQ(back.cpuLevel, 1);
    EXPECT_EQ(back.keyNames, s.keyNames);
    EXPECT_EQ(back.musicVolume, 35);
    EXPECT_FALSE(back.fullScreen);
    EXPECT_EQ(back.onlineDelay, 3);
    EXPECT_EQ(back.lobby, s.lobby);
    EXPECT_EQ(back.others, s.others);
    // The second save goes over an existing file. Loading 3 shows that the old text was replaced;
    // an appended cpu-level would lose to the first one.
    s.cpuLevel = 3;
    ASSERT_TRUE(saveSettings(path, s, problem)) << problem;
    EXPECT_EQ(loadSettings(path, report).cpuLevel, 3);
    // A temporary file left by the rewrite would show up as a second entry.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "deep" / "er")) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "settings");
    }
    EXPECT_EQ(files, 1);
    // A regular file cannot serve as a directory, so this save must fail, and it has to do so by
    // returning false with a one-line message.
    writeFile("plain", "x");
    EXPECT_FALSE(saveSettings((dir.path() / "plain" / "settings").string(), s, problem));
    EXPECT_NE(problem.find("hollowdrawn: settings: "), std::string::npos);
    EXPECT_EQ(problem.find('\n'), std::string::npos);
}

// New bindings are written at once, under the names the keyboard gives.
TEST(Settings, NewKeysAreSavedByName) {
    ScopedWorkDir dir;
    SettingsStore store("s");
    KeyBindings keys;
    keys.keys[0][static_cast<int>(Control::Shoot)] = 0x39;
    keys.keys[1][static_cast<int>(Control::Forward)] = 0x4B;  // keypad 4
    // There is no call to save here: setKeys must write by itself, and the second store can learn
    // the keys only from the file.
    store.setKeys(keys);
    SettingsStore again("s");
    again.resolveKeys();
    EXPECT_EQ(again.keys(), keys);
    const std::string text = readFile("s");
    EXPECT_NE(text.find("red-shoot=Space\n"), std::string::npos) << text;
    EXPECT_NE(text.find("blue-forward=Keypad 4\n"), std::string::npos) << text;
    // Red's forward key was not changed, yet its default is written too.
    EXPECT_NE(text.find("red-forward=D\n"), std::string::npos) << text;

    // Without a path, both setKeys and an explicit save must leave the disk alone, so the file
    // written above stays the same byte for byte.
    SettingsStore none;  // a headless run's
    none.setKeys(keys);
    none.save();
    EXPECT_EQ(readFile("s"), text);
}

// A session with a window remembers the level chosen on the title; an
// explicit --cpu-level wins for its start; a headless run's store has no file.
TEST(Settings, OnlyAWindowedComputerSessionReadsAndWritesThem) {
    ScopedWorkDir dir;
    const fs::path file = dir.path() / "hollowdrawn" / "settings";
    fs::create_directories(file.parent_path());
    writeFile(file, "cpu-level=3\nvolume=7\n");

    auto seat = [](SettingsStore& store, std::optional<int> level) {
        Options options;
        options.cpuSide = 1;
        options.cpuLevel = level;
        return ComputerSeat(options.cpuSide, options.cpuLevel, 1, store);
    };
    // One press takes two calls on the same title state: a snapshot with just this key down, then
    // one with nothing down, so that the key is released again.
    auto pressOnTitle = [](ComputerSeat& s, int key) {
        GameState title = newGame(1, 0);
        KeySnapshot down{};
        down[key] = 1;
        s.play(title, down);
        KeySnapshot up{};
        s.play(title, up);
    };

    SettingsStore windowed(file.string());
    EXPECT_EQ(seat(windowed, std::nullopt).level(), 3);
    // The explicit level holds for this seat alone. It is not saved: the file still says 3 further
    // down.
    EXPECT_EQ(seat(windowed, 1).level(), 1);
    // With no file to read, the level starts at 2. Left lowers it to 1 for this seat, and the file
    // must not change.
    SettingsStore headless;
    ComputerSeat headlessSeat = seat(headless, std::nullopt);
    EXPECT_EQ(headlessSeat.level(), 2);
    pressOnTitle(headlessSeat, scan::Left);
    EXPECT_EQ(headlessSeat.level(), 1);
    EXPECT_EQ(readFile(file), "cpu-level=3\nvolume=7\n");

    ComputerSeat windowedSeat = seat(windowed, std::nullopt);
    // A works like Left on the title, taking the remembered 3 down to 2, and this time the new
    // level reaches the file.
    pressOnTitle(windowedSeat, scan::A);
    EXPECT_EQ(windowedSeat.level(), 2);
    SettingsReport report;
    const Settings saved = loadSettings(file.string(), report);
    EXPECT_EQ(saved.cpuLevel, 2);
    // Saving the level must not cost the player the line the game does not know.
    ASSERT_EQ(saved.others.size(), 1u);
    EXPECT_EQ(saved.others[0].first, "volume");

    // The refused 9 leaves the starting level at 2. Right raises it to 3, and the save rewrites
    // the file without the bad value, which is why the last load has nothing to report.
    writeFile(file, "cpu-level=9\n");
    SettingsStore damaged(file.string());
    testing::internal::CaptureStderr();
    damaged.resolveKeys();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "hollowdrawn: settings: " + file.string() +
                  ": line 1: cpu-level '9' is not 1, 2 or 3; defaults kept for those\n");
    ComputerSeat damagedSeat = seat(damaged, std::nullopt);
    EXPECT_EQ(damagedSeat.level(), 2);
    pressOnTitle(damagedSeat, scan::Right);
    EXPECT_EQ(loadSettings(file.string(), report).cpuLevel, 3);
    EXPECT_TRUE(report.empty());
}

}  // namespace
