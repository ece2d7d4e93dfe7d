#include "shell/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cpu/level.h"
#include "rollback/synctest.h"

const char* const usageText =
    "usage: hollowdrawn [-window] [options]\n"
    "  -window              play in an 800x600 window instead of full screen\n"
    "  --headless           no window, no audio output, virtual 17 ms frames\n"
    "  --input FILE         take the keys from a key script\n"
    "  --record FILE        write the keys pressed as a key script\n"
    "  --frames N           end after frame N-1\n"
    "  --seed N             seed the random generator with N\n"
    "  --trace              write the event trace on stdout\n"
    "  --screenshot N:FILE  write the frame presented in frame N as a PNG (repeatable)\n"
    "  --stats              at exit, print frame timing and CPU use on stderr\n"
    "  --synctest N         after every frame, load the game of N (1..8) frames ago, run\n"
    "                       those frames again and compare; a difference exits with 3\n"
    "  --cpu red|blue       the computer plays that side in every match\n"
    "  --cpu-level N        its level: 1 easy, 2 normal, 3 hard (default: the level last\n"
    "                       chosen on the title, else 2); only with --cpu\n"
    "  --help, --version\n"
    "Keys: red D/A/W/S, blue Left/Right/Up/Down (forward, back, shoot, special);\n"
    "W or Up starts a match, R returns to the title, Escape quits.\n"
    "With --cpu, Left or A on the title lowers the computer's level and Right or D\n"
    "raises it; the level chosen is kept for the next start (not in --headless runs).\n";

namespace {

// A decimal unsigned 32-bit number, no sign, no spaces.
bool parseU32(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > 0xFFFFFFFFu) return false;
    value = static_cast<uint32_t>(result);
    return true;
}

bool readWholeFile(const std::string& path, std::string& text, std::string& reason) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        reason = "is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    auto fail = [&](const std::string& name, const std::string& message) {
        error = "hollowdrawn: " + name + ": " + message;
        return std::nullopt;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-window") {
            options.windowed = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) continue;  // unknown arguments are ignored

        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }

        if (name == "--headless" || name == "--trace" || name == "--stats" || name == "--help" ||
            name == "--version") {
            if (inlineValue) continue;  // "--trace=x" is no switch we know
            if (name == "--headless") options.headless = true;
            if (name == "--trace") options.trace = true;
            if (name == "--stats") options.stats = true;
            if (name == "--help") options.help = true;
            if (name == "--version") options.version = true;
            continue;
        }
        if (name != "--input" && name != "--record" && name != "--frames" && name != "--seed" &&
            name != "--screenshot" && name != "--synctest" && name != "--cpu" && name != "--cpu-level") {
            continue;
        }

        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return fail(name, "missing value");
        }

        if (name == "--frames") {
            uint32_t frames = 0;
            if (!parseU32(value, frames) || frames < 1) {
                return fail(name, "'" + value + "' is not a whole number from 1 to 4294967295");
            }
            options.frames = frames;
        } else if (name == "--seed") {
            uint32_t seed = 0;
            if (!parseU32(value, seed)) {
                return fail(name, "'" + value + "' is not a whole number from 0 to 4294967295");
            }
            options.seed = seed;
        } else if (name == "--synctest") {
            uint32_t depth = 0;
            if (!parseU32(value, depth) || depth < 1 || depth > SyncTest::maxDepth) {
                return fail(name, "'" + value + "' is not a whole number from 1 to " + std::to_string(SyncTest::maxDepth));
            }
            options.synctest = static_cast<int>(depth);
        } else if (name == "--cpu") {
            if (value != "red" && value != "blue") return fail(name, "'" + value + "' is not red or blue");
            options.cpuSide = value == "red" ? 0 : 1;
        } else if (name == "--cpu-level") {
            uint32_t level = 0;
            if (!parseU32(value, level) || level < cpu::minLevel || level > cpu::maxLevel) {
                return fail(name, "'" + value + "' is not a whole number from " + std::to_string(cpu::minLevel) + " to " +
                                      std::to_string(cpu::maxLevel));
            }
            options.cpuLevel = static_cast<int>(level);
        } else if (name == "--screenshot") {
            size_t colon = value.find(':');
            uint32_t frame = 0;
            if (colon == std::string::npos || !parseU32(value.substr(0, colon), frame) ||
                colon + 1 >= value.size()) {
                return fail(name, "'" + value + "' is not N:FILE");
            }
            options.screenshots.push_back({frame, value.substr(colon + 1)});
        } else if (name == "--record") {
            if (value.empty()) return fail(name, "empty file name");
            options.recordPath = value;
        } else {  // --input
            std::string text;
            std::string reason;
            if (value.empty()) return fail(name, "empty file name");
            if (!readWholeFile(value, text, reason)) return fail(name, value + ": " + reason);
            KeyScript script;
            if (!parseKeyScript(text, script, reason)) return fail(name, value + ":" + reason);
            options.input = std::move(script);
            options.inputPath = value;
        }
    }
    // Switches that cannot go together.
    if (options.cpuLevel && !options.cpuSide) return fail("--cpu-level", "needs --cpu red or --cpu blue");
    return options;
}

bool checkOutputPaths(const Options& options, std::string& error) {
    for (const ScreenshotRequest& shot : options.screenshots) {
        std::filesystem::path path(shot.path);
        std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            error = "hollowdrawn: --screenshot: " + shot.path + ": is a directory";
            return false;
        }
        if (!std::filesystem::is_directory(dir, ec) || access(dir.c_str(), W_OK | X_OK) != 0) {
            error = "hollowdrawn: --screenshot: " + shot.path + ": cannot write in " + dir.string();
            return false;
        }
        if (std::filesystem::exists(path, ec) && access(path.c_str(), W_OK) != 0) {
            error = "hollowdrawn: --screenshot: " + shot.path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
