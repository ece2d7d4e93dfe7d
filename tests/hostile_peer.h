// A small client that speaks the online protocol to a real game over ENet
// on loopback, then misbehaves as it is told: it never acknowledges, stops
// advancing, lies about its lead and its round trip, claims desyncs, leaves
// a gap in its inputs, claims checksums, or sends what no game sends. It keeps the other
// side's figures a test needs: when the game last spoke, when it said
// goodbye, what it asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "online/build.h"
#include "online/protocol.h"

struct _ENetHost;
struct _ENetPeer;

namespace testsupport {

using Clock = std::chrono::steady_clock;

class HostilePeer {
public:
    // Binds to `address` (any loopback address: 127.0.0.2 is a machine
    // apart from 127.0.0.1 as far as the game can tell).
    explicit HostilePeer(const char* address = "127.0.0.1");
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // Opens an ENet connection to the game on `port`; says nothing yet.
    bool connect(uint16_t port, int timeoutMs = 3000);
    void send(const std::vector<uint8_t>& bytes, bool reliable);
    // Says hello as this build (or `build`), answers the host's pings and
    // waits for its welcome; false if none came.
    bool join(int timeoutMs = 3000, std::optional<Build> build = std::nullopt);

    // How it plays, frame by frame in real time, once joined.
    struct Ways {
        bool acknowledges = true;
        int8_t advantage = 0;             // reported as its lead
        uint32_t claimsToLag = 0;         // reports a frame this many before the one it is on
        std::optional<uint32_t> stopsAt;  // keeps talking, runs no frame from here on
        std::optional<uint32_t> gapAt;    // sends its inputs from gapAt + 5 on, as if the
                                          // game had acknowledged the five before, until asked
        // Claims the games went out of step, once it reaches `at`.
        struct Claim {
            uint32_t at;
            protocol::Desync desync;
        };
        std::vector<Claim> claims;
        // Carries `sum` as its checksum of `frame` in its inputs, once it
        // reaches `at`: one claim a message, in order.
        struct ChecksumClaim {
            uint32_t at;
            uint32_t frame;
            uint64_t sum;
        };
        std::vector<ChecksumClaim> checksums;
        std::optional<uint32_t> leavesAt;  // says goodbye on reaching this frame
    };
    // Plays until the game is gone, it has left, or `seconds` have passed.
    void play(const Ways& ways, double seconds);
    // Services the connection for `ms`, answering nothing.
    void listen(int ms);

    uint8_t delay() const { return delay_; }
    uint32_t frame() const { return frame_; }
    bool disconnected() const { return goneAt_.has_value(); }
    // When the game last sent its inputs, and when it said goodbye (a Bye
    // message or the end of the connection, whichever came first).
    std::optional<Clock::time_point> lastInputsAt() const { return lastInputsAt_; }
    std::optional<Clock::time_point> goodbyeAt() const { return goodbyeAt_; }
    std::optional<Clock::time_point> goneAt() const { return goneAt_; }
    // The frames the game asked to have sent again, and when.
    const std::vector<std::pair<uint32_t, Clock::time_point>>& resendRequests() const { return resends_; }
    const std::vector<protocol::Decoded>& refusals() const { return refusals_; }

private:
    void service(int ms);
    void take(const protocol::Decoded& d);
    void sendInputs(const Ways& ways, size_t& checksumsSent);
    void leave();

    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    bool welcomed_ = false;
    uint8_t delay_ = 0;
    uint32_t frame_ = 0;           // the next frame it would run
    uint32_t theirInputsEnd_ = 0;  // the game's inputs it holds, contiguous
    uint32_t theirAck_ = 0;        // the game holds its inputs below this
    uint32_t sendFrom_ = 0;        // where its next message starts
    bool gapFilled_ = false;       // asked to, it sent the gap after all
    uint32_t theirClock_ = 0;
    std::optional<Clock::time_point> theirClockAt_;
    std::optional<Clock::time_point> lastInputsAt_, goodbyeAt_, goneAt_;
    std::vector<std::pair<uint32_t, Clock::time_point>> resends_;
    std::vector<protocol::Decoded> refusals_;
};

}  // namespace testsupport
