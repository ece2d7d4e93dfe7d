// libFuzzer target for the two parsers that read what a user hands the game:
// the key-script parser (--input files) and the command-line parser. The first
// input byte picks the parser; the rest is its text.
//
// Beyond "never crashes", it checks what the parsers promise:
// - an accepted script has frames that never decrease, one event per line that
//   holds something besides blanks and a comment;
// - written back with keyScriptName and parsed again, an accepted script gives
//   the same events;
// - a rejected script names the line at fault, a line that exists;
// - a rejected command line names the switch at fault, and accepted options
//   written back as arguments parse to the same options; a computer level is
//   only ever accepted in 1..3 and together with the computer's side.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/key_script.h"
#include "shell/options.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

bool sameEvents(const KeyScript& a, const KeyScript& b) {
    if (a.events.size() != b.events.size()) return false;
    for (size_t i = 0; i < a.events.size(); ++i) {
        const KeyEvent& x = a.events[i];
        const KeyEvent& y = b.events[i];
        if (x.frame != y.frame || x.key != y.key || x.down != y.down) return false;
    }
    return true;
}

// Lines that carry an event: something other than blanks before any '#'.
size_t eventLines(const std::string& text, size_t& lines) {
    size_t count = 0;
    lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++lines;
        std::string line = text.substr(start, end - start);
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r\v\f") != std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

void checkKeyScript(const std::string& text) {
    KeyScript script;
    std::string error;
    size_t lines = 0;
    const size_t expected = eventLines(text, lines);
    if (!parseKeyScript(text, script, error)) {
        char* end = nullptr;
        const unsigned long line = std::strtoul(error.c_str(), &end, 10);
        if (end == error.c_str() || end[0] != ':' || end[1] != ' ' || line < 1 || line > lines) {
            broken("a rejected script does not name an existing line", error);
        }
        return;
    }
    if (script.events.size() != expected) broken("accepted script lost or invented events", text);
    std::string written;
    for (size_t i = 0; i < script.events.size(); ++i) {
        const KeyEvent& e = script.events[i];
        if (i > 0 && e.frame < script.events[i - 1].frame) broken("accepted a frame that decreases", text);
        written += std::to_string(e.frame) + " " + keyScriptName(e.key) + (e.down ? " down\n" : " up\n");
    }
    KeyScript again;
    if (!parseKeyScript(written, again, error)) broken("a written-back script does not parse", written + error);
    if (!sameEvents(script, again)) broken("a written-back script parses to other events", written);
}

// Arguments separated by NUL bytes. --input reads a file, which a fuzzer must
// not be allowed to name, so those arguments are dropped.
std::vector<std::string> splitArgs(const std::string& text) {
    std::vector<std::string> args;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--input") {
            ++i;  // and its value
            continue;
        }
        if (args[i].rfind("--input=", 0) == 0) continue;
        kept.push_back(args[i]);
    }
    return kept;
}

