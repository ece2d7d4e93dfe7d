// Watching a live match from another machine: the connection to its host,
// the game of a recent confirmed frame to start from, and the confirmed
// frames since, as they arrive. What is done with them (run, traced, drawn)
// is the caller's; this only holds them and tells the host how far it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/state.h"
#include "online/build.h"
#include "online/lobby_reach.h"
#include "online/protocol.h"
#include "online/round_trip.h"
#include "online/transport.h"

struct WatchSettings {
    std::string hostName;
    uint16_t port = protocol::defaultPort;
    std::string code;  // the match's room code instead: its host is found through the lobby
    LobbyPlace lobby;
    Build build = thisBuild();
    int64_t answerTimeoutMs = 10000;  // no game answered
    int64_t lostAfterMs = 10000;      // watching, nothing heard this long
    std::string localAddress;         // tests: watch from another loopback address
};

class WatchClient {
public:
    enum class Stage { Meeting, Connecting, Waiting, Watching, Ended };
    enum class Ending { None, Left, Over, Lost, Refused, NoAnswer, NotFound, Broken };

    explicit WatchClient(WatchSettings settings) : settings_(std::move(settings)) {}

    // Finds the host; false (with the reason) when it cannot.
    bool start(int64_t nowMs, std::string& error);
    // First in a tick: what arrived.
    void receive(int64_t nowMs);
    // Last in a tick: tells the host how far this watcher holds the match,
    // when that has changed (at most every few ticks), or that it is there.
    void acknowledge(int64_t nowMs);
    // Hangs up; the match goes on without this watcher.
    void leave();

    Stage stage() const { return stage_; }
    Ending ending() const { return ending_; }
    const std::string& message() const { return message_; }

    // Once watching: the game before startFrame(), and the confirmed frames
    // from it on (frames()[i] is frame startFrame() + i).
    const GameState& startState() const { return start_; }
    uint32_t startFrame() const { return startFrame_; }
    const std::vector<protocol::FramePair>& frames() const { return frames_; }
    int delay() const { return delay_; }

    struct Figures {
        uint32_t medianRoundTripMs = 0;
        uint64_t bytesSent = 0, bytesReceived = 0, malformed = 0;
        LobbyClient::Path path = LobbyClient::Path::None;  // how the host is reached
    };
    Figures figures() const;

private:
    void meetThroughLobby(int64_t nowMs);
    void handleMessage(const protocol::Decoded& d, int64_t nowMs);
    void beginStart(const protocol::WatchStart& m);
    void takePiece(const protocol::WatchState& m);
    void takeFrames(const protocol::WatchInputs& m);
    void handleDisconnected(uint32_t reason);
    void end(Ending ending, std::string message);

    WatchSettings settings_;
    Transport transport_;
    std::optional<LobbyReach> lobbyReach_;
    Stage stage_ = Stage::Connecting;
    Ending ending_ = Ending::None;
    std::string message_;
    std::string address_;
    int64_t startedMs_ = 0;
    int64_t heardMs_ = 0;
    int64_t roundTripTakenMs_ = 0;
    int64_t acknowledgedMs_ = 0;
    uint32_t acknowledged_ = 0;

    protocol::WatchStart expected_;  // the start being received
    std::vector<uint8_t> stateBytes_;
    bool startAnnounced_ = false;
    GameState start_;
    uint32_t startFrame_ = 0;
    int delay_ = 0;
    std::vector<protocol::FramePair> frames_;

    RoundTrip roundTrip_;
    uint64_t malformed_ = 0;
    LobbyClient::Path path_ = LobbyClient::Path::None;
};

// Whether a game read from outside could be one a match is in: every field
// the rules use to look something up within its table or lane.
bool plausibleLiveGame(const GameState& game);
