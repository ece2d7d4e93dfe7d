/*
 * Keeps the browsers' connections and rooms, and turns what arrives from them and from the bridges
 * into queued output. Each event looks its connection up by id, changes connections_ and rooms_,
 * and appends to out_ or posts to the bridge mail; nothing is sent here, so the caller must
 * collect takeOutgoing afterwards. A connection goes through admit, connected, its messages and
 * disconnected, in that order. The lobby and the mail are shared with the game side's thread, so
 * calls belong under the server's lock.
 */
#include "lobby/web_rooms.h"

#include <ctime>
#include <utility>

WebRooms::WebRooms(Lobby& lobby, BridgeMail& mail, WebLimits limits, IceServers ice)
    : lobby_(lobby),
      mail_(mail),
      limits_(limits),
      ice_(std::move(ice)),
      messages_(limits.maxSources, limits.messages),
      watcherFrames_(limits.maxSources, limits.watcherFrames) {}

// Only looks: the count goes up in connected. With the default limit of 32, an address holding 32
// connections is refused the next one. The lookup uses find, so a refused address leaves no entry
// behind.
bool WebRooms::admit(lobby::Endpoint from, int64_t nowMs) {
    const auto known = perAddress_.find(from.host);
    const size_t mine = known == perAddress_.end() ? 0 : known->second;
    if (connections_.size() < limits_.maxConnections && mine < limits_.connectionsPerAddress) return true;
    lobby_.refusals().refused("with too many connections",
                              "a browser at " + lobby::toString(from) + ": too many connections, refused", nowMs);
    return false;
}

// Must be called once for an id, and matched by one disconnected, or the address's count drifts.
void WebRooms::connected(WebId id, lobby::Endpoint from, int64_t nowMs) {
    connections_[id] = Connection{from, nowMs, 0, std::nullopt, false, false, std::nullopt, std::nullopt, 0};
    ++perAddress_[from.host];
}

// The connection stays in connections_ until disconnected is called. Until then closing makes the
// receiving methods ignore it, and its room is given up only on that later call.
void WebRooms::hangUp(WebId id, Connection& c, std::string last) {
    c.closing = true;
    out_.push_back({id, std::move(last), true});
}

void WebRooms::unreadable(WebId id, WebRefusal why, int64_t nowMs) {
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second.closing) return;
    lobby_.refusals().refused(
        "unreadable",
        "a browser at " + lobby::toString(it->second.address) +
            (why == WebRefusal::TooBig ? " sent too long a message" : " sent an unreadable message") + ": disconnected",
        nowMs);
    hangUp(id, it->second, webRefused(why));
}

void WebRooms::received(WebId id, std::string_view text, int64_t nowMs) {
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second.closing) return;
    Connection& c = it->second;
    const WebRequest r = decodeWebRequest(text);
    // A bridged page asks for the round trip all through its match: not counted against its words.
    const bool ping = r.kind == WebRequest::Kind::Ping && (c.bridge || c.watching);
    // With the default limit, 256 messages pass and the next one ends the connection. A ping
    // outside a match counts like the rest.
    if (!ping && ++c.messages > limits_.messagesPerConnection) {
        lobby_.refusals().refused("said too much",
                                  "a browser at " + lobby::toString(c.address) + " said too much: disconnected", nowMs);
        hangUp(id, c, webRefused(WebRefusal::SaidTooMuch));
        return;
    }
    // This limit is shared by all connections from one address. Running into it costs the message,
    // not the connection, though the message has already been counted above.
    if (messages_.take(c.address.host, nowMs) != RateLimiter::Verdict::Allowed) {
        lobby_.refusals().refused("asked too often", "", nowMs);
        send(id, webRefused(WebRefusal::TooOften));
        return;
    }
    switch (r.kind) {
    case WebRequest::Kind::Open: open(id, c, nowMs); return;
    case WebRequest::Kind::Join: join(id, c, r.code, nowMs); return;
    case WebRequest::Kind::Watch: watchPage(id, c, r.code, nowMs); return;
    case WebRequest::Kind::Close:
        if (r.peer != 0) {
            closeWatcher(c, r.peer, r.reason);
        } else if (c.bridge) {
            // c.bridge stays set here; it is cleared when the bridge reports Gone or the page
            // leaves.
            mail_.post({BridgeMail::ToGame::Kind::Close, *c.bridge, true, {}, r.reason});
        }
        return;
    case WebRequest::Kind::Ping:
        if (c.bridge) mail_.post({BridgeMail::ToGame::Kind::Ping, *c.bridge, true, {}, 0});
        if (c.watching) send(id, webPong(0));  // the lobby's side is all there is to it
        return;
    case WebRequest::Kind::Signal: signal(id, c, r.blob); return;
    case WebRequest::Kind::Leave: leave(id, c); return;
    case WebRequest::Kind::Malformed: unreadable(id, WebRefusal::Malformed, nowMs); return;
    }
}

