#include "shell/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "cpu/level.h"
#include "online/lobby_protocol.h"
#include "online/protocol.h"
#include "rollback/synctest.h"
#include "shell/files.h"
#include "shell/numbers.h"
#include "shell/system_files.h"

namespace {

// What a switch does with its value (none for a switch that takes none, or
// --host without '='); false with `problem` set (the reason, without the
// switch's name) when the value will not do.
using Value = std::optional<std::string>;
using Apply = bool (*)(Options&, const Value& value, std::string& problem);

enum class Takes {
    Nothing,      // --trace; "--trace=x" is no switch we know
    Required,     // --frames N or --frames=N
    InlineValue,  // --host or --host=PORT: "--host 7000" hosts on the default port
};

struct Switch {
    const char* name;
    const char* value;  // how --help writes its value, empty for none
    Takes takes;
    const char* help;   // what --help says; '\n' goes on under it
    Apply apply;
};

bool wholeNumber(const std::string& text, uint32_t least, uint32_t most, uint32_t& value, std::string& problem) {
    if (parseU32(text, value) && value >= least && value <= most) return true;
    problem = "'" + text + "' is not a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    return false;
}

bool port(const std::string& text, uint32_t& value) { return parseU32(text, value) && value >= 1 && value <= 65535; }

bool applyInput(Options& o, const Value& given, std::string& problem) {
    const std::string& value = *given;
    if (value.empty()) {
        problem = "empty file name";
        return false;
    }
    std::string text;
    std::string reason;
    if (!readWholeFile(value, text, reason)) {
        problem = value + ": " + reason;
        return false;
    }
    KeyScript script;
    if (!parseKeyScript(text, script, reason)) {
        problem = value + ":" + reason;
        return false;
    }
    o.input = std::move(script);
    o.inputPath = value;
    return true;
}

bool applyRecord(Options& o, const Value& given, std::string& problem) {
    const std::string& value = *given;
    if (value.empty()) {
        problem = "empty file name";
        return false;
    }
    o.recordPath = value;
    return true;
}

bool applyReplay(Options& o, const Value& given, std::string& problem) {
    if (given->empty()) {
        problem = "empty file name";
        return false;
    }
    replay::Replay r;
    if (!replay::readFile(*given, r, problem)) return false;
    o.replay = std::move(r);
    o.replayPath = *given;
    return true;
}

bool applyScreenshot(Options& o, const Value& given, std::string& problem) {
    const std::string& value = *given;
    const size_t colon = value.find(':');
    uint32_t frame = 0;
    if (colon == std::string::npos || !parseU32(value.substr(0, colon), frame) || colon + 1 >= value.size()) {
        problem = "'" + value + "' is not N:FILE";
        return false;
    }
    o.screenshots.push_back({frame, value.substr(colon + 1)});
    return true;
}

bool applyHost(Options& o, const Value& value, std::string& problem) {
    uint32_t number = protocol::defaultPort;
    if (value && !port(*value, number)) {
        problem = "'" + *value + "' is not a port from 1 to 65535";
        return false;
    }
    o.hostPort = static_cast<uint16_t>(number);
    return true;
}

// HOST, or HOST:PORT. --join, --watch and --lobby read their value alike,
// so that what one learns (a room code) the others can.
bool readAddress(const std::string& value, uint16_t defaultPort, std::string& host, uint16_t& portNumber,
                 std::string& problem) {
    portNumber = defaultPort;
    if (!parseHostPort(value, host, portNumber)) {
        problem = "'" + value + "' is not HOST or HOST:PORT (a port from 1 to 65535)";
        return false;
    }
    return true;
}

// A match to join or watch: a room code, else HOST[:PORT]; a six-letter
// machine name is reached by giving its port, or its address. The last one
// given holds, as for every switch.
bool readMatch(const std::string& value, std::string& code, std::string& host, uint16_t& portNumber,
               std::string& problem) {
    code.clear();
    host.clear();
    portNumber = 0;
    if (const auto read = lobby::readCode(value)) {
        code = *read;
        return true;
    }
    return readAddress(value, protocol::defaultPort, host, portNumber, problem);
}

bool applyJoin(Options& o, const Value& given, std::string& problem) {
    return readMatch(*given, o.joinCode, o.joinHost, o.joinPort, problem);
}

bool applyWatch(Options& o, const Value& given, std::string& problem) {
    return readMatch(*given, o.watchCode, o.watchHost, o.watchPort, problem);
}

bool applyLobby(Options& o, const Value& given, std::string& problem) {
    LobbyAddress lobby;
    if (!readAddress(*given, lobby::defaultPort, lobby.host, lobby.port, problem)) return false;
    o.lobby = lobby;
    return true;
}

bool applyCpu(Options& o, const Value& given, std::string& problem) {
    const std::string& value = *given;
    if (value != "red" && value != "blue") {
        problem = "'" + value + "' is not red or blue";
        return false;
    }
    o.cpuSide = value == "red" ? 0 : 1;
    return true;
}

// The switches in the order --help lists them.
const Switch switches[] = {
    {"-window", "", Takes::Nothing, "play in an 800x600 window instead of full screen",
     [](Options& o, const Value&, std::string&) { return o.windowed = true; }},
    {"--headless", "", Takes::Nothing, "no window, no audio output, virtual 17 ms frames",
     [](Options& o, const Value&, std::string&) { return o.headless = true; }},
    {"--input", "FILE", Takes::Required, "take the keys from a key script", applyInput},
    {"--record", "FILE", Takes::Required, "write the keys pressed as a key script", applyRecord},
    {"--frames", "N", Takes::Required, "end after frame N-1",
     [](Options& o, const Value& v, std::string& problem) {
         uint32_t n = 0;
         if (!wholeNumber(*v, 1, UINT32_MAX, n, problem)) return false;
         o.frames = n;
         return true;
     }},
    {"--seed", "N", Takes::Required, "seed the random generators (the music pick, the computer) with N",
     [](Options& o, const Value& v, std::string& problem) {
         uint32_t n = 0;
         if (!wholeNumber(*v, 0, UINT32_MAX, n, problem)) return false;
         o.seed = n;
         return true;
     }},
    {"--trace", "", Takes::Nothing, "write the event trace on stdout",
     [](Options& o, const Value&, std::string&) { return o.trace = true; }},
    {"--screenshot", "N:FILE", Takes::Required, "write the frame presented in frame N as a PNG (repeatable)",
     applyScreenshot},
    {"--stats", "", Takes::Nothing, "at exit, print frame timing and CPU use on stderr",
     [](Options& o, const Value&, std::string&) { return o.stats = true; }},
    {"--synctest", "N", Takes::Required,
     "after every frame, load the game of N (1..8) frames ago, run\nthose frames again and compare; a difference exits with 3",
     [](Options& o, const Value& v, std::string& problem) {
         uint32_t n = 0;
         if (!wholeNumber(*v, 1, SyncTest::maxDepth, n, problem)) return false;
         o.synctest = static_cast<int>(n);
         return true;
     }},
    {"--host", "[=PORT]", Takes::InlineValue, "play online: wait for an opponent on UDP port PORT\n(default 27725) and play red",
     applyHost},
    {"--join", "CODE|HOST[:PORT]", Takes::Required,
     "play online and play blue: join the game of that room code\n(six letters and digits) through the lobby, or the game\nwaiting at HOST directly", applyJoin},
    {"--lobby", "HOST[:PORT]", Takes::Required,
     "the lobby that gives room codes (default: the settings file's,\nelse the game's own; UDP port 27726 unless given)", applyLobby},
    {"--watch", "CODE|HOST[:PORT]", Takes::Required,
     "watch the online match of that room code (found through the\nlobby) or hosted at HOST: play no side, press nothing;\nEscape leaves, and the match goes on", applyWatch},
    {"--delay", "N", Takes::Required,
     "online: N frames (0..8) of input delay; the larger of the two\nplayers' settings holds (default: from the round trip)",
     [](Options& o, const Value& v, std::string& problem) {
         uint32_t n = 0;
         if (!wholeNumber(*v, 0, protocol::maxDelay, n, problem)) return false;
         o.delay = static_cast<int>(n);
         return true;
     }},
    {"--cpu", "red|blue", Takes::Required,
     "the computer plays that side in every match; on the title,\nLeft or A lowers its level and Right or D raises it", applyCpu},
    {"--cpu-level", "N", Takes::Required,
     "its level: 1 easy, 2 normal, 3 hard (default: the level last\nchosen on the title, not in --headless runs, else 2)",
     [](Options& o, const Value& v, std::string& problem) {
         uint32_t n = 0;
         if (!wholeNumber(*v, cpu::minLevel, cpu::maxLevel, n, problem)) return false;
         o.cpuLevel = static_cast<int>(n);
         return true;
     }},
    {"--replay", "FILE", Takes::Required,
     "play a saved match; in a window Space pauses, period steps a\nframe, Up and Down change the speed, Left and Right go 5 s\nback and forward, R restarts, Escape leaves", applyReplay},
    {"--help", "", Takes::Nothing, "print this help and exit",
     [](Options& o, const Value&, std::string&) { return o.help = true; }},
    {"--version", "", Takes::Nothing, "print the version and exit",
     [](Options& o, const Value&, std::string&) { return o.version = true; }},
};

const Switch* findSwitch(const std::string& name) {
    for (const Switch& s : switches) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

// Switches that cannot go together: the name to blame and why, or null.
const char* conflict(const Options& o, const char*& name) {
    if (o.cpuLevel && !o.cpuSide) return name = "--cpu-level", "needs --cpu red or --cpu blue";
    if (o.hostPort && o.joining()) return name = "--host", "cannot be combined with --join";
    if (o.watching() && (o.online() || o.replay || o.cpuSide || o.input || !o.recordPath.empty() || o.synctest || o.delay)) {
        return name = "--watch", "cannot be combined with --host, --join, --replay, --cpu, --input, --record, --synctest or --delay";
    }
    if (o.cpuSide && o.online()) return name = "--cpu", "cannot be combined with --host or --join";
    if (o.replay && (o.online() || o.cpuSide || o.input || !o.recordPath.empty() || o.synctest)) {
        return name = "--replay", "cannot be combined with --host, --join, --cpu, --input, --record or --synctest";
    }
    if (o.synctest && o.online()) {
        return name = "--synctest", "cannot be combined with --host or --join (online play rolls back by itself)";
    }
    return nullptr;
}

}  // namespace

bool parseHostPort(const std::string& text, std::string& host, uint16_t& portNumber) {
    const size_t colon = text.rfind(':');
    uint32_t number = portNumber;
    std::string name = text.substr(0, colon);
    if (name.empty() || name.find(':') != std::string::npos) return false;
    if (colon != std::string::npos && !port(text.substr(colon + 1), number)) return false;
    host = std::move(name);
    portNumber = static_cast<uint16_t>(number);
    return true;
}

bool applySwitch(Options& options, const std::string& name, const std::optional<std::string>& value,
                 std::string& error) {
    const Switch* s = findSwitch(name);
    std::string problem;
    if (s == nullptr || (s->takes == Takes::Required && !value)) {
        problem = s == nullptr ? "no such switch" : "missing value";
    } else if (s->apply(options, value, problem)) {
        return true;
    }
    error = "hollowdrawn: " + name + ": " + problem;
    return false;
}

std::string usageText() {
    constexpr size_t helpColumn = 21;  // after the two spaces that open a switch's line
    std::string text =
        "Usage: hollowdrawn [-window] [options]\n"
        "Keys: red D/A/W/S, blue Left/Right/Up/Down (forward, back, shoot, special);\n"
        "W or Up starts a match, R returns to the title, Escape quits. Enter on the\n"
        "title opens the menu: every way to play, and the settings (keys included).\n\n"
        "Options:\n";
    for (const Switch& s : switches) {
        std::string head = s.name;
        if (*s.value != '\0') head += std::string(s.takes == Takes::InlineValue ? "" : " ") + s.value;
        head.resize(std::max(head.size() + 2, helpColumn), ' ');
        std::string help = s.help;
        for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += helpColumn + 3) {
            help.insert(at + 1, helpColumn + 2, ' ');
        }
        text += "  " + head + help + "\n";
    }
    return text;
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    auto fail = [&](const std::string& name, const std::string& message) {
        error = "hollowdrawn: " + name + ": " + message;
        return std::nullopt;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // -window is matched byte for byte; other arguments we do not know are ignored.
        if (arg != "-window" && arg.rfind("--", 0) != 0) continue;
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const Switch* s = findSwitch(name);
        if (s == nullptr || (s->takes == Takes::Nothing && eq != std::string::npos)) continue;

        Value value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (s->takes == Takes::Required) {
            if (i + 1 >= args.size()) return fail(name, "missing value");
            value = args[++i];
        }
        std::string problem;
        if (!s->apply(options, value, problem)) return fail(name, problem);
    }
    const char* name = nullptr;
    if (const char* why = conflict(options, name)) return fail(name, why);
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
        if (!std::filesystem::is_directory(dir, ec) || !mayWriteIn(dir)) {
            error = "hollowdrawn: --screenshot: " + shot.path + ": cannot write in " + dir.string();
            return false;
        }
        if (std::filesystem::exists(path, ec) && !mayWrite(path)) {
            error = "hollowdrawn: --screenshot: " + shot.path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
