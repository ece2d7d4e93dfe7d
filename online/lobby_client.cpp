/*
 * Brings a player from the lobby to an address where the match can be played. Opening, joining or
 * watching starts an ENet connection; handle then sends the request and takes the lobby's replies,
 * handleRaw takes the raw datagrams of punching and binding, and update runs the time limits and
 * repeats the sends. The stage moves from Reaching, through Waiting for a host, to Punching, then
 * Relaying if no direct path answers in time, and ends in Ready or Failed. A host's watchers are
 * kept in a list of their own, with their own tokens and timer, so they never move the stage.
 */
#include "online/lobby_client.h"

#include <enet/enet.h>

#include <algorithm>

namespace {

// Watchers being punched towards at once; more wait for a slot to end.
constexpr size_t mostWatcherPunches = 16;

ENetAddress enetAddress(lobby::Endpoint e) {
    ENetAddress a{};
    a.host = e.host;
    a.port = e.port;
    return a;
}

}  // namespace

LobbyClient::LobbyClient(ENetHost* host, Settings settings) : host_(host), settings_(std::move(settings)) {}

// host_ is not owned, and must still exist here while the lobby peer is held. The reset frees the
// slot at once, without notifying the lobby.
LobbyClient::~LobbyClient() {
    if (lobbyPeer_ != nullptr) enet_peer_reset(lobbyPeer_);
}

void LobbyClient::connect(int64_t nowMs) {
    stage_ = Stage::Reaching;
    stageSinceMs_ = nowMs;
    const ENetAddress address = enetAddress(settings_.lobby);
    // Only starts the attempt: the request for a room goes out when handle sees the connect event.
    // The last argument travels with the connection request, ahead of any message.
    lobbyPeer_ = enet_host_connect(host_, &address, 1, lobby::readsMapped);
    if (lobbyPeer_ == nullptr) fail("no connection slot is free for the lobby");
}

void LobbyClient::openRoom(int64_t nowMs) {
    hosting_ = true;
    connect(nowMs);
}

void LobbyClient::join(const std::string& code, int64_t nowMs) {
    hosting_ = false;
    wantedCode_ = code;
    connect(nowMs);
}

// Shares join's path; watching_ is what makes handle send a Lookup in place of a Join.
void LobbyClient::watch(const std::string& code, int64_t nowMs) {
    watching_ = true;
    join(code, nowMs);
}

void LobbyClient::fail(const std::string& why) {
    error_ = why;
    stage_ = Stage::Failed;
    leave();
}

// Leaves the stage alone, so a path already settled survives it. With the pointer cleared, handle
// no longer claims later events of this peer.
void LobbyClient::leave() {
    if (lobbyPeer_ == nullptr) return;
    if (connected_) {
        // Lets packets already queued go out first; a peer that never connected has none worth
        // waiting for and is reset.
        enet_peer_disconnect_later(lobbyPeer_, 0);
    } else {
        enet_peer_reset(lobbyPeer_);
    }
    lobbyPeer_ = nullptr;
    connected_ = false;
}

void LobbyClient::sendToLobby(const std::vector<uint8_t>& bytes) {
    if (!atLobby()) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes the packet over only when the send succeeds; otherwise it has to be destroyed
    // here.
    if (packet != nullptr && enet_peer_send(lobbyPeer_, 0, packet) != 0) enet_packet_destroy(packet);
}

// Signs with the token of this player's own match; the overload below also serves watchers, each
// of which has another.
void LobbyClient::sendRaw(lobby::Endpoint to, lobby::RawKind kind, lobby::Side from) {
    sendRaw(to, kind, from, token_);
}

void LobbyClient::sendRaw(lobby::Endpoint to, lobby::RawKind kind, lobby::Side from, const lobby::Token& token) {
    // A browser's addresses lead nowhere (the lobby gives none): its side is the relay port.
    if (to.port == 0) return;
    const std::vector<uint8_t> bytes = lobby::encode(lobby::RawDatagram{kind, token, from});
    const ENetAddress address = enetAddress(to);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    // Sent from the ENet host's own socket, because the opening a punch makes in a router holds
    // for that local port. The result is not looked at: punches and binds are repeated by update.
    enet_socket_send(host_->socket, &address, &buffer, 1);
}