void WebRooms::open(WebId id, Connection& c, int64_t nowMs) {
    if (!lobby_.mayOpen(c.address, nowMs)) {
        send(id, webRefused(WebRefusal::TooOften));  // its room, if any, stays
        return;
    }
    // Done only after mayOpen agreed, so a refusal for haste costs nothing. A page refused with
    // Full below has already lost its earlier room.
    leave(id, c);
    const std::optional<std::string> code = lobby_.openWebRoom(id, c.address, nowMs);
    if (!code) {
        send(id, webRefused(WebRefusal::Full));
        return;
    }
    rooms_[*code] = Members{id, std::nullopt, {}};
    c.room = code;
    sendIce(id, *code);
    send(id, webRoom(*code));
}

void WebRooms::join(WebId id, Connection& c, const std::string& code, int64_t nowMs) {
    // Comes before the code is looked up, so a page that hosts loses its room even when the join
    // then fails.
    leave(id, c);
    const Lobby::WebJoin how = lobby_.joinWebRoom(code, c.address, id, nowMs);
    if (how != Lobby::WebJoin::Joined) {
        bridgeTo(id, c, how);
        return;
    }
    // A Joined verdict must mean a room that open has entered in rooms_; at throws if the two
    // tables disagree, where [] would invent a room without a proper host.
    Members& room = rooms_.at(code);
    room.guest = id;
    c.room = code;
    send(room.host, webPeer());
    sendIce(id, code);
    send(id, webPeer());
}

// A game's match, or a refusal: the page hears BRIDGE once the bridge is up.
void WebRooms::bridgeTo(WebId id, Connection& c, Lobby::WebJoin how) {
    switch (how) {
    case Lobby::WebJoin::Joined: return;
    // The slot is not known yet, so c.bridge stays empty. The flag alone keeps tick from hanging
    // up on the page while it waits.
    case Lobby::WebJoin::Bridged: c.bridging = true; return;
    case Lobby::WebJoin::NoSuchRoom: send(id, webRefused(WebRefusal::NoSuchRoom)); return;
    case Lobby::WebJoin::Taken: send(id, webRefused(WebRefusal::Taken)); return;
    case Lobby::WebJoin::PageRoom: send(id, webRefused(WebRefusal::Taken)); return;
    case Lobby::WebJoin::TooOften: send(id, webRefused(WebRefusal::TooOften)); return;
    // The pages have no word of their own for a missing bridge, so they hear "full".
    case Lobby::WebJoin::NoBridge: send(id, webRefused(WebRefusal::Full)); return;
    }
}

// Does no harm without a bridge. Clearing the slot makes heard drop whatever that bridge still
// says.
void WebRooms::unbridge(Connection& c, uint32_t reason) {
    if (c.bridge) mail_.post({BridgeMail::ToGame::Kind::Close, *c.bridge, true, {}, reason});
    c.bridge.reset();
    c.bridging = false;
}

void WebRooms::receivedBinary(WebId id, const uint8_t* data, size_t size, int64_t nowMs) {
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second.closing) return;
    const Connection& c = it->second;
    // The lowest bit is the channel, the other seven the number: a head of 7 is watcher 3, not
    // reliable. A frame of one byte carries no message and is refused below.
    const uint8_t peer = size < 2 ? 0 : data[0] >> 1;
    const bool reliable = size >= 2 && (data[0] & 1) == 0;
    // The opponent's frames go to the bridge; a host's for a watcher, or a watcher's, to the other page or game.
    const bool fits = size >= 2 && size <= 1 + maxBridgedMessage;
    // A watcher may address only its host, as 0. For others, a number needs a room and 0 needs a
    // bridge, which the dereference of c.bridge further down relies on.
    const bool known = c.watching ? peer == 0 : peer != 0 ? c.room.has_value() : c.bridge.has_value();
    if (!fits || !known) {
        unreadable(id, WebRefusal::Malformed, nowMs);
        return;
    }
    if (c.watching) {
        frameFromWatcher(c, reliable, data + 1, size - 1, nowMs);
    } else if (peer != 0) {
        frameToWatcher(c, peer, reliable, data + 1, size - 1);
    } else {
        mail_.post(
            {BridgeMail::ToGame::Kind::Message, *c.bridge, reliable, std::vector<uint8_t>(data + 1, data + size), 0});
    }
}

void WebRooms::sendFrame(WebId id, uint8_t head, const uint8_t* data, size_t size) {
    std::string frame(1, static_cast<char>(head));
    frame.append(reinterpret_cast<const char*>(data), size);
    out_.push_back({id, std::move(frame), false, true});
}

void WebRooms::heardBridges() {
    // The mail is emptied before it is handled, so no item is heard twice.
    for (const BridgeMail::ToPage& m : std::exchange(mail_.toPage, {})) heard(m);
}

