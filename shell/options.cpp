/*
 * Turns command line words into an Options value, driven by one table that gives each switch its
 * name, its need for a value, its help text and the function that applies it. An apply function
 * checks its value first and stores it only if it is good, else it leaves the reason in problem
 * for the caller to put the switch's name before. parseOptions reads the whole line and then
 * judges the combination, while applySwitch sets a single switch by name. checkOutputPaths is a
 * separate step that looks at the file system, and needs options already parsed.
 */
#include "shell/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "base/host_port.h"
#include "base/numbers.h"
#include "base/os.h"
#include "base/switches.h"
#include "cpu/level.h"
#include "online/lobby_protocol.h"
#include "online/match_address.h"
#include "online/protocol.h"
#include "rollback/synctest.h"

namespace {

using switches::Takes;
using switches::Value;
using Switch = switches::Switch<Options>;

// Least and most are both allowed. A number that parses but lies outside them may still end up in
// value, so callers pass a local and copy it to Options after success. For --frames 0 the problem
// reads "'0' is not a whole number from 1 to 4294967295".
bool wholeNumber(const std::string& text, uint32_t least, uint32_t most, uint32_t& value, std::string& problem) {
    if (parseU32(text, value) && value >= least && value <= most) return true;
    problem = "'" + text + "' is not a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    return false;
}

// Reads and parses the script while the switch is applied, so a bad file stops the program before
// a game starts. Like the other switches that require a value, it dereferences given unchecked:
// the caller must have refused a missing one.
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
    // Reached only when both the read and the parse succeeded, so the script and its path are set
    // together or not at all.
    o.input = std::move(script);
    o.inputPath = value;
    return true;
}

// Keeps just the path; nothing is opened here. An empty name has to be refused, because conflict()
// takes an empty recordPath to mean that --record was not given.
bool applyRecord(Options& o, const Value& given, std::string& problem) {
    const std::string& value = *given;
    if (value.empty()) {
        problem = "empty file name";
        return false;
    }
    o.recordPath = value;
    return true;
}

// Loads the whole match into the mode, so what plays it later needs no second read. readFile words
// the problem itself.
bool applyReplay(Options& o, const Value& given, std::string& problem) {
    if (given->empty()) {
        problem = "empty file name";
        return false;
    }
    replay::Replay r;
    if (!replay::readFile(*given, r, problem)) return false;
    o.mode = play::Replay{std::move(r), *given};
    // The mode holds one alternative, so a later mode switch replaces an earlier one. The bits add
    // up instead: after --host and then --join the mode is Join but both bits are set, which is
    // how conflict() notices the pair.
    o.modeSwitches |= Options::ReplaySwitch;
    return true;
}

// Splits at the first colon, so the path may contain more of them: "12:a:b.png" is frame 12 and
// file "a:b.png". "12:" is refused, since colon + 1 is 3, the length of the text. Each use adds a
// request to the list.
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

// The value is optional here, so it is tested before use; a bare --host keeps the default port.
// The cast to 16 bits relies on parsePort holding to the range named in the message.
bool applyHost(Options& o, const Value& value, std::string& problem) {
    uint32_t number = protocol::defaultPort;
    if (value && !parsePort(*value, number)) {
        problem = "'" + *value + "' is not a port from 1 to 65535";
        return false;
    }
    o.mode = play::Host{static_cast<uint16_t>(number)};
    o.modeSwitches |= Options::HostSwitch;
    return true;
}

// Fills a local first, so a bad address leaves the mode and its bit untouched. Whether code is
// empty matters later: online play reads a code that is not empty as joining through the lobby.
bool applyJoin(Options& o, const Value& given, std::string& problem) {
    play::Join join;
    if (!readMatch(*given, join.code, join.host, join.port, problem)) return false;
    o.mode = std::move(join);
    o.modeSwitches |= Options::JoinSwitch;
    return true;
}

// Reads its value just as --join does, but sets a bit of its own, because watching rules out more
// switches than joining.
bool applyWatch(Options& o, const Value& given, std::string& problem) {
    play::Watch watch;
    if (!readMatch(*given, watch.code, watch.host, watch.port, problem)) return false;
    o.mode = std::move(watch);
    o.modeSwitches |= Options::WatchSwitch;
    return true;
}

// The port starts from the lobby's default, not the match's. An address given here goes before the
// one in the settings, though a page keeps to the lobby that served it.
bool applyLobby(Options& o, const Value& given, std::string& problem) {
    LobbyAddress lobby;
    if (!readAddress(*given, lobby::defaultPort, lobby.host, lobby.port, problem)) return false;
    o.lobby = lobby;
    return true;
}

