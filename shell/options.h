// The command line: `-window` and the scripted-run switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/key_script.h"
#include "shell/replay_file.h"

struct ScreenshotRequest {
    uint32_t frame;
    std::string path;
};

struct LobbyAddress {
    std::string host;
    uint16_t port = 0;
};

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
    std::optional<int> synctest;  // rollback self-test depth, 1..8
    std::optional<uint16_t> hostPort;  // --host: wait for an opponent on this port
    std::string joinHost;              // --join HOST[:PORT]: the machine to join
    uint16_t joinPort = 0;
    std::string joinCode;              // --join CODE: the room to join through the lobby
    std::optional<LobbyAddress> lobby;  // --lobby
    std::optional<int> delay;          // online: frames of input delay asked for; none: from the round trip
    std::string watchHost;             // --watch HOST[:PORT]: the host of the match to watch
    uint16_t watchPort = 0;
    std::string watchCode;             // --watch CODE: the match's room, found through the lobby
    bool lan = false;                  // --lan: list the games waiting on this machine's networks
    bool announce = true;              // a host tells its networks it waits (--no-announce: not)

    bool joining() const { return !joinHost.empty() || !joinCode.empty(); }
    bool online() const { return hostPort.has_value() || joining(); }
    bool watching() const { return !watchHost.empty() || !watchCode.empty(); }
    std::optional<int> cpuSide;   // the side the computer plays: 0 red, 1 blue
    std::optional<int> cpuLevel;  // 1..3, only with cpuSide
    std::vector<ScreenshotRequest> screenshots;
    std::optional<replay::Replay> replay;  // --replay: the match to play again
    std::string replayPath;
};

// Parses the arguments after the program name. On a known switch with a
// missing or malformed value, returns nothing and sets `error` to one line
// naming the switch (and the file and line where there is one).
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// Applies one switch to `options` as the command line would (`value` as
// after '='); the same one-line error when it will not do.
bool applySwitch(Options& options, const std::string& name, const std::optional<std::string>& value,
                 std::string& error);

// HOST or HOST:PORT (names and IPv4 addresses): splits it, leaving `port` as
// it was when none is given; false when it is neither.
bool parseHostPort(const std::string& text, std::string& host, uint16_t& port);

// Checks that the files the run will write can be written; the same kind of
// one-line error as above.
bool checkOutputPaths(const Options& options, std::string& error);

// What --help prints. The manual page is made from it by help2man at build
// time, so keep its shape: a switch is one line under "Options:", two spaces,
// the switch and its value, at least two spaces, then what it does.
std::string usageText();
