/*
 * Reads and writes the settings file, made of key=value lines and # comments. Loading is all or
 * nothing: the first bad line gives back default settings and one line of explanation in
 * `problem`, so a half-read file is not applied. Keys it does not know travel in `others`, and
 * saving writes them after the known ones. Blank lines and comments are not carried along, so a
 * save drops them.
 */
#include "shell/settings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cpu/level.h"
#include "shell/files.h"
#include "shell/numbers.h"

namespace {

constexpr const char* cpuLevelKey = "cpu-level";
constexpr const char* onlineDelayKey = "online-delay";
// Must stay a single digit, since the check in loadSettings compares one character; the error text
// there spells out the 6 as well.
constexpr int mostOnlineDelay = 6;
constexpr const char* replaysKeptKey = "replays-kept";
// Anything longer is no file this game wrote.
constexpr std::uintmax_t largestFile = 4096;

// Only for loading: the ending holds because each caller returns default settings right after it.
std::string describe(const std::string& path, const std::string& what) {
    return "hollowdrawn: settings: " + path + ": " + what + "; using the defaults";
}

// Dropping \r matters because the file is read in binary: a line ending in \r\n would otherwise
// leave \r on its value.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

std::string settingsPath() {
    const std::string base = xdgFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? "" : (std::filesystem::path(base) / "hollowdrawn" / "settings").string();
}

Settings loadSettings(const std::string& path, std::string& problem) {
    namespace fs = std::filesystem;
    problem.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // No file is not an error: the defaults apply and `problem` stays empty.
    if (!fs::exists(status)) return {};
    if (!fs::is_regular_file(status)) {
        problem = describe(path, "not a regular file");
        return {};
    }
    if (const std::uintmax_t size = fs::file_size(path, ec); !ec && size > largestFile) {
        problem = describe(path, "too large for a settings file");
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = describe(path, std::strerror(errno));
        return {};
    }
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    if (text.find('\0') != std::string::npos) {
        problem = describe(path, "not a text file");
        return {};
    }

    Settings settings;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string content = trim(line);
        if (content.empty() || content[0] == '#') continue;
        // Only the first = splits, so "a=b=c" is key "a" with value "b=c". A line without = and
        // one that starts with it both end up with an empty key and are refused.
        const size_t eq = content.find('=');
        const std::string key = eq == std::string::npos ? "" : trim(content.substr(0, eq));
        if (key.empty()) {
            problem = describe(path, "line " + std::to_string(number) + " is not key=value");
            return {};
        }
        const std::string value = trim(content.substr(eq + 1));
        if (key == cpuLevelKey) {
            // Exactly one character is accepted, so "02" is refused although it is in range; '2' -
            // '0' then gives 2.
            if (value.size() != 1 || value[0] < '0' + cpu::minLevel || value[0] > '0' + cpu::maxLevel) {
                problem = describe(path, "line " + std::to_string(number) + ": " + cpuLevelKey + " is not 1, 2 or 3");
                return {};
            }
            settings.cpuLevel = value[0] - '0';
        } else if (key == onlineDelayKey) {
            if (value != "auto" && (value.size() != 1 || value[0] < '1' || value[0] > '0' + mostOnlineDelay)) {
                problem = describe(path, "line " + std::to_string(number) + ": " + onlineDelayKey + " is not auto or 1 to 6");
                return {};
            }
            if (value != "auto") settings.onlineDelay = value[0] - '0';
        } else if (key == replaysKeptKey) {
            uint32_t kept = 0;
            // The range check comes before the cast to int below, so a huge number is refused and
            // not turned into a negative one.
            if (!parseU32(value, kept) || kept > maxReplaysKept) {
                problem = describe(path, "line " + std::to_string(number) + ": " + replaysKeptKey + " is not a whole number from 0 to " +
                                             std::to_string(maxReplaysKept));
                return {};
            }
            settings.replaysKept = static_cast<int>(kept);
        } else {
            // Kept in file order, repeats included.
            settings.others.emplace_back(key, value);
        }
    }
    return settings;
}

bool saveSettings(const std::string& path, const Settings& settings, std::string& problem) {
    problem.clear();
    std::string text = "# HOLLOWDRAWN settings, rewritten by the game\n";
    // These test whether a value is set, not whether it is nonzero: replays-kept=0 is written,
    // while an unset one is left out and keeps following the game's default.
    if (settings.cpuLevel) text += std::string(cpuLevelKey) + "=" + std::to_string(*settings.cpuLevel) + "\n";
    if (settings.onlineDelay) text += std::string(onlineDelayKey) + "=" + std::to_string(*settings.onlineDelay) + "\n";
    if (settings.replaysKept) text += std::string(replaysKeptKey) + "=" + std::to_string(*settings.replaysKept) + "\n";
    for (const auto& [key, value] : settings.others) text += key + "=" + value + "\n";
    std::string reason;
    if (writeWholeFile(path, text, reason)) return true;
    problem = "hollowdrawn: settings: " + reason;
    return false;
}
