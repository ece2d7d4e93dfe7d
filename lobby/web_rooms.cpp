#include "lobby/web_rooms.h"

#include <ctime>
#include <utility>

WebRooms::WebRooms(Lobby& lobby, WebLimits limits, IceServers ice)
    : lobby_(lobby), limits_(limits), ice_(std::move(ice)), messages_(limits.maxSources, limits.messages) {}

bool WebRooms::admit(lobby::Endpoint from, int64_t nowMs) {
    const auto known = perAddress_.find(from.host);
    const size_t mine = known == perAddress_.end() ? 0 : known->second;
    if (connections_.size() < limits_.maxConnections && mine < limits_.connectionsPerAddress) return true;
    lobby_.refusals().refused("with too many connections",
                              "a browser at " + lobby::toString(from) + ": too many connections, refused", nowMs);
    return false;
}

void WebRooms::connected(WebId id, lobby::Endpoint from, int64_t nowMs) {
    connections_[id] = Connection{from, nowMs, 0, std::nullopt, false};
    ++perAddress_[from.host];
}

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
    if (++c.messages > limits_.messagesPerConnection) {
        lobby_.refusals().refused("said too much",
                                  "a browser at " + lobby::toString(c.address) + " said too much: disconnected", nowMs);
        hangUp(id, c, webRefused(WebRefusal::SaidTooMuch));
        return;
    }
    if (messages_.take(c.address.host, nowMs) != RateLimiter::Verdict::Allowed) {
        lobby_.refusals().refused("asked too often", "", nowMs);
        send(id, webRefused(WebRefusal::TooOften));
        return;
    }
    const WebRequest r = decodeWebRequest(text);
    switch (r.kind) {
    case WebRequest::Kind::Open: open(id, c, nowMs); return;
    case WebRequest::Kind::Join: join(id, c, r.code, nowMs); return;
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
    leave(id, c);
    const std::optional<std::string> code = lobby_.openWebRoom(id, c.address, nowMs);
    if (!code) {
        send(id, webRefused(WebRefusal::Full));
        return;
    }
    rooms_[*code] = Members{id, std::nullopt};
    c.room = code;
    sendIce(id, *code);
    send(id, webRoom(*code));
}

void WebRooms::join(WebId id, Connection& c, const std::string& code, int64_t nowMs) {
    leave(id, c);
    switch (lobby_.joinWebRoom(code, c.address, nowMs)) {
    case Lobby::WebJoin::Joined: break;
    case Lobby::WebJoin::NoSuchRoom: send(id, webRefused(WebRefusal::NoSuchRoom)); return;
    case Lobby::WebJoin::Taken: send(id, webRefused(WebRefusal::Taken)); return;
    case Lobby::WebJoin::NativeRoom: send(id, webRefused(WebRefusal::NativeRoom)); return;
    case Lobby::WebJoin::TooOften: send(id, webRefused(WebRefusal::TooOften)); return;
    }
    Members& room = rooms_.at(code);
    room.guest = id;
    c.room = code;
    send(room.host, webPeer());
    sendIce(id, code);
    send(id, webPeer());
}

// Before anything of the match, so that the page's peer connection has them;
// the credentials' expiry is wall-clock time, as the TURN server reads it.
void WebRooms::sendIce(WebId id, const std::string& room) {
    std::string ice = webIce(ice_, room, static_cast<int64_t>(std::time(nullptr)));
    if (!ice.empty()) send(id, std::move(ice));
}

std::optional<WebId> WebRooms::other(WebId id, const Connection& c) const {
    if (!c.room) return std::nullopt;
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
    if (!c.room) return;
    const std::string code = *std::exchange(c.room, std::nullopt);
    auto it = rooms_.find(code);
    if (it == rooms_.end()) return;
    Members& room = it->second;
    if (const std::optional<WebId> to = other(id, Connection{c.address, 0, 0, code, false})) send(*to, webLeft());
    if (room.host != id) {
        room.guest.reset();
        return;
    }
    if (room.guest) connections_.at(*room.guest).room.reset();
    rooms_.erase(it);
    lobby_.closeWebRoom(code, "its host left");
}

void WebRooms::disconnected(WebId id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    leave(id, it->second);
    auto count = perAddress_.find(it->second.address.host);
    if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
    connections_.erase(it);
}

void WebRooms::tick(int64_t nowMs) {
    for (const std::string& code : lobby_.takeEndedWebRooms()) {
        auto it = rooms_.find(code);
        if (it == rooms_.end()) continue;
        const Members room = it->second;
        rooms_.erase(it);
        for (const std::optional<WebId> member : {std::optional<WebId>(room.host), room.guest}) {
            if (!member) continue;
            Connection& c = connections_.at(*member);
            c.room.reset();
            hangUp(*member, c, webLeft());
        }
    }
    for (auto& [id, c] : connections_) {
        if (!c.room && !c.closing && nowMs - c.connectedMs > limits_.visitorMs) hangUp(id, c, "");
    }
}
