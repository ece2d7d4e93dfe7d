// The command line: `-window` and the scripted-run switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "replay/replay_file.h"
#include "shell/key_script.h"

struct ScreenshotRequest {
    uint32_t frame;
    std::string path;
};

struct LobbyAddress {
    std::string host;
    uint16_t port = 0;
};

// What the run plays, one of these: the game on this keyboard, an online
// match (hosted or joined), someone else's match to watch, or a replay.
namespace play {
struct Local {};
struct Host {
    uint16_t port = 0;  // --host: wait for an opponent on this port
};
// --join or --watch: a room code, found through the lobby, else the
// machine of HOST[:PORT].
struct MatchAddress {
    std::string code;
    std::string host;
    uint16_t port = 0;
};
struct Join : MatchAddress {};
struct Watch : MatchAddress {};
struct Replay {
    replay::Replay saved;  // --replay: the match to play again
    std::string path;
};
}  // namespace play

using PlayMode = std::variant<play::Local, play::Host, play::Join, play::Watch, play::Replay>;

struct Options {
    bool windowed = false;
    bool headless = false;
    bool trace = false;
    bool stats = false;
    bool help = false;
    bool version = false;
    std::optional<KeyScript> input;
    std::string inputPath;
    std::string recordPath;
    std::optional<uint32_t> frames;
    std::optional<uint32_t> seed;
    std::optional<int> synctest;        // rollback self-test depth, 1..8
    std::optional<LobbyAddress> lobby;  // --lobby
    std::optional<int> delay;           // online: frames of input delay asked for; none: from the round trip
    bool lan = false;                   // --lan: list the games waiting on this machine's networks
    bool announce = true;               // a host tells its networks it waits (--no-announce: not)
    std::optional<int> cpuSide;         // the side the computer plays: 0 red, 1 blue
    std::optional<int> cpuLevel;        // 1..3, only with cpuSide
    std::vector<ScreenshotRequest> screenshots;

    // The last of --host, --join, --watch and --replay given, else Local.
    PlayMode mode;
    // Which of them were given, to tell those that cannot go together.
    enum ModeSwitch : unsigned { HostSwitch = 1, JoinSwitch = 2, WatchSwitch = 4, ReplaySwitch = 8 };
    unsigned modeSwitches = 0;

    template <typename Mode>
    bool plays() const {
        return std::holds_alternative<Mode>(mode);
    }
    bool online() const { return plays<play::Host>() || plays<play::Join>(); }
    bool watching() const { return plays<play::Watch>(); }
};

// Parses the arguments after the program name. On a known switch with a
// missing or malformed value, returns nothing and sets `error` to one line
// naming the switch (and the file and line where there is one).
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// Applies one switch to `options` as the command line would (`value` as
// after '='); the same one-line error when it will not do.
bool applySwitch(Options& options, const std::string& name, const std::optional<std::string>& value,
                 std::string& error);

// Checks that the files the run will write can be written; the same kind of
// one-line error as above.
bool checkOutputPaths(const Options& options, std::string& error);

// What --help prints. The manual page is made from it by help2man at build
// time, so keep its shape: a switch is one line under "Options:", two spaces,
// the switch and its value, at least two spaces, then what it does.
std::string usageText();