// The spelling must match exactly, so "Red" is refused. Red is stored as side 0 and blue as side
// 1.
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
const Switch switchTable[] = {
    {"-window", "", Takes::Nothing, "play in an 800x600 window instead of full screen",
     [](Options& o, const Value&, std::string&) { return o.windowed = true; }},
    {"--headless", "", Takes::Nothing, "no window, no audio output, virtual 17 ms frames",
     [](Options& o, const Value&, std::string&) { return o.headless = true; }},
    {"--input", "FILE", Takes::Required, "take the keys from a key script", applyInput},
    {"--record", "FILE", Takes::Required, "write the keys pressed as a key script", applyRecord},
    {"--frames", "N", Takes::Required, "end after frame N-1",
     [](Options& o, const Value& v, std::string& problem) {
         // N is a count and frames are numbered from 0, so the least is 1: with --frames 1 an
         // online match ends once frame 0 is confirmed.
         uint32_t n = 0;
         if (!wholeNumber(*v, 1, UINT32_MAX, n, problem)) return false;
         o.frames = n;
         return true;
     }},
    {"--seed", "N", Takes::Required, "seed the random generators (the music pick, the computer) with N",
     [](Options& o, const Value& v, std::string& problem) {
         // Zero is a seed like the others: online play uses it, and turns to the clock only when
         // no seed was given.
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
     "after every frame, load the game of N (1..8) frames ago, run\nthose frames again and compare; a difference exits "
     "with 3",
     [](Options& o, const Value& v, std::string& problem) {
         // Starts at 1, since going back no frames would leave nothing to run again and compare.
         uint32_t n = 0;
         if (!wholeNumber(*v, 1, SyncTest::maxDepth, n, problem)) return false;
         o.synctest = static_cast<int>(n);
         return true;
     }},
    {"--host", "[=PORT]", Takes::InlineValue,
     "play online: wait for an opponent on UDP port PORT\n(default 27725) and play red", applyHost},
    {"--join", "CODE|HOST[:PORT]", Takes::Required,
     "play online and play blue: join the game of that room code\n(six letters and digits) through the lobby, or the "
     "game\nwaiting at HOST directly",
     applyJoin},
    {"--lobby", "HOST[:PORT]", Takes::Required,
     "the lobby that gives room codes (default: the settings file's,\nelse the game's own; UDP port 27726 unless "
     "given)",
     applyLobby},
    {"--watch", "CODE|HOST[:PORT]", Takes::Required,
     "watch the online match of that room code (found through the\nlobby) or hosted at HOST: play no side, press "
     "nothing;\nEscape leaves, and the match goes on",
     applyWatch},
    {"--lan", "", Takes::Nothing,
     "print the games waiting for an opponent on this machine's\nnetworks, one a line (ADDRESS:PORT first), and exit",
     [](Options& o, const Value&, std::string&) { return o.lan = true; }},
    {"--no-announce", "", Takes::Nothing, "host without telling this machine's networks (--lan) about it",
     [](Options& o, const Value&, std::string&) { return !(o.announce = false); }},
    {"--delay", "N", Takes::Required,
     "online: N frames (0..8) of input delay; the larger of the two\nplayers' settings holds (default: from the round "
     "trip)",
     [](Options& o, const Value& v, std::string& problem) {
         // Zero asks for no delay at all, which differs from leaving the switch out: then the
         // settings or the round trip decide.
         uint32_t n = 0;
         if (!wholeNumber(*v, 0, protocol::maxDelay, n, problem)) return false;
         o.delay = static_cast<int>(n);
         return true;
     }},
    {"--cpu", "red|blue", Takes::Required,
     "the computer plays that side in every match; on the title,\nLeft or A lowers its level and Right or D raises it",
     applyCpu},
    {"--cpu-level", "N", Takes::Required,
     "its level: 1 easy, 2 normal, 3 hard (default: the level last\nchosen on the title, not in --headless runs, else "
     "2)",
     [](Options& o, const Value& v, std::string& problem) {
         // That --cpu is needed too is not checked here but in conflict(), so the two switches may
         // come in either order.
         uint32_t n = 0;
         if (!wholeNumber(*v, cpu::minLevel, cpu::maxLevel, n, problem)) return false;
         o.cpuLevel = static_cast<int>(n);
         return true;
     }},
    {"--replay", "FILE", Takes::Required,
     "play a saved match; in a window Space pauses, period steps a\nframe, Up and Down change the speed, Left and "
     "Right go 5 s\nback and forward, R restarts, Escape leaves",
     applyReplay},
    {"--help", "", Takes::Nothing, "print this help and exit",
     [](Options& o, const Value&, std::string&) { return o.help = true; }},
    {"--version", "", Takes::Nothing, "print the version and exit",
     [](Options& o, const Value&, std::string&) { return o.version = true; }},
};

// Null when the table has no such name.
const Switch* findSwitch(const std::string& name) { return switches::find<Options>(switchTable, name); }

// Switches that cannot go together: the name to blame and why, or null.
const char* conflict(const Options& o, const char*& name) {
    // Asks the bits and not the mode, which remembers only the last mode switch.
    const auto given = [&o](unsigned which) { return (o.modeSwitches & which) != 0; };
    const bool online = given(Options::HostSwitch | Options::JoinSwitch);
    const bool replay = given(Options::ReplaySwitch);
    // The comma does two things in one return: it sets name to the switch to blame, then returns
    // the text after it. The same form is used below, and the first rule that matches decides
    // which switch is named.
    if (o.cpuLevel && !o.cpuSide) return name = "--cpu-level", "needs --cpu red or --cpu blue";
    if (given(Options::HostSwitch) && given(Options::JoinSwitch))
        return name = "--host", "cannot be combined with --join";
    // A watcher plays no side, so switches that supply, record or delay input have nothing to act
    // on.
    if (given(Options::WatchSwitch) &&
        (online || replay || o.cpuSide || o.input || !o.recordPath.empty() || o.synctest || o.delay)) {
        return name = "--watch",
               "cannot be combined with --host, --join, --replay, --cpu, --input, --record, --synctest or --delay";
    }
    // main prints the list and exits before a game could run, so a way to play beside it would be
    // dropped without a word.
    if (o.lan && (online || given(Options::WatchSwitch) || replay || o.cpuSide)) {
        return name = "--lan", "cannot be combined with --host, --join, --watch, --replay or --cpu";
    }
    if (o.cpuSide && online) return name = "--cpu", "cannot be combined with --host or --join";
    // Needs no mention of --watch or --lan: those pairs were caught by the rules above.
    if (replay && (online || o.cpuSide || o.input || !o.recordPath.empty() || o.synctest)) {
        return name = "--replay", "cannot be combined with --host, --join, --cpu, --input, --record or --synctest";
    }
    if (o.synctest && online) {
        return name = "--synctest", "cannot be combined with --host or --join (online play rolls back by itself)";
    }
    return nullptr;
}

}  // namespace