// Returns false for an event of another peer, which is left untouched for the caller; for the
// lobby's own events it returns true and the packet is already destroyed.
bool LobbyClient::handle(const ENetEvent& e, int64_t nowMs) {
    if (e.peer == nullptr || e.peer != lobbyPeer_) return false;
    switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        reached_ = true;
        if (hosting_) {
            sendToLobby(lobby::encode(lobby::Open{settings_.locals}));
        } else if (watching_) {
            sendToLobby(lobby::encode(lobby::Lookup{wantedCode_, settings_.locals}));
        } else {
            sendToLobby(lobby::encode(lobby::Join{wantedCode_, settings_.locals}));
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        received(e.packet->data, e.packet->dataLength, nowMs);
        enet_packet_destroy(e.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        // Cleared before fail, so that leave does not touch a peer ENet has already let go.
        lobbyPeer_ = nullptr;
        connected_ = false;
        // Once introduced, the match goes on without the lobby.
        if (stage_ == Stage::Reaching || stage_ == Stage::Waiting) fail("the lobby closed the connection");
        if (stage_ == Stage::Punching || stage_ == Stage::Relaying) {
            // Keeps update from sending a request to nobody. The Relaying stage still runs its
            // time, in which a direct answer can settle the match.
            if (!relay_) relayAsked_ = true;  // nobody left to ask
        }
        break;
    case ENET_EVENT_TYPE_NONE: break;
    }
    return true;
}

void LobbyClient::received(const uint8_t* data, size_t size, int64_t nowMs) {
    const lobby::Decoded d = lobby::decode(data, size);
    using Kind = lobby::Decoded::Kind;
    switch (d.kind) {
    case Kind::Room:
        if (stage_ != Stage::Reaching || !hosting_) return;
        code_ = d.room.code;
        stage_ = Stage::Waiting;
        stageSinceMs_ = nowMs;
        // The room, the lobby's features and the mapped address can come in any order, so each
        // arrival tries, and the one that completes the set sends.
        tellMapped();
        return;
    case Kind::Features:
        lobbyReadsMapped_ = (d.features.bits & lobby::readsMapped) != 0;
        tellMapped();
        return;
    case Kind::Candidate:
        // On the host's own public IP only, as the lobby checked: punches go nowhere else.
        if (!hosting_ && d.candidate.token == token_ && d.candidate.address.host == peerPublic_.host &&
            (stage_ == Stage::Punching || stage_ == Stage::Relaying)) {
            peerMapped_ = d.candidate.address;
        }
        return;
    case Kind::Introduction:
        // A watcher is introduced by Found instead, and an introduction for the other role or
        // after punching has begun would overwrite the addresses in use.
        if (watching_ || d.introduction.youHost != hosting_ ||
            (stage_ != Stage::Reaching && stage_ != Stage::Waiting)) {
            return;
        }
        introduced(d.introduction, nowMs);
        return;
    case Kind::Found:
        if (watching_ && stage_ == Stage::Reaching) found(d.found, nowMs);
        return;
    case Kind::WatcherComing:
        if (hosting_) watcherComing(d.watcherComing, nowMs);
        return;
    case Kind::Relay:
        // Watchers' tokens are looked up first, so that a relay for one of them never becomes the
        // match's. In both cases the first port given is kept.
        if (WatcherPunch* w = hosting_ ? watcherOf(d.relay.token) : nullptr) {
            if (!w->relay) w->relay = lobby::Endpoint{settings_.lobby.host, d.relay.port};
            return;
        }
        if (d.relay.token != token_ || relay_ || stage_ == Stage::Failed) return;
        // A joiner that has its direct path keeps it; a host binds all the
        // same, since the joiner decides which path the match takes.
        if (!hosting_ && stage_ == Stage::Ready) return;
        relay_ = lobby::Endpoint{settings_.lobby.host, d.relay.port};
        return;
    case Kind::Refusal:
        fail(d.refusal.reason == lobby::Reason::Version
                 ? "the lobby speaks version " + std::to_string(d.refusal.protocol) + ", this game " +
                       std::to_string(lobby::version)
                 : lobby::describe(d.refusal.reason));
        return;
    case Kind::OtherVersion: fail("the lobby speaks version " + std::to_string(d.otherVersion)); return;
    default: fail("the lobby sent something unreadable"); return;
    }
}

// The same address again costs nothing; a changed one clears mappedTold_ and is told anew.
void LobbyClient::mappedAt(lobby::Endpoint address) {
    if (mapped_ == address) return;
    mapped_ = address;
    mappedTold_ = false;
    tellMapped();
}

// Only to a lobby that reads it (an older one drops a connection on a message
// it does not know), and only for a room: the lobby keeps it with the room.
void LobbyClient::tellMapped() {
    if (!hosting_ || !mapped_ || mappedTold_ || !lobbyReadsMapped_ || stage_ != Stage::Waiting) return;
    sendToLobby(lobby::encode(lobby::Mapped{*mapped_}));
    mappedTold_ = true;
}

void LobbyClient::introduced(const lobby::Introduction& m, int64_t nowMs) {
    token_ = m.token;
    peerPublic_ = m.peerPublic;
    peerLocals_ = m.peerLocals;
    stage_ = Stage::Punching;
    stageSinceMs_ = nowMs;
    // Set one period back so that the next update punches at once: with a period of 100 and nowMs
    // at 5000 it becomes 4900, and the wait is already over.
    lastSendMs_ = nowMs - settings_.punchEveryMs;
}

// The watcher takes the joiner's role towards the host, so punching and relaying run through the
// same code.
void LobbyClient::found(const lobby::Found& m, int64_t nowMs) {
    introduced(lobby::Introduction{m.token, false, m.hostPublic, m.hostLocals}, nowMs);
}

// The host punches too, so that its own router lets the watcher's
// connection in; the watcher's first punch does the same for the watcher's.
void LobbyClient::watcherComing(const lobby::WatcherComing& m, int64_t nowMs) {
    // Entries stand in order of arrival, so a seventeenth watcher pushes out the oldest, whose
    // punching ends there.
    if (watchers_.size() >= mostWatcherPunches) watchers_.erase(watchers_.begin());
    // Long enough for the watcher to give up on punching and both to bind to a relay.
    WatcherPunch w{m.token, m.watcherLocals, nowMs + settings_.directMs + settings_.relayMs, std::nullopt, false};
    w.to.push_back(m.watcherPublic);
    watchers_.push_back(std::move(w));
}

// The pointer goes into watchers_ and holds only until that vector is changed.
LobbyClient::WatcherPunch* LobbyClient::watcherOf(const lobby::Token& token) {
    const auto w =
        std::find_if(watchers_.begin(), watchers_.end(), [&](const WatcherPunch& x) { return x.token == token; });
    return w == watchers_.end() ? nullptr : &*w;
}

void LobbyClient::punchWatchers(int64_t nowMs) {
    std::erase_if(watchers_, [&](const WatcherPunch& w) { return nowMs > w.untilMs; });
    // Has its own clock, since watchers can come while the match's own punching is over or has yet
    // to begin.
    if (watchers_.empty() || nowMs - lastWatcherPunchMs_ < settings_.punchEveryMs) return;
    lastWatcherPunchMs_ = nowMs;
    for (const WatcherPunch& w : watchers_) {
        for (const lobby::Endpoint& e : w.to) sendRaw(e, lobby::RawKind::Punch, lobby::Side::Host, w.token);
        // Repeated until handleRaw sees the relay's Bound, as either datagram may be lost.
        if (w.relay && !w.relayBound) sendRaw(*w.relay, lobby::RawKind::Bind, lobby::Side::Host, w.token);
    }
}

// False means the datagram is not of this kind and is left for ENet; true means it was consumed,
// even if nothing came of it.
bool LobbyClient::handleRaw(lobby::Endpoint from, const uint8_t* data, size_t size, int64_t) {
    if (!lobby::isRaw(data, size)) return false;
    const std::optional<lobby::RawDatagram> m = lobby::decodeRaw(data, size);
    // Whatever fails the token is somebody else's: swallowed all the same, as
    // ENet would only drop it.
    if (!m || stage_ == Stage::Failed) return true;
    // A watcher's punch is answered whatever the match is doing.
    if (WatcherPunch* w = hosting_ ? watcherOf(m->token) : nullptr) {
        if (m->kind == lobby::RawKind::Punch && m->side != side())
            sendRaw(from, lobby::RawKind::Answer, side(), m->token);
        if (m->kind == lobby::RawKind::Bound && w->relay && from == *w->relay && m->side == side())
            w->relayBound = true;
        return true;
    }
    // Depends on Reaching and Waiting being declared before Punching in Stage. Before an
    // introduction token_ names no match, so the comparison of tokens alone would not do.
    if (m->token != token_ || stage_ < Stage::Punching) return true;
    switch (m->kind) {
    case lobby::RawKind::Punch:
        // Answered in Ready too, because the other side may still be waiting for its answer after
        // this one has settled.
        if (m->side != side() && settings_.direct) sendRaw(from, lobby::RawKind::Answer, side());
        break;
    case lobby::RawKind::Answer:
        if (m->side != side() && settings_.direct && (stage_ == Stage::Punching || stage_ == Stage::Relaying)) {
            // The first answer wins, since Ready shuts out later ones. The address it came from is
            // used, not the one punched, as a router may have changed the port.
            settle(pathOf(from), from);
        }
        break;
    case lobby::RawKind::Bound:
        if (relay_ && from == *relay_ && m->side == side()) {
            relayBound_ = true;
            // While still punching, the bind is only noted, leaving a direct path its full time;
            // update settles on the relay once that is over. A host already in Ready notes it too,
            // which ends its binding.
            if (stage_ == Stage::Relaying) settle(Path::Relayed, *relay_);
        }
        break;
    case lobby::RawKind::Bind: break;
    }
    return true;
}

void LobbyClient::settle(Path path, lobby::Endpoint at) {
    path_ = path;
    matchAddress_ = at;
    stage_ = Stage::Ready;
}

// The relay is tested first. A peer whose local address is also its public one counts as Direct,
// and Lan is left for addresses that appear among its locals alone.
LobbyClient::Path LobbyClient::pathOf(lobby::Endpoint from) const {
    if (relay_ && from == *relay_) return Path::Relayed;
    const bool local = std::find(peerLocals_.begin(), peerLocals_.end(), from) != peerLocals_.end();
    return local && !(from == peerPublic_) ? Path::Lan : Path::Direct;
}

void LobbyClient::update(int64_t nowMs) {
    // Ahead of the returns below, so that watchers are served in whatever stage the match is.
    punchWatchers(nowMs);
    // The relay may have answered a host's bind before its own wait for a direct path ran out.
    if (stage_ == Stage::Relaying && relayBound_) settle(Path::Relayed, *relay_);
    const int64_t inStage = nowMs - stageSinceMs_;
    if (stage_ == Stage::Reaching && !connected_ && inStage > settings_.reachMs) {
        fail("the lobby at " + lobby::toString(settings_.lobby) + " does not answer");
        return;
    }
    // With direct paths switched off, the first update after the introduction goes straight to the
    // relay.
    if (stage_ == Stage::Punching && (inStage > settings_.directMs || !settings_.direct)) {
        stage_ = Stage::Relaying;
        // Restarts the clock, so relayMs is counted from here and not from the introduction.
        stageSinceMs_ = nowMs;
        if (!relayAsked_) sendToLobby(lobby::encode(lobby::RelayRequest{token_}));
        relayAsked_ = true;
    } else if (stage_ == Stage::Relaying && inStage > settings_.relayMs) {
        if (watching_) {
            fail("the match of room " + wantedCode_ + " cannot be reached from this network");
        } else {
            fail(atLobby() || relay_ ? "no path to the other player answered, nor the relay"
                                     : "no path to the other player answered, and the lobby is gone");
        }
        return;
    }
    const bool trying = stage_ == Stage::Punching || stage_ == Stage::Relaying;
    // A host goes on binding in Ready because the joiner may yet choose the relay; a joiner that
    // is Ready has made its choice and stops.
    const bool binding = relay_ && !relayBound_ && (trying || (hosting_ && stage_ == Stage::Ready));
    if ((!trying && !binding) || nowMs - lastSendMs_ < settings_.punchEveryMs) return;
    lastSendMs_ = nowMs;
    // Punching goes on during Relaying, so a late direct answer can still win over a relay that
    // has not bound.
    if (trying && settings_.direct) {
        for (const lobby::Endpoint& e : peerLocals_) sendRaw(e, lobby::RawKind::Punch, side());
        sendRaw(peerPublic_, lobby::RawKind::Punch, side());
        if (peerMapped_) sendRaw(*peerMapped_, lobby::RawKind::Punch, side());
    }
    if (binding) sendRaw(*relay_, lobby::RawKind::Bind, side());
}
