/*
 * Turns the settings text into a Settings and back. Loading first rules out a file that is bad as
 * a whole, then cuts the text into lines, and `readSetting` hands each key to a binding's slot or
 * to its row in `entries`; saving walks the same table, so one row serves both directions. A
 * Settings starts out with its defaults and a refused value leaves its field alone, which is how a
 * default survives a bad line. Problems gather in the SettingsReport, whose `line` puts them into
 * words.
 */
#include "settings/settings.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "base/files.h"
#include "base/host_port.h"
#include "base/numbers.h"
#include "base/os.h"
#include "cpu/level.h"
#include "settings/key_bindings.h"

namespace {

constexpr const char* cpuLevelKey = "cpu-level";
// Anything longer is no file this game wrote.
constexpr std::uintmax_t largestFile = 4096;
// A report names this many problems; the rest are counted.
constexpr size_t problemsNamed = 4;

// Strips the carriage return too, so a file with Windows line ends reads the same; text of blanks
// alone gives an empty string.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Leaves `value` as it was on failure, so a settings field can be passed in directly:
// music-volume=101 is refused and the volume stays at 100.
bool wholeNumber(const std::string& text, uint32_t least, uint32_t most, int& value) {
    uint32_t n = 0;
    if (!parseU32(text, n) || n < least || n > most) return false;
    value = static_cast<int>(n);
    return true;
}

// One setting of the file: how it reads a value (false: not valid), how it
// writes it back (nothing for a setting left unset), and what a valid value
// looks like, for the report.
struct Entry {
    const char* key;
    const char* expected;
    bool (*read)(Settings&, const std::string& value);
    std::optional<std::string> (*write)(const Settings&);
};

// Rows are written to the file in this order. A reader must change its field only once the value
// has passed.
const Entry entries[] = {
    {cpuLevelKey, "1, 2 or 3",
     [](Settings& s, const std::string& v) {
         int n = 0;
         if (!wholeNumber(v, cpu::minLevel, cpu::maxLevel, n)) return false;
         s.cpuLevel = n;
         return true;
     },
     [](const Settings& s) { return s.cpuLevel ? std::optional(std::to_string(*s.cpuLevel)) : std::nullopt; }},
    {"music-volume", "a whole number from 0 to 100",
     [](Settings& s, const std::string& v) { return wholeNumber(v, 0, fullVolumePercent, s.musicVolume); },
     [](const Settings& s) { return std::optional(std::to_string(s.musicVolume)); }},
    {"effects-volume", "a whole number from 0 to 100",
     [](Settings& s, const std::string& v) { return wholeNumber(v, 0, fullVolumePercent, s.effectsVolume); },
     [](const Settings& s) { return std::optional(std::to_string(s.effectsVolume)); }},
    {"screen", "full or window",
     [](Settings& s, const std::string& v) {
         if (v != "full" && v != "window") return false;
         s.fullScreen = v == "full";
         return true;
     },
     [](const Settings& s) { return std::optional<std::string>(s.fullScreen ? "full" : "window"); }},
    {"online-delay", "auto or a whole number from 1 to 6",
     [](Settings& s, const std::string& v) {
         if (v == "auto") {
             s.onlineDelay = autoDelay;
             return true;
         }
         return wholeNumber(v, 1, largestMenuDelay, s.onlineDelay);
     },
     [](const Settings& s) {
         // autoDelay is 0, outside the 1 to 6 taken as numbers, so it has to go out as the word: a
         // written 0 would be refused at the next start.
         return std::optional(s.onlineDelay == autoDelay ? std::string("auto") : std::to_string(s.onlineDelay));
     }},
    {"lobby", "HOST or HOST:PORT",
     [](Settings& s, const std::string& v) {
         std::string host;
         uint16_t port = 0;
         // Host and port are parsed only as a check; the text itself is kept, so a value without a
         // port is written back without one.
         if (!parseHostPort(v, host, port)) return false;
         s.lobby = v;
         return true;
     },
     [](const Settings& s) { return s.lobby.empty() ? std::nullopt : std::optional(s.lobby); }},
    {"replays-kept", "a whole number from 0 to 10000",
     [](Settings& s, const std::string& v) {
         int n = 0;
         if (!wholeNumber(v, 0, maxReplaysKept, n)) return false;
         s.replaysKept = n;
         return true;
     },
     [](const Settings& s) { return s.replaysKept ? std::optional(std::to_string(*s.replaysKept)) : std::nullopt; }},
};

// The key name slot of a binding's setting ("red-shoot"), or null.
std::string* bindingSlot(Settings& s, const std::string& key) {
    for (int side = 0; side < 2; ++side) {
        for (int n = 0; n < controlCount; ++n) {
            if (key == bindingName(side, static_cast<Control>(n))) return &s.keyNames[side][n];
        }
    }
    return nullptr;
}

// Reads one key=value: false with `why` when it is not used.
bool readSetting(Settings& s, const std::string& key, const std::string& value, std::string& why) {
    // Only an empty name is refused here; whether a key has that name is found out later, when
    // SettingsStore resolves the names.
    if (std::string* name = bindingSlot(s, key)) {
        if (value.empty()) {
            why = key + " names no key";
            return false;
        }
        *name = value;
        return true;
    }
    for (const Entry& e : entries) {
        if (key != e.key) continue;
        if (e.read(s, value)) return true;
        why = key + " '" + value + "' is not " + e.expected;
        return false;
    }
    why = "unknown setting '" + key + "'";
    // Reported as a problem yet kept, so that the next save writes the setting back instead of
    // losing it.
    s.others.emplace_back(key, value);
    return false;
}

}  // namespace

