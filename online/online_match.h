// An online match from one machine's side: the connection, the handshake,
// the rollback session, time sync, desync detection, the watchdog and, on a
// host, the watchers fed from the confirmed frames. The
// frame loop calls receive(), step() and sendInputs() once a tick and draws
// what this says; nothing here waits, but for the goodbye at the end.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frame/effects.h"
#include "game/advance.h"
#include "online/audience.h"
#include "online/build.h"
#include "online/checksum_log.h"
#include "online/greeting.h"
#include "online/lobby_reach.h"
#include "online/progress_watchdog.h"
#include "online/protocol.h"
#include "online/round_trip.h"
#include "online/time_sync.h"
#include "online/transport.h"
#include "rollback/session.h"

struct OnlineSettings {
    bool hosting = false;
    std::string hostName;  // the machine to join
    uint16_t port = protocol::defaultPort;
    std::string joinCode;  // the room to join through the lobby, instead of a machine
    // The lobby; a host with none waits for direct joiners only. Not found
    // or not answering in time: said on the screen (a host goes on waiting
    // for direct joiners), or the end (a joiner).
    LobbyPlace lobby;
    std::optional<int> delay;             // what this player asks for; none: chosen from the round trip
    uint32_t seed = 0;                    // a host's: both machines play with it
    int32_t musicTracks = 0;              // a host's: both machines pick music among as many
    Build build = thisBuild();            // another one only to test refusals
    int64_t answerTimeoutMs = 10000;      // joining: no game answered
    int64_t helloWithinMs = 1000;         // hosting: a visitor that never says hello
    int64_t pingsWithinMs = 1000;         // hosting: measuring a joiner's round trip
    int64_t interruptedAfterMs = 500;     // no frame decided this long: the warning
    int64_t lostAfterMs = 5000;           // no frame decided this long: the match is given up
    AdvanceFunction advance = ::advance;  // tests plant a faulty frame here
};

class OnlineMatch {
public:
    // Meeting: a joiner by room code, while the lobby finds the other player.
    enum class Stage { Meeting, Waiting, Connecting, Playing, Ended };
    // NoLobby: the lobby never answered; NotMet: it answered, but no match
    // came of it (no such room, or no path to the other player).
    enum class Ending { None, Left, OpponentLeft, Lost, Desync, Refused, NoAnswer, NoLobby, NotMet };

    explicit OnlineMatch(OnlineSettings settings);

    // Opens the port or finds the host; false (with the reason) when it cannot.
    bool start(int64_t nowMs, std::string& error);

    // First in a tick: what arrived, and the frames it proves wrongly
    // predicted run again. `toPlay` gets the sounds and music of those frames.
    void receive(int64_t nowMs, Effects& toPlay);
    // Runs the next frame on the local input, unless the other side is too
    // far behind; false when it waits.
    bool step(Controls local, Effects& toPlay);
    // The oldest frame not handed out yet that both sides' inputs decide.
    bool nextConfirmed(RollbackSession::ConfirmedFrame& out);
    // Last in a tick: this side's inputs the other has not acknowledged.
    void sendInputs(int64_t nowMs);
    // Says goodbye with this side's last inputs, and waits briefly for the
    // other side to hear it. Every other ending says goodbye by itself.
    void leave();

    Stage stage() const { return stage_; }
    Ending ending() const { return ending_; }
    // What is happening, or why it ended, in words for the screen.
    const std::string& message() const { return message_; }
    const RollbackSession* session() const { return session_.get(); }
    int localSide() const { return settings_.hosting ? 0 : 1; }
    uint16_t port() const { return transport_.port(); }
    int64_t stretchMicros() const { return timeSync_.stretchMicros(); }
    double lead() const { return timeSync_.lead(); }
    // Frames of input delay both sides play with; 0 before the match.
    int delay() const { return delay_; }
    // A host's room code once the lobby has given one, else empty.
    std::string roomCode() const;
    // Why a host has no room code and waits for direct joiners only, once
    // that is known, else empty.
    const std::string& lobbyProblem() const { return lobbyProblem_; }
    // A host's address as its router forwards it: told to the lobby, for joiners.
    void mappedAt(lobby::Endpoint address) { mapped_ = address; }
    // How the two machines reach each other; None before the match.
    LobbyClient::Path path() const { return path_; }

