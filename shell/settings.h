// The little the game remembers between starts: a "key=value" text file
// under the XDG config folder. A missing file means the defaults; a damaged
// or unreadable one is reported in one line on stderr and ignored.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr int defaultReplaysKept = 200;
constexpr int maxReplaysKept = 10000;

struct Settings {
    std::optional<int> cpuLevel;  // the computer's level last chosen on the title
    // Frames of input delay asked for online, 1..6; none ("auto", or no
    // line): chosen from the round trip.
    std::optional<int> onlineDelay;
    std::optional<int> replaysKept;  // how many of the newest replay files to keep
    // Lines of keys this version does not know, kept as they were.
    std::vector<std::pair<std::string, std::string>> others;
};

// $XDG_CONFIG_HOME/hollowdrawn/settings, or ~/.config/hollowdrawn/settings
// when that is unset, empty or not an absolute path; empty when neither is
// known.
std::string settingsPath();

// Reads `path`. On a damaged or unreadable file sets `problem` to one line
// naming the file and what is wrong with it, and returns the defaults.
Settings loadSettings(const std::string& path, std::string& problem);

// Writes `settings` to `path` in one piece: to a new file in the same folder,
// flushed to disk, then renamed over the old one, so a crash leaves either
// file whole. Makes the folder if needed. On failure sets `problem`.
bool saveSettings(const std::string& path, const Settings& settings, std::string& problem);
