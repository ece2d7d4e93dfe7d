/*
 * Plays the client side of an online match over one ENet connection, bending chosen details to
 * suit a test. A caller goes through connect, then join, then play. Whatever arrives comes through
 * service, which hands decoded messages to take, and take only updates the frame counters, clocks
 * and time stamps in the members. Each turn of play advances the frame within limits set by those
 * counters, and sendInputs builds the next message from them. A null peer_ marks the end of the
 * connection, and the loops here watch it to stop early.
 */
#include "tests/hostile_peer.h"

#include <enet/enet.h>

#include <algorithm>
#include <thread>

namespace testsupport {
namespace {

// The length of one turn of play, just under 59 turns a second.
constexpr int frameMs = 17;

uint32_t clockMs() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace

// ENet is initialised once for the process, however many peers a test makes. If that or the host's
// creation fails, host_ stays null and connect returns false.
HostilePeer::HostilePeer(const char* address) {
    static const bool ready = enet_initialize() == 0;
    if (!ready) return;
    ENetAddress here{};
    enet_address_set_host_ip(&here, address);
    // Port 0 lets the system pick a free port, so several peers can share an address.
    here.port = 0;
    host_ = enet_host_create(&here, 1, 2, 0, 0);
    // ENet drops datagrams whose checksum does not match, so both ends must use the same function.
    if (host_ != nullptr) host_->checksum = enet_crc32;
}

HostilePeer::~HostilePeer() {
    if (host_ == nullptr) return;
    // A reset tells the other side nothing: unless leave ran first, the game just hears silence
    // until its own timeout.
    if (peer_ != nullptr) enet_peer_reset(peer_);
    enet_host_destroy(host_);
}

// enet_host_connect only begins the handshake, which completes while service runs. A refused
// attempt arrives as a disconnect event that nulls peer_, so the loop checks it before reading the
// state.
bool HostilePeer::connect(uint16_t port, int timeoutMs) {
    if (host_ == nullptr) return false;
    ENetAddress there{};
    enet_address_set_host_ip(&there, "127.0.0.1");
    there.port = port;
    peer_ = enet_host_connect(host_, &there, 2, 0);
    if (peer_ == nullptr) return false;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until && peer_ != nullptr && peer_->state != ENET_PEER_STATE_CONNECTED) service(5);
    return peer_ != nullptr && peer_->state == ENET_PEER_STATE_CONNECTED;
}

// Reliable messages go on channel 0 and unreliable ones on channel 1, the two channels the host
// was created with. The flush puts the message on the wire now, not at the next service.
void HostilePeer::send(const std::vector<uint8_t>& bytes, bool reliable) {
    if (peer_ == nullptr) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet once it is queued; when the send is refused it is still ours to free.
    if (enet_peer_send(peer_, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
}

// Needs a finished connect, since send does nothing without a peer. A lost connection sets goneAt_
// and ends the wait before the timeout.
bool HostilePeer::join(int timeoutMs, std::optional<Build> build) {
    const Build me = build.value_or(thisBuild());
    protocol::Hello hello;
    hello.protocol = me.protocol;
    hello.gameVersion = me.gameVersion;
    hello.rules = me.rules;
    send(protocol::encode(hello), true);
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until && !welcomed_ && !goneAt_) service(2);
    return welcomed_;
}

void HostilePeer::listen(int ms) { service(ms); }

// The body runs at least once, so service(0) still drains what is waiting, which play relies on
// each turn.
void HostilePeer::service(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    // Remembered at entry so that only a loss during this call returns early; called with no peer,
    // it waits out the full time.
    const bool connected = peer_ != nullptr;
    do {
        ENetEvent e;
        while (host_ != nullptr && enet_host_service(host_, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                take(protocol::decode(e.packet->data, e.packet->dataLength));
                enet_packet_destroy(e.packet);
            } else if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer_) {
                goneAt_ = Clock::now();
                // An earlier Bye keeps its time; the disconnect counts as the goodbye only when no
                // Bye came.
                if (!goodbyeAt_) goodbyeAt_ = goneAt_;
                peer_ = nullptr;
            }
        }
        if (connected && peer_ == nullptr) return;  // nothing more will come
        if (Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (Clock::now() < until);
}

// Runs inside service, so pings are answered during join, play and listen alike.
void HostilePeer::take(const protocol::Decoded& d) {
    using Kind = protocol::Decoded::Kind;
    const auto now = Clock::now();
    switch (d.kind) {
    case Kind::Ping: send(protocol::encode(protocol::Pong{d.ping.clockMs}), false); break;
    case Kind::Welcome:
        welcomed_ = true;
        delay_ = d.welcome.delay;
        break;
    case Kind::Refuse: refusals_.push_back(d); break;
    case Kind::Inputs: {
        const protocol::Inputs& m = d.inputs;
        lastInputsAt_ = now;
        // Unreliable messages can arrive out of order, and the maximum keeps an old one from
        // moving the acknowledgement back.
        theirAck_ = std::max(theirAck_, m.acknowledged);
        // Only the next expected frame extends the run. Holding frames below 10, a message of four
        // inputs from frame 8 moves the end to 12, while one starting at 13 changes nothing.
        for (size_t i = 0; i < m.inputs.size(); ++i) {
            if (m.firstFrame + i == theirInputsEnd_) ++theirInputsEnd_;
        }
        theirClock_ = m.clockMs;
        theirClockAt_ = now;
        break;
    }
    case Kind::Resend:
        resends_.emplace_back(d.resend.frame, now);
        // Moves the start of the next message back to the frame asked for. Any such request also
        // ends the gap for good.
        theirAck_ = std::min(theirAck_, d.resend.frame);
        gapFilled_ = true;
        break;
    case Kind::Bye:
        if (!goodbyeAt_) goodbyeAt_ = now;
        break;
    default: break;
    }
}

void HostilePeer::sendInputs(const Ways& ways, size_t& checksumsSent) {
    protocol::Inputs m;
    m.acknowledged = ways.acknowledges ? theirInputsEnd_ : 0;
    // The minimum stops the unsigned subtraction from wrapping: at frame 3 with a lag of 10 it
    // reports 0.
    m.senderFrame = frame_ - std::min(frame_, ways.claimsToLag);
    m.advantage = ways.advantage;
    // Each message repeats everything not yet acknowledged, so a lost one is made good by the
    // next.
    m.firstFrame = theirAck_;
    const uint32_t made = frame_ + delay_;  // its inputs, all empty, are made up to here
    // With gapAt 100, theirAck_ 98 and made 101, the message starts at 105 and carries no inputs
    // until made passes 105.
    if (ways.gapAt && !gapFilled_ && made > *ways.gapAt) m.firstFrame = std::max(theirAck_, *ways.gapAt + 5);
    const uint32_t end = std::min<uint32_t>(made, m.firstFrame + protocol::maxInputsPerMessage);
    m.inputs.assign(end > m.firstFrame ? end - m.firstFrame : 0, Controls{});
    // The counter belongs to play and moves on with each claim sent, so a claim whose message is
    // lost is not repeated.
    if (checksumsSent < ways.checksums.size() && frame_ >= ways.checksums[checksumsSent].at) {
        m.checksumFrame = ways.checksums[checksumsSent].frame;
        m.checksum = ways.checksums[checksumsSent].sum;
        ++checksumsSent;
    }
    m.clockMs = clockMs();
    // Returns the game's last clock with the time it was held here, so the holding time can be
    // taken out of a round trip. Until a first message has come there is nothing to echo.
    if (theirClockAt_) {
        m.echoMs = theirClock_;
        m.heldMs = static_cast<uint16_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *theirClockAt_).count());
    }
    send(protocol::encode(m), false);
}

void HostilePeer::leave() {
    if (peer_ == nullptr) return;
    protocol::Bye bye;
    bye.firstFrame = theirAck_;
    bye.inputs.assign(std::min<uint32_t>(frame_ + delay_ - theirAck_, protocol::maxInputsPerMessage), Controls{});
    send(protocol::encode(bye), true);
    // Disconnects only after the queued packets, the Bye among them, have gone out. The loop below
    // gives that up to a second, and service nulls peer_ when it is done.
    enet_peer_disconnect_later(peer_, 0);
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (peer_ != nullptr && Clock::now() < until) service(2);
}

void HostilePeer::play(const Ways& ways, double seconds) {
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Turns are timed against a running schedule, not from the end of the last one, so a slow turn
    // is caught up and does not shift the rest.
    auto tick = Clock::now();
    std::vector<bool> claimed(ways.claims.size(), false);
    size_t checksumsSent = 0;
    while (peer_ != nullptr && Clock::now() < until) {
        service(0);
        if (peer_ == nullptr) break;
        for (size_t i = 0; i < ways.claims.size(); ++i) {
            if (!claimed[i] && frame_ >= ways.claims[i].at) {
                send(protocol::encode(ways.claims[i].desync), true);
                claimed[i] = true;
            }
        }
        if (ways.leavesAt && frame_ >= *ways.leavesAt) {
            leave();
            return;
        }
        // Only the frame stands still: pings are still answered and inputs still sent every turn.
        const bool stopped = ways.stopsAt && frame_ >= *ways.stopsAt;
        // As a game would: no further than the prediction window past the
        // other side's inputs, nor past what the other side acknowledged.
        if (!stopped && frame_ < theirInputsEnd_ + 8 && frame_ + delay_ < theirAck_ + 128) ++frame_;
        sendInputs(ways, checksumsSent);
        tick += std::chrono::milliseconds(frameMs);
        std::this_thread::sleep_until(tick);
    }
}

}  // namespace testsupport