void WebRooms::heard(const BridgeMail::ToPage& m) {
    auto it = connections_.find(m.page);
    if (it == connections_.end() || it->second.closing) {
        // The page went meanwhile: the game hears so.
        if (m.start) mail_.post({BridgeMail::ToGame::Kind::Close, m.slot, true, {}, 0});
        return;
    }
    Connection& c = it->second;
    // Asked first, because a start it does not claim is taken as the page's own bridge and would
    // overwrite c.bridge.
    if (heardWatcherBridge(m, c)) return;
    if (m.start) {
        c.bridge = m.slot;
        c.bridging = true;
        send(m.page, webBridge());
        return;
    }
    if (c.bridge != m.slot) return;  // an earlier bridge's last words
    switch (m.what.kind) {
    case Bridge::ToPage::Kind::Linked: send(m.page, webLinked()); break;
    case Bridge::ToPage::Kind::Pong: send(m.page, webPong(m.what.number)); break;
    case Bridge::ToPage::Kind::Gone:
        c.bridge.reset();
        c.bridging = false;
        send(m.page, webGone(m.what.number));
        break;
    case Bridge::ToPage::Kind::Message:
        sendFrame(m.page, m.what.reliable ? 0 : 1, m.what.bytes.data(), m.what.bytes.size());
        break;
    }
}

// Before anything of the match, so that the page's peer connection has them;
// the credentials' expiry is wall-clock time, as the TURN server reads it.
void WebRooms::sendIce(WebId id, const std::string& room) {
    std::string ice = webIce(ice_, room, static_cast<int64_t>(std::time(nullptr)));
    if (!ice.empty()) send(id, std::move(ice));
}

std::optional<WebId> WebRooms::other(WebId id, const Connection& c) const {
    if (!c.room) return std::nullopt;
    // A connection's room must be in rooms_, or at throws; so whoever erases a room first clears
    // it from its members. Anyone who is not the host counts as the guest.
    const Members& room = rooms_.at(*c.room);
    return room.host == id ? room.guest : std::optional<WebId>(room.host);
}

void WebRooms::signal(WebId id, const Connection& c, const std::string& blob) {
    const std::optional<WebId> to = other(id, c);
    if (!to) {
        send(id, webRefused(WebRefusal::Alone));
        return;
    }
    send(*to, webSignal(blob));
}

// A host that leaves ends its room; a guest leaves the room taken, as a game's
// joiner does, so that nobody else steps into a match being set up.
void WebRooms::leave(WebId id, Connection& c) {
    unbridge(c, 0);
    stopWatching(c);
    if (!c.room) return;
    // Copied out and cleared first, which is why other below gets a stand-by Connection holding
    // the code: c itself no longer names the room.
    const std::string code = *std::exchange(c.room, std::nullopt);
    auto it = rooms_.find(code);
    if (it == rooms_.end()) return;
    Members& room = it->second;
    if (const std::optional<WebId> to =
            other(id, Connection{c.address, 0, 0, code, false, false, std::nullopt, std::nullopt, 0}))
        send(*to, webLeft());
    if (room.host != id) {
        room.guest.reset();
        return;
    }
    // The guest stays connected, but without a room. This and the watchers' dismissal need the
    // entry, so they come before the erase.
    if (room.guest) connections_.at(*room.guest).room.reset();
    dismissWatchers(room);
    rooms_.erase(it);
    lobby_.closeWebRoom(code, "its host left");
}

void WebRooms::disconnected(WebId id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // Before the erase below, so that no room keeps the id of a connection that is gone; leave and
    // tick look members up with at.
    leave(id, it->second);
    auto count = perAddress_.find(it->second.address.host);
    if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
    connections_.erase(it);
}

void WebRooms::tick(int64_t nowMs) {
    for (const std::string& code : lobby_.takeEndedWebRooms()) {
        auto it = rooms_.find(code);
        if (it == rooms_.end()) continue;
        // The lobby has ended these rooms itself, so closeWebRoom is not called. The members are
        // copied before the erase, which would destroy them.
        dismissWatchers(it->second);
        const Members room = it->second;
        rooms_.erase(it);
        for (const std::optional<WebId> member : {std::optional<WebId>(room.host), room.guest}) {
            if (!member) continue;
            Connection& c = connections_.at(*member);
            // Cleared so that the later disconnected finds no room left to leave.
            c.room.reset();
            hangUp(*member, c, webLeft());
        }
    }
    for (auto& [id, c] : connections_) {
        // Time runs from connecting, not from the end of a match: with the default 60 seconds, a
        // page that leaves its room after 70 is hung up at the next tick. Testing closing keeps
        // the hang-up from being queued again each round.
        if (!c.room && !c.bridging && !c.watching && !c.closing && nowMs - c.connectedMs > limits_.visitorMs)
            hangUp(id, c, "");
    }
}