std::vector<std::string> writeBack(const Options& o) {
    std::vector<std::string> args;
    if (o.windowed) args.push_back("-window");
    if (o.headless) args.push_back("--headless");
    if (o.trace) args.push_back("--trace");
    if (o.stats) args.push_back("--stats");
    if (o.help) args.push_back("--help");
    if (o.version) args.push_back("--version");
    if (!o.recordPath.empty()) args.insert(args.end(), {"--record", o.recordPath});
    if (o.frames) args.insert(args.end(), {"--frames", std::to_string(*o.frames)});
    if (o.seed) args.insert(args.end(), {"--seed", std::to_string(*o.seed)});
    for (const ScreenshotRequest& shot : o.screenshots) {
        args.push_back("--screenshot=" + std::to_string(shot.frame) + ":" + shot.path);
    }
    if (o.synctest) args.insert(args.end(), {"--synctest", std::to_string(*o.synctest)});
    if (const auto* host = std::get_if<play::Host>(&o.mode)) args.push_back("--host=" + std::to_string(host->port));
    if (const auto* join = std::get_if<play::Join>(&o.mode)) {
        args.push_back("--join=" + (join->code.empty() ? join->host + ":" + std::to_string(join->port) : join->code));
    }
    if (const auto* watch = std::get_if<play::Watch>(&o.mode)) {
        args.push_back("--watch=" +
                       (watch->code.empty() ? watch->host + ":" + std::to_string(watch->port) : watch->code));
    }
    if (const auto* replay = std::get_if<play::Replay>(&o.mode)) args.insert(args.end(), {"--replay", replay->path});
    if (o.lobby) args.push_back("--lobby=" + o.lobby->host + ":" + std::to_string(o.lobby->port));
    if (o.delay) args.insert(args.end(), {"--delay", std::to_string(*o.delay)});
    if (o.cpuSide) args.insert(args.end(), {"--cpu", *o.cpuSide == 0 ? "red" : "blue"});
    if (o.cpuLevel) args.insert(args.end(), {"--cpu-level", std::to_string(*o.cpuLevel)});
    return args;
}

// The mode's switches: the port hosted on, the room or machine joined or
// watched, the replay played.
bool sameMode(const PlayMode& a, const PlayMode& b) {
    if (a.index() != b.index()) return false;
    if (const auto* host = std::get_if<play::Host>(&a)) return host->port == std::get<play::Host>(b).port;
    if (const auto* join = std::get_if<play::Join>(&a)) {
        const auto& other = std::get<play::Join>(b);
        return join->code == other.code && join->host == other.host && join->port == other.port;
    }
    if (const auto* watch = std::get_if<play::Watch>(&a)) {
        const auto& other = std::get<play::Watch>(b);
        return watch->code == other.code && watch->host == other.host && watch->port == other.port;
    }
    if (const auto* replay = std::get_if<play::Replay>(&a)) return replay->path == std::get<play::Replay>(b).path;
    return true;
}

bool sameOptions(const Options& a, const Options& b) {
    if (a.windowed != b.windowed || a.headless != b.headless || a.trace != b.trace || a.stats != b.stats ||
        a.help != b.help || a.version != b.version || a.recordPath != b.recordPath || a.frames != b.frames ||
        a.seed != b.seed || a.screenshots.size() != b.screenshots.size() || a.input.has_value() ||
        a.synctest != b.synctest || !sameMode(a.mode, b.mode) || a.lobby.has_value() != b.lobby.has_value() ||
        (a.lobby && (a.lobby->host != b.lobby->host || a.lobby->port != b.lobby->port)) || a.delay != b.delay ||
        a.cpuSide != b.cpuSide || a.cpuLevel != b.cpuLevel) {
        return false;
    }
    for (size_t i = 0; i < a.screenshots.size(); ++i) {
        if (a.screenshots[i].frame != b.screenshots[i].frame || a.screenshots[i].path != b.screenshots[i].path) {
            return false;
        }
    }
    return true;
}

void checkOptions(const std::string& text) {
    const std::vector<std::string> args = splitArgs(text);
    std::string error;
    const std::optional<Options> options = parseOptions(args, error);
    if (!options) {
        if (error.rfind("hollowdrawn: --", 0) != 0) broken("an option error does not name the switch", error);
        return;
    }
    if (options->frames && *options->frames < 1) broken("accepted --frames 0", text);
    if (options->cpuLevel && (!options->cpuSide || *options->cpuLevel < 1 || *options->cpuLevel > 3)) {
        broken("accepted a computer level out of 1..3 or without --cpu", text);
    }
    std::string again;
    const std::optional<Options> reparsed = parseOptions(writeBack(*options), again);
    if (!reparsed || !sameOptions(*options, *reparsed)) broken("written-back options parse differently", again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        checkOptions(text);
    } else {
        checkKeyScript(text);
    }
    return 0;
}
