#include "shell/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cpu/level.h"
#include "online/protocol.h"
#include "rollback/synctest.h"

const char* const usageText =
    "Usage: hollowdrawn [-window] [options]\n"
    "Keys: red D/A/W/S, blue Left/Right/Up/Down (forward, back, shoot, special);\n"
    "W or Up starts a match, R returns to the title, Escape quits.\n\n"
    "Options:\n"
    "  -window              play in an 800x600 window instead of full screen\n"
    "  --headless           no window, no audio output, virtual 17 ms frames\n"
    "  --input FILE         take the keys from a key script\n"
    "  --record FILE        write the keys pressed as a key script\n"
    "  --frames N           end after frame N-1\n"
    "  --seed N             seed the random generators (the music pick, the computer) with N\n"
    "  --trace              write the event trace on stdout\n"
    "  --screenshot N:FILE  write the frame presented in frame N as a PNG (repeatable)\n"
    "  --stats              at exit, print frame timing and CPU use on stderr\n"
    "  --synctest N         after every frame, load the game of N (1..8) frames ago, run\n"
    "                       those frames again and compare; a difference exits with 3\n"
    "  --host[=PORT]        play online: wait for an opponent on UDP port PORT\n"
    "                       (default 27725) and play red\n"
    "  --join HOST[:PORT]   play online: join the game waiting at HOST and play blue\n"
    "  --delay N            online: N frames (0..8, default 2) of local input delay\n"
    "  --cpu red|blue       the computer plays that side in every match; on the title,\n"
    "                       Left or A lowers its level and Right or D raises it\n"
    "  --cpu-level N        its level: 1 easy, 2 normal, 3 hard (default: the level last\n"
    "                       chosen on the title, not in --headless runs, else 2)\n"
    "  --help               print this help and exit\n"
    "  --version            print the version and exit\n";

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

        if (name == "--host") {
            // The port comes only after '=': "--host 7000" hosts on the default port.
            uint32_t port = protocol::defaultPort;
            if (inlineValue && (!parseU32(*inlineValue, port) || port < 1 || port > 65535)) {
                return fail(name, "'" + *inlineValue + "' is not a port from 1 to 65535");
            }
            options.hostPort = static_cast<uint16_t>(port);
            continue;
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
            name != "--screenshot" && name != "--synctest" && name != "--join" && name != "--delay" &&
            name != "--cpu" && name != "--cpu-level") {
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
        } else if (name == "--join") {
            // HOST, or HOST:PORT; names and IPv4 addresses.
            const size_t colon = value.rfind(':');
            uint32_t port = protocol::defaultPort;
            const std::string host = value.substr(0, colon);
            const bool portBad = colon != std::string::npos &&
                                 (!parseU32(value.substr(colon + 1), port) || port < 1 || port > 65535);
            if (host.empty() || host.find(':') != std::string::npos || portBad) {
                return fail(name, "'" + value + "' is not HOST or HOST:PORT (a port from 1 to 65535)");
            }
            options.joinHost = host;
            options.joinPort = static_cast<uint16_t>(port);
        } else if (name == "--delay") {
            uint32_t delay = 0;
            if (!parseU32(value, delay) || delay > 8) return fail(name, "'" + value + "' is not a whole number from 0 to 8");
            options.delay = static_cast<int>(delay);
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
    if (options.hostPort && !options.joinHost.empty()) return fail("--host", "cannot be combined with --join");
    if (options.cpuSide && options.online()) {
        return fail("--cpu", "cannot be combined with --host or --join");
    }
    if (options.synctest && options.online()) {
        return fail("--synctest", "cannot be combined with --host or --join (online play rolls back by itself)");
    }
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
