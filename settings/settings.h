// What the game remembers between starts: a "key=value" text file under the
// XDG config folder. A missing file means the defaults. A damaged file (not
// text, too large, unreadable) is set aside whole; a bad line or value keeps
// that setting's default and the rest is used. Either way the problems are
// told in one line on stderr.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/controls.h"

constexpr int autoDelay = 0;         // online-delay=auto: the game chooses
constexpr int largestMenuDelay = 6;  // online-delay's numbers are 1..6
constexpr int fullVolumePercent = 100;
constexpr int defaultReplaysKept = 200;
constexpr int maxReplaysKept = 10000;

struct Settings {
    std::optional<int> cpuLevel;  // the computer's level last chosen
    // red-forward .. blue-special as SDL names its keys; empty for the
    // default key. Read back into keys once the window is open.
    std::array<std::array<std::string, controlCount>, 2> keyNames{};
    int musicVolume = fullVolumePercent;    // 0..100
    int effectsVolume = fullVolumePercent;  // 0..100
    bool fullScreen = true;                 // screen=full, else window
    int onlineDelay = autoDelay;            // 1..6, or autoDelay
    std::string lobby;                      // HOST[:PORT]; empty for the built-in one
    std::optional<int> replaysKept;         // how many of the newest replay files to keep
    // Lines of keys this version does not know, kept as they were.
    std::vector<std::pair<std::string, std::string>> others;
};

// What was wrong with a settings file, told in one line.
struct SettingsReport {
    std::string path;
    std::string wholeFile;              // why the whole file was set aside, if it was
    std::vector<std::string> problems;  // each line or value not used, and why

    bool empty() const { return wholeFile.empty() && problems.empty(); }
    // "hollowdrawn: settings: PATH: ...", or empty when nothing is wrong.
    std::string line() const;
};

// $XDG_CONFIG_HOME/hollowdrawn/settings, or ~/.config/hollowdrawn/settings
// when that is unset, empty or not an absolute path; empty when neither is
// known.
std::string settingsPath();

// Reads `path`; whatever is wrong goes into `report`.
Settings loadSettings(const std::string& path, SettingsReport& report);

// Writes `settings` to `path` in one piece: to a new file in the same folder,
// flushed to disk, then renamed over the old one, so a crash leaves either
// file whole. Makes the folder if needed. On failure sets `problem`.
bool saveSettings(const std::string& path, const Settings& settings, std::string& problem);