std::string SettingsReport::line() const {
    const std::string head = "hollowdrawn: settings: " + path + ": ";
    if (!wholeFile.empty()) return head + wholeFile + "; using the defaults";
    if (problems.empty()) return "";
    std::string text = head;
    for (size_t i = 0; i < problems.size() && i < problemsNamed; ++i) text += problems[i] + "; ";
    // With six problems, four are spelled out and the line goes on with "and 2 more".
    if (problems.size() > problemsNamed) text += "and " + std::to_string(problems.size() - problemsNamed) + " more; ";
    return text + "defaults kept for those";
}

std::string settingsPath() {
    const std::string base = os::userFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? "" : (std::filesystem::path(base) / "hollowdrawn" / "settings").string();
}

Settings loadSettings(const std::string& path, SettingsReport& report) {
    namespace fs = std::filesystem;
    report = SettingsReport{};
    report.path = path;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_regular_file(status)) {
        report.wholeFile = "not a regular file";
        return {};
    }
    // A size that can't be had is not judged here; the read below goes ahead and gives its own
    // reason if it fails.
    if (const std::uintmax_t size = fs::file_size(path, ec); !ec && size > largestFile) {
        report.wholeFile = "too large for a settings file";
        return {};
    }
    std::string text;
    if (!readWholeFile(path, text, report.wholeFile)) return {};
    if (text.find('\0') != std::string::npos) {
        report.wholeFile = "not a text file";
        return {};
    }

    Settings settings;
    std::vector<std::pair<std::string, int>> seen;  // each key and its line
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank lines and comments are skipped, so the numbers match those an
        // editor shows.
        ++number;
        const std::string where = "line " + std::to_string(number);
        const std::string content = trim(line);
        if (content.empty() || content[0] == '#') continue;
        const size_t eq = content.find('=');
        // Only the first '=' splits the line, so a value may hold more of them. With no '=', or
        // nothing before it, the key is empty and the line is refused.
        const std::string key = eq == std::string::npos ? "" : trim(content.substr(0, eq));
        if (key.empty()) {
            report.problems.push_back(where + " is not key=value");
            continue;
        }
        const auto earlier = std::find_if(seen.begin(), seen.end(), [&](const auto& k) { return k.first == key; });
        if (earlier != seen.end()) {
            report.problems.push_back(where + ": " + key + " was set on line " + std::to_string(earlier->second));
            continue;
        }
        // Remembered before the value is read, so the first line with a key claims it even if its
        // value is refused, and a later one is reported as a repeat.
        seen.emplace_back(key, number);
        std::string why;
        if (!readSetting(settings, key, trim(content.substr(eq + 1)), why))
            report.problems.push_back(where + ": " + why);
    }
    return settings;
}

// Builds the whole text anew from `settings`: bindings, then the table's rows, then unknown keys.
// Comments and lines with refused values are not held in `settings`, so a save drops them from the
// old file.
bool saveSettings(const std::string& path, const Settings& settings, std::string& problem) {
    problem.clear();
    std::string text = "# HOLLOWDRAWN settings, rewritten by the game\n";
    for (int side = 0; side < 2; ++side) {
        for (int n = 0; n < controlCount; ++n) {
            const std::string& name = settings.keyNames[side][n];
            if (!name.empty()) text += bindingName(side, static_cast<Control>(n)) + "=" + name + "\n";
        }
    }
    for (const Entry& e : entries) {
        // A setting left unset writes no line, so it is still unset after the next load.
        if (const std::optional<std::string> value = e.write(settings))
            text += std::string(e.key) + "=" + *value + "\n";
    }
    for (const auto& [key, value] : settings.others) text += key + "=" + value + "\n";
    std::string reason;
    if (writeWholeFile(path, text, reason)) return true;
    problem = "hollowdrawn: settings: " + reason;
    return false;
}