    struct Figures {
        uint32_t roundTripMs = 0;        // now
        uint32_t medianRoundTripMs = 0;  // over the match
        uint64_t framesRunAgainLastSecond = 0;
        int interruptedSecondsLeft = 0;  // 0 while frames are being decided
        uint64_t stalls = 0;             // ticks this side waited for the other
        uint64_t bytesSent = 0, bytesReceived = 0;
        uint64_t malformed = 0, foreign = 0;
        size_t watchers = 0;  // a host's, now
    };
    Figures figures() const;

private:
    std::string onPort() const;
    // The steps of receive().
    void meetThroughLobby(int64_t nowMs);
    void lobbyFailed(const std::string& why, bool reached);
    void handleEvent(const Transport::Event& e, int64_t nowMs);
    void hearHost(const protocol::Decoded& d, int64_t nowMs);
    void hearOpponent(const protocol::Decoded& d, int64_t nowMs);
    void handleInputs(const protocol::Inputs& m, int64_t nowMs);
    void handleDisconnected(int peer, uint32_t reason);
    void handleUnreadable(int peer);
    void admitWatchers(int64_t nowMs);
    void takeTheirTime(int64_t nowMs);
    void askAgainForGap(int64_t nowMs);
    void checkTimeouts(int64_t nowMs);
    void countRunAgain(int64_t nowMs);

    void welcome(const Greeting::Opponent& joiner, int64_t nowMs);
    void startPlaying(int peer, uint32_t seed, int32_t musicTracks, int delay, int64_t nowMs);
    void end(Ending ending, std::string message);
    std::string refusedBy(const Build& host) const;
    bool opponentFinished() const;
    void believeDesync(const protocol::Desync& claim);
    void checkDesync();

    OnlineSettings settings_;
    Transport transport_;
    std::optional<Greeting> greeting_;  // hosting
    std::optional<Audience> audience_;  // hosting
    Stage stage_ = Stage::Waiting;
    Ending ending_ = Ending::None;
    std::string message_;
    std::string address_;                   // host:port, for the messages
    int opponent_ = -1;                     // the connection to the other side (a joiner's host from the start)
    std::optional<LobbyReach> lobbyReach_;  // while the lobby's address is being found
    std::string lobbyProblem_;
    std::optional<lobby::Endpoint> mapped_;
    LobbyClient::Path path_ = LobbyClient::Path::None;
    int64_t connectingSinceMs_ = 0;
    int delay_ = 0;
    int64_t startedMs_ = 0;
    int64_t nowMs_ = 0;
    std::unique_ptr<RollbackSession> session_;
    bool opponentLeft_ = false;
    ProgressWatchdog watchdog_;

    // Time: the newest inputs of a tick, whose figures time sync takes.
    struct Stamp {
        int64_t remoteFrame;
        uint32_t echoMs;
        uint16_t heldMs;
        int lead;
    };
    std::optional<Stamp> newest_;
    uint32_t theirClockMs_ = 0;       // the latest clock heard from the other side
    int64_t theirClockHeardMs_ = -1;  // when, or never
    RoundTrip roundTrip_;
    TimeSync timeSync_;

    // A gap in the other side's inputs: from which frame, and when it was
    // last asked for.
    std::optional<uint32_t> gapFrom_;
    int64_t gapAskedMs_ = 0;

    ChecksumLog checksums_;
    uint64_t malformed_ = 0;
    uint64_t stalls_ = 0;
    std::deque<std::pair<int64_t, uint64_t>> runAgainHistory_;  // (ms, frames run again so far)
};