// Goes through the same table as the command line, so values are checked alike. It does not run
// conflict(), which judges a whole set of options; on failure error names the switch.
bool applySwitch(Options& options, const std::string& name, const std::optional<std::string>& value,
                 std::string& error) {
    const Switch* s = findSwitch(name);
    std::string problem;
    // The null test must come first, as the second half reads through s. Refusing a missing value
    // here is what lets the apply functions dereference theirs; --host, whose value is optional,
    // passes without one.
    if (s == nullptr || (s->takes == Takes::Required && !value)) {
        problem = s == nullptr ? "no such switch" : "missing value";
    } else if (s->apply(options, value, problem)) {
        return true;
    }
    error = "hollowdrawn: " + name + ": " + problem;
    return false;
}

// The list of switches comes from the table the parser uses, so a new entry there shows up in the
// help by itself. The keys above it are plain text and have to be kept in step by hand.
std::string usageText() {
    constexpr size_t helpColumn = 21;  // after the two spaces that open a switch's line
    std::string text =
        "Usage: hollowdrawn [-window] [options]\n"
        "Keys: red D/A/W/S, blue Left/Right/Up/Down (forward, back, shoot, special);\n"
        "W or Up starts a match, R returns to the title, Escape quits. Enter on the\n"
        "title opens the menu: every way to play, and the settings (keys included).\n\n"
        "Options:\n";
    text += switches::helpLines<Options>(switchTable, helpColumn);
    return text;
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    // Sets error and gives back the empty optional, so a caller can report and leave in one
    // return.
    auto fail = [&](const std::string& name, const std::string& message) {
        error = "hollowdrawn: " + name + ": " + message;
        return std::nullopt;
    };

    // Arguments that are no switch of ours are skipped: -window is matched
    // byte for byte.
    if (const std::optional<switches::Failure> failure = switches::read<Options>(switchTable, args, options, true)) {
        const bool missing = failure->kind == switches::Failure::Kind::MissingValue;
        return fail(failure->name, missing ? "missing value" : failure->problem);
    }
    // Combinations are judged after the whole line is read, so the order of the switches does not
    // matter. conflict() sets name whenever it returns a reason.
    const char* name = nullptr;
    if (const char* why = conflict(options, name)) return fail(name, why);
    return options;
}

// Tests each screenshot path before play, since the picture itself is written only when its frame
// comes. It creates nothing and stops at the first path that fails.
bool checkOutputPaths(const Options& options, std::string& error) {
    for (const ScreenshotRequest& shot : options.screenshots) {
        std::filesystem::path path(shot.path);
        // A bare "shot.png" has an empty parent path, which is not a directory to the file system;
        // "." stands for the current one.
        std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
        // With an error code the file system calls return false instead of throwing, so a folder
        // that cannot be examined is reported as one that cannot be written in.
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            error = "hollowdrawn: --screenshot: " + shot.path + ": is a directory";
            return false;
        }
        if (!std::filesystem::is_directory(dir, ec) || !os::mayWriteIn(dir.string())) {
            error = "hollowdrawn: --screenshot: " + shot.path + ": cannot write in " + dir.string();
            return false;
        }
        std::string reason;
        // Only a file already there is asked about; for a new one the folder test above has to be
        // enough.
        if (std::filesystem::exists(path, ec) && !os::mayWrite(path.string(), reason)) {
            error = "hollowdrawn: --screenshot: " + shot.path + ": " + reason;
            return false;
        }
    }
    return true;
}
