// An online match from one machine's side: the connection, the handshake,
// the rollback session, time sync, desync detection and the disconnect
// timeout. The frame loop calls receive(), step() and sendInputs() once a
// tick and draws what this says; nothing here waits.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "frame/effects.h"
#include "game/advance.h"
#include "online/checksum_log.h"
#include "online/protocol.h"
#include "online/time_sync.h"
#include "online/transport.h"
#include "rollback/session.h"

struct OnlineSettings {
    bool hosting = false;
    std::string hostName;  // the machine to join
    uint16_t port = protocol::defaultPort;
    int delay = 2;
    uint32_t seed = 0;         // a host's: both machines play with it
    int32_t musicTracks = 0;   // a host's: both machines pick music among as many
    std::string gameVersion;
    uint16_t protocolVersion = protocol::version;  // another one only to test refusals
    int64_t answerTimeoutMs = 10000;    // joining: no game answered
    int64_t handshakeTimeoutMs = 5000;  // hosting: a visitor that never says hello
    int64_t interruptedAfterMs = 500;   // silence before the warning
    int64_t lostAfterMs = 5000;         // silence before the match is given up
    AdvanceFunction advance = ::advance;  // tests plant a faulty frame here
};

class OnlineMatch {
public:
    enum class Stage { Waiting, Connecting, Playing, Ended };
    enum class Ending { None, Left, OpponentLeft, Lost, Desync, Refused, NoAnswer };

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
    void sendInputs();
    // Says goodbye with this side's last inputs and waits briefly for them to leave.
    void leave();

    Stage stage() const { return stage_; }
    Ending ending() const { return ending_; }
    // What is happening, or why it ended, in words for the screen.
    const std::string& message() const { return message_; }
    const RollbackSession* session() const { return session_.get(); }
    int localSide() const { return settings_.hosting ? 0 : 1; }
    uint16_t port() const { return transport_.port(); }
    int64_t stretchMicros() const { return timeSync_.stretchMicros(); }

    struct Figures {
        uint32_t roundTripMs = 0;      // now
        uint32_t meanRoundTripMs = 0;  // over the match
        uint64_t framesRunAgainLastSecond = 0;
        int interruptedSecondsLeft = 0;  // 0 while the other side is heard
        uint64_t bytesSent = 0, bytesReceived = 0;
        uint64_t malformed = 0, foreign = 0;
    };
    Figures figures() const;

private:
    void handleConnected(int peer, int64_t nowMs);
    void handleMessage(int peer, const std::vector<uint8_t>& bytes, int64_t nowMs);
    void handleDisconnected(int peer, uint32_t reason);
    void handleInputs(const protocol::Inputs& m);
    void startPlaying(int peer, uint32_t seed, int32_t musicTracks, int64_t nowMs);
    void end(Ending ending, std::string message);
    void refuse(int peer, protocol::RefuseReason reason);
    std::string versionText(uint16_t protocol, const std::string& game) const;
    bool opponentFinished() const;
    void checkDesync();

    OnlineSettings settings_;
    Transport transport_;
    Stage stage_ = Stage::Waiting;
    Ending ending_ = Ending::None;
    std::string message_;
    std::string address_;  // host:port, for the messages
    int opponent_ = -1;
    int visitor_ = -1;  // hosting: connected, not introduced yet
    int64_t visitorSince_ = 0;
    int64_t startedMs_ = 0;
    int64_t lastHeardMs_ = 0;
    int64_t nowMs_ = 0;
    std::unique_ptr<RollbackSession> session_;
    bool opponentLeft_ = false;
    TimeSync timeSync_;
    ChecksumLog checksums_;
    uint64_t malformed_ = 0;
    uint64_t roundTripSum_ = 0;
    uint64_t roundTripSamples_ = 0;
    std::deque<std::pair<int64_t, uint64_t>> runAgainHistory_;  // (ms, frames run again so far)
};
