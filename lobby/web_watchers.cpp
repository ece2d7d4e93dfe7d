// The watchers of a page's match. A page has one link of its own (its
// opponent), so its watchers come through the lobby: another page's frames
// are passed on between the two WebSockets, a game's through a bridge. The
// host knows each by a number, which its frames carry.
#include "lobby/web_rooms.h"

std::optional<uint8_t> WebRooms::newWatcher(Members& room) const {
    if (room.watchers.size() >= limits_.watchersPerRoom) return std::nullopt;
    for (uint8_t n = 1; n <= mostWatcherNumber; ++n) {
        if (!room.watchers.contains(n)) return n;
    }
    return std::nullopt;
}

// A page's room is watched here; a game's through a bridge (Lobby::watchFromPage).
void WebRooms::watchPage(WebId id, Connection& c, const std::string& code, int64_t nowMs) {
    leave(id, c);
    const Lobby::WebJoin how = lobby_.watchFromPage(code, c.address, id, nowMs);
    if (how != Lobby::WebJoin::PageRoom) {
        bridgeTo(id, c, how);
        return;
    }
    Members& room = rooms_.at(code);
    const std::optional<uint8_t> number = newWatcher(room);
    if (!number) {
        send(id, webRefused(WebRefusal::Full));
        return;
    }
    room.watchers[*number] = Watcher{id, std::nullopt};
    c.watching = code;
    c.watcherNumber = *number;
    send(id, webBridge());
    send(id, webLinked());
    send(room.host, webWatcher(*number));
}

// A game watching a page's match, at its bridge: the host hears of it once it is connected.
bool WebRooms::heardWatcherBridge(const BridgeMail::ToPage& m, Connection& page) {
    if (m.start && m.watcher) {
        Members* room = page.room ? &rooms_.at(*page.room) : nullptr;
        const std::optional<uint8_t> number = room ? newWatcher(*room) : std::nullopt;
        if (!number) {
            mail_.post({BridgeMail::ToGame::Kind::Close, m.slot, true, {}, 0});
            return true;
        }
        room->watchers[*number] = Watcher{std::nullopt, m.slot};
        bridgedWatchers_[m.slot] = {*page.room, *number};
        return true;
    }
    const auto it = bridgedWatchers_.find(m.slot);
    if (m.start || it == bridgedWatchers_.end()) return false;
    const auto [code, number] = it->second;
    switch (m.what.kind) {
    case Bridge::ToPage::Kind::Linked: send(m.page, webWatcher(number)); break;
    case Bridge::ToPage::Kind::Message:
        sendFrame(m.page, static_cast<uint8_t>((m.what.reliable ? 0 : 1) + 2 * number), m.what.bytes.data(),
                  m.what.bytes.size());
        break;
    case Bridge::ToPage::Kind::Gone:
        send(m.page, webUnwatched(number));
        rooms_.at(code).watchers.erase(number);
        bridgedWatchers_.erase(it);
        break;
    case Bridge::ToPage::Kind::Pong: break;
    }
    return true;
}

void WebRooms::frameFromWatcher(const Connection& c, bool reliable, const uint8_t* data, size_t size, int64_t nowMs) {
    const auto room = rooms_.find(*c.watching);
    if (room == rooms_.end()) return;
    if (watcherFrames_.take(c.address.host, nowMs) != RateLimiter::Verdict::Allowed) {
        lobby_.refusals().refused("asked too often", "", nowMs);
        return;
    }
    sendFrame(room->second.host, static_cast<uint8_t>((reliable ? 0 : 1) + 2 * c.watcherNumber), data, size);
}

// A host's frame for a watcher that has just gone is dropped.
void WebRooms::frameToWatcher(const Connection& host, uint8_t number, bool reliable, const uint8_t* data, size_t size) {
    Members& room = rooms_.at(*host.room);
    const auto w = room.watchers.find(number);
    if (w == room.watchers.end()) return;
    if (w->second.page) {
        sendFrame(*w->second.page, reliable ? 0 : 1, data, size);
    } else {
        mail_.post(
            {BridgeMail::ToGame::Kind::Message, *w->second.slot, reliable, std::vector<uint8_t>(data, data + size), 0});
    }
}

void WebRooms::closeWatcher(const Connection& host, uint8_t number, uint32_t reason) {
    if (!host.room) return;
    Members& room = rooms_.at(*host.room);
    const auto w = room.watchers.find(number);
    if (w == room.watchers.end()) return;
    if (w->second.page) {
        Connection& page = connections_.at(*w->second.page);
        page.watching.reset();
        send(*w->second.page, webGone(reason));
    } else {
        // The game hears the goodbye; the bridge's end then frees its number.
        mail_.post({BridgeMail::ToGame::Kind::Close, *w->second.slot, true, {}, reason});
        return;
    }
    room.watchers.erase(w);
}

void WebRooms::stopWatching(Connection& c) {
    if (!c.watching) return;
    const std::string code = *std::exchange(c.watching, std::nullopt);
    const auto room = rooms_.find(code);
    if (room == rooms_.end()) return;
    room->second.watchers.erase(c.watcherNumber);
    send(room->second.host, webUnwatched(c.watcherNumber));
}

void WebRooms::dismissWatchers(Members& room) {
    for (const auto& [number, w] : room.watchers) {
        if (w.page) {
            connections_.at(*w.page).watching.reset();
            send(*w.page, webGone(0));
        } else {
            mail_.post({BridgeMail::ToGame::Kind::Close, *w.slot, true, {}, 0});
            bridgedWatchers_.erase(*w.slot);
        }
    }
    room.watchers.clear();
}
