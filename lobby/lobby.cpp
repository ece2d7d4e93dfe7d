/*
 * Turns each message from a game, and each request from the pages' side, into changes of the room
 * table and answers queued in out_, which the caller fetches with takeOutgoing. A game's room ties
 * together three tables: the host's Peer holds its code, roomsByAddress_ counts it, and once a
 * game or a bridged page joins, codeOfToken_ leads from the match's token back to it. closeRoom
 * undoes all three, so rooms should end only through it. Bridges are merely queued here, with
 * their relay port already taken, for takeBridgeStarts to hand on.
 */
#include "lobby/lobby.h"

#include <utility>

#include "lobby/random_source.h"

namespace {

// Cuts at the last colon, so "a.b.c.d:4000" becomes "a.b.c.d"; limits go by host, and the port
// would say nothing.
std::string addressOnly(lobby::Endpoint e) {
    const std::string s = lobby::toString(e);
    return s.substr(0, s.rfind(':'));
}

// Ticks do their sweeps this often.
constexpr int64_t tickEveryMs = 250;

}  // namespace

// refusals_ is given log_, not the parameter, which has been moved from by then. This relies on
// log_ being declared before refusals_ in the class.
Lobby::Lobby(LobbyLimits limits, RelayTable& relays, Log log)
    : limits_(limits),
      relays_(relays),
      log_(std::move(log)),
      limiter_(limits.maxSources, limits.lookups),
      openLimiter_(limits.maxSources, limits.openings),
      refusals_(log_, limits.refusalLog) {}

void Lobby::connected(PeerId peer, lobby::Endpoint from, int64_t nowMs, uint32_t reads) {
    peers_[peer] = Peer{from, nowMs, std::nullopt, false, 0, reads};
    // Sent only to a game that said it reads this message; the others hear nothing until they ask.
    if ((reads & lobby::readsMapped) != 0) send(peer, lobby::encode(lobby::Features{lobby::readsMapped}));
}

void Lobby::refuse(PeerId peer, lobby::Reason reason, bool close) {
    // Each refusal carries the lobby's own version, so a game of another version can tell which
    // one is spoken here.
    out_.push_back({peer, lobby::encode(lobby::Refusal{reason, lobby::version}), close});
}

// The allowance goes by host without the port, so a new connection from the same address brings no
// fresh one. Only the first refusal names the address; later ones pass an empty line, which keeps
// a busy asker from filling the log.
bool Lobby::allowed(RateLimiter& limiter, lobby::Endpoint from, int64_t nowMs) {
    switch (limiter.take(from.host, nowMs)) {
    case RateLimiter::Verdict::Allowed: return true;
    case RateLimiter::Verdict::FirstLimited:
        refusals_.refused("asked too often", addressOnly(from) + " asks too often: limited", nowMs);
        break;
    case RateLimiter::Verdict::Limited: refusals_.refused("asked too often", "", nowMs); break;
    }
    return false;
}

void Lobby::received(PeerId peer, const uint8_t* data, size_t size, int64_t nowMs) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Peer& p = it->second;
    // After hangUp the entry stays until disconnected is called, and messages may still arrive in
    // between.
    if (p.closing) return;
    // Counted before decoding, so unreadable messages use up the allowance too. With a limit of
    // 64, the 65th message ends the connection unanswered.
    if (++p.messages > limits_.messagesPerConnection) {
        refusals_.refused("said too much", lobby::toString(p.address) + " said too much: disconnected", nowMs);
        hangUp(peer, p);
        return;
    }
    const lobby::Decoded d = lobby::decode(data, size);
    using Kind = lobby::Decoded::Kind;
    switch (d.kind) {
    case Kind::Open: open(peer, p, d.open, nowMs); return;
    case Kind::Join: join(peer, p, d.join, nowMs); return;
    case Kind::Lookup: lookup(peer, p, d.lookup, nowMs); return;
    case Kind::RelayRequest: relay(peer, d.relayRequest, nowMs); return;
    case Kind::Mapped: mapped(p, d.mapped, nowMs); return;
    case Kind::OtherVersion:
        refusals_.refused(
            "of another version",
            lobby::toString(p.address) + " speaks version " + std::to_string(d.otherVersion) + ": refused", nowMs);
        refuse(peer, lobby::Reason::Version, true);
        return;
    default:
        // Garbage, or a message only the lobby sends: this is no game of ours.
        refusals_.refused("unreadable", lobby::toString(p.address) + " sent an unreadable message: disconnected",
                          nowMs);
        refuse(peer, lobby::Reason::Malformed, true);
        return;
    }
}

void Lobby::open(PeerId peer, Peer& p, const lobby::Open& m, int64_t nowMs) {
    if (!allowed(openLimiter_, p, nowMs)) {
        refuse(peer, lobby::Reason::TooMany);
        return;
    }
    // A connection hosts one room at most. The old one goes before newRoom counts, so a host at
    // its address's limit can still replace its own room; if the lobby refuses the new one even
    // so, the old one is gone all the same.
    if (p.room) closeRoom(*p.room, "its host opened another");
    const std::optional<std::string> code = newRoom(p.address, nowMs);
    if (!code) {
        refuse(peer, lobby::Reason::Full);
        return;
    }
    rooms_[*code] = Room{peer, p.address, m.locals, nowMs, false, {}, std::nullopt, std::nullopt};
    p.room = code;
    log_("room " + *code + " opened by " + lobby::toString(p.address));
    send(peer, lobby::encode(lobby::Room{*code}));
}

// A fresh code, counted against its address, for the caller to fill in; none when full.
std::optional<std::string> Lobby::newRoom(lobby::Endpoint from, int64_t nowMs) {
    const auto known = roomsByAddress_.find(from.host);
    const size_t mine = known == roomsByAddress_.end() ? 0 : known->second;
    // With roomsPerAddress at 16, an address holding 16 rooms is refused its 17th. Games' and
    // browsers' rooms count together.
    if (rooms_.size() >= limits_.maxRooms || mine >= limits_.roomsPerAddress) {
        refusals_.refused("full", "no room for " + lobby::toString(from) + ": full", nowMs);
        return std::nullopt;
    }
    std::string code;
    do {
        code = newRoomCode(limits_.codePrefix);
    } while (rooms_.contains(code));
    // Counted here though the room is not in the table yet: both callers store it at once, and
    // closeRoom takes the count back. A caller that dropped the code would leave the address one
    // room short.
    ++roomsByAddress_[from.host];
    return code;
}

std::optional<std::string> Lobby::openWebRoom(uint32_t host, lobby::Endpoint from, int64_t nowMs) {
    const std::optional<std::string> code = newRoom(from, nowMs);
    if (!code) return std::nullopt;
    Room room{host, from, {}, nowMs, false, {}, std::nullopt, std::nullopt};
    // From here on, host is a page's connection id and must not be looked up in peers_ or sent to.
    room.web = true;
    rooms_[*code] = room;
    log_("room " + *code + " opened by a browser at " + lobby::toString(from));
    return code;
}

Lobby::WebJoin Lobby::joinWebRoom(const std::string& code, lobby::Endpoint from, uint32_t page, int64_t nowMs) {
    // Charged before the code is looked up, so wrong guesses cost as much as right ones.
    if (!allowed(limiter_, from, nowMs)) return WebJoin::TooOften;
    auto it = rooms_.find(code);
    const char* refusal = it == rooms_.end() ? "no such room" : it->second.playing ? "taken" : nullptr;
    if (refusal != nullptr) {
        refusals_.refused("by a browser for a room it cannot join",
                          "a browser at " + lobby::toString(from) + " asked for room " + code + ": " + refusal, nowMs);
        return it == rooms_.end() ? WebJoin::NoSuchRoom : WebJoin::Taken;
    }
    Room& room = it->second;
    log_("room " + code + ": a browser at " + lobby::toString(from) + " joins " + lobby::toString(room.hostPublic));
    // Two pages need neither token nor bridge from the lobby; the room is only marked as taken.
    if (room.web) {
        room.playing = true;
        return WebJoin::Joined;
    }
    const lobby::Token token = newToken();
    const std::optional<size_t> slot = startBridge(code, token, page, lobby::Side::Joiner, nowMs);
    if (!slot) return WebJoin::NoBridge;
    // Marked only once a port is held: when none is free, the room stays open for the next to
    // join. room.joiner stays empty, as the page is no game's connection, so offerMapped has
    // nobody to tell.
    room.playing = true;
    room.token = token;
    codeOfToken_[token] = code;
    // No address of the page's leads anywhere: the game goes straight to the bridge.
    send(room.host, lobby::encode(lobby::Introduction{token, true, {}, {}}));
    send(room.host, lobby::encode(lobby::Relay{token, relays_.port(*slot)}));
    return WebJoin::Bridged;
}

Lobby::WebJoin Lobby::watchFromPage(const std::string& code, lobby::Endpoint from, uint32_t page, int64_t nowMs) {
    if (!allowed(limiter_, from, nowMs)) return WebJoin::TooOften;
    auto it = rooms_.find(code);
    if (it == rooms_.end()) {
        refusals_.refused("by a browser for a match it cannot watch",
                          "a browser at " + lobby::toString(from) + " asked to watch room " + code + ": no such room",
                          nowMs);
        return WebJoin::NoSuchRoom;
    }
    if (it->second.web) {  // the pages' side passes a watcher's frames on itself
        log_("room " + code + ": a browser at " + lobby::toString(from) + " comes to watch a browser");
        return WebJoin::PageRoom;
    }
    const Room& room = it->second;
    const lobby::Token token = newToken();
    // The room itself is left as it was: a watcher has a token of its own, may come before or
    // during the match, and does not make the room taken.
    const std::optional<size_t> slot = startBridge(code + " (a watcher)", token, page, lobby::Side::Joiner, nowMs);
    if (!slot) return WebJoin::NoBridge;
    send(room.host, lobby::encode(lobby::WatcherComing{token, {}, {}}));
    send(room.host, lobby::encode(lobby::Relay{token, relays_.port(*slot)}));
    log_("room " + code + ": a browser at " + lobby::toString(from) + " comes to watch");
    return WebJoin::Bridged;
}

std::optional<size_t> Lobby::startBridge(const std::string& code, const lobby::Token& token, uint32_t page,
                                         lobby::Side pageSide, int64_t nowMs, bool watcher) {
    const std::optional<size_t> slot = relays_.openBridge(token, nowMs);
    if (!slot) {
        refusals_.refused("with no relay port free", "room " + code + ": no relay port free for a browser", nowMs);
        return std::nullopt;
    }
    // The port is held from now on, so the game can be told of it before the bridge exists.
    // Whoever takes this entry must release the slot if the bridge cannot be opened.
    bridgeStarts_.push_back({code, token, *slot, page, pageSide, watcher});
    log_("room " + code + ": a browser bridged on port " + std::to_string(relays_.port(*slot)));
    return slot;
}

// A game joining a page's room: introduced to the bridge, which speaks for the page.
void Lobby::joinPageRoom(PeerId peer, const Peer& p, const std::string& code, Room& room, int64_t nowMs) {
    const lobby::Token token = newToken();
    // room.host goes in as the page, since in a browser's room it is the page's id. Side::Host has
    // the bridge wait for the game to connect in.
    const std::optional<size_t> slot = startBridge(code, token, room.host, lobby::Side::Host, nowMs);
    if (!slot) {
        refuse(peer, lobby::Reason::Full);
        return;
    }
    room.playing = true;
    // Not entered in codeOfToken_: the game is given its relay port right here, and closeRoom
    // counts on browsers' rooms having no entry there.
    room.token = token;
    room.joiner = peer;
    send(peer, lobby::encode(lobby::Introduction{token, false, {}, {}}));
    send(peer, lobby::encode(lobby::Relay{token, relays_.port(*slot)}));
    log_("room " + code + ": " + lobby::toString(p.address) + " joins a browser at " +
         lobby::toString(room.hostPublic));
}

// A game watching a page's match: it comes in at a bridge, which the page hosts for it.
void Lobby::watchPage(PeerId peer, const Peer& p, const std::string& code, const Room& room, int64_t nowMs) {
    const lobby::Token token = newToken();
    const std::optional<size_t> slot =
        startBridge(code + " (a watcher)", token, room.host, lobby::Side::Host, nowMs, true);
    if (!slot) {
        refuse(peer, lobby::Reason::Full);
        return;
    }
    // Both address fields are left empty, so the bridge's port is the one way in that the game
    // learns. No WatchIntro is kept, as there is no relay left to ask for.
    send(peer, lobby::encode(lobby::Found{code, room.playing, {}, {}, token}));
    send(peer, lobby::encode(lobby::Relay{token, relays_.port(*slot)}));
    log_("room " + code + ": " + lobby::toString(p.address) + " comes to watch a browser");
}

void Lobby::join(PeerId peer, Peer& p, const lobby::Join& m, int64_t nowMs) {
    if (!allowed(limiter_, p, nowMs)) {
        refuse(peer, lobby::Reason::TooMany);
        return;
    }
    auto it = rooms_.find(m.code);
    // A host asking for its own code gets the same answer as for a code that does not exist.
    if (it == rooms_.end() || it->second.host == peer) {
        refusals_.refused("for no such room",
                          lobby::toString(p.address) + " asked for room " + m.code + ": no such room", nowMs);
        refuse(peer, lobby::Reason::NoSuchRoom);
        return;
    }
    Room& room = it->second;
    if (room.playing) {
        refusals_.refused("for a room taken", lobby::toString(p.address) + " asked for room " + m.code + ": taken",
                          nowMs);
        refuse(peer, lobby::Reason::RoomTaken);
        return;
    }
    if (room.web) {
        joinPageRoom(peer, p, m.code, room, nowMs);
        return;
    }
    room.playing = true;
    // Token and joiner are set before offerMapped, which reads both. It is called after the
    // introductions because out_ keeps its order: the joiner must know the token before a
    // Candidate names it.
    room.token = newToken();
    room.joiner = peer;
    codeOfToken_[room.token] = m.code;
    send(room.host, lobby::encode(lobby::Introduction{room.token, true, p.address, m.locals}));
    send(peer, lobby::encode(lobby::Introduction{room.token, false, room.hostPublic, room.hostLocals}));
    offerMapped(room);
    log_("room " + m.code + ": " + lobby::toString(p.address) + " joins " + lobby::toString(room.hostPublic));
}

// Only an address on the host's own public IP is kept: anything else would
// let a host aim joiners' punches at a machine of somebody else's. (A router
// behind another NAT reports an address nobody outside reaches anyway.)
void Lobby::mapped(Peer& p, const lobby::Mapped& m, int64_t nowMs) {
    if (!p.room) return;  // its room closed meanwhile, or it never had one
    // A code in p.room always has its room: closeRoom clears it when the room ends.
    Room& room = rooms_.at(*p.room);
    if (m.address.host != room.hostPublic.host) {
        refusals_.refused("for a third party",
                          lobby::toString(p.address) + " gave " + lobby::toString(m.address) + " as its own: ignored",
                          nowMs);
        return;
    }
    // A repeated report ends here, so the joiner is not sent the same Candidate again.
    if (m.address == room.hostPublic || room.hostMapped == m.address) return;  // nothing new
    // Logged the first time only: a host changing it on and on costs no lines.
    if (!room.hostMapped) log_("room " + *p.room + ": its router forwards " + lobby::toString(m.address));
    room.hostMapped = m.address;
    // Does nothing while nobody has joined; join makes the offer later from the stored address. So
    // the joiner hears of it whichever comes first.
    offerMapped(room);
}

// A joiner that reads it, once introduced, is told the host's forwarded address.
void Lobby::offerMapped(const Room& room) {
    if (!room.hostMapped || !room.joiner) return;
    const auto joiner = peers_.find(*room.joiner);
    if (joiner == peers_.end() || (joiner->second.reads & lobby::readsMapped) == 0) return;
    send(*room.joiner, lobby::encode(lobby::Candidate{room.token, *room.hostMapped}));
}

void Lobby::lookup(PeerId peer, Peer& p, const lobby::Lookup& m, int64_t nowMs) {
    if (!allowed(limiter_, p, nowMs)) {
        refuse(peer, lobby::Reason::TooMany);
        return;
    }
    auto it = rooms_.find(m.code);
    if (it == rooms_.end()) {
        refusals_.refused("for no such room", "", nowMs);
        refuse(peer, lobby::Reason::NoSuchRoom);
        return;
    }
    const Room& room = it->second;
    if (room.web) {
        watchPage(peer, p, m.code, room, nowMs);
        return;
    }
    // Addresses on a home network lead somewhere only from behind the same
    // router; nobody else is told them, nor sent punching at them.
    const bool sameRouter = p.address.host == room.hostPublic.host;
    const std::vector<lobby::Endpoint> none;
    // A token for this watcher alone, not the room's: relay looks among the players' tokens first,
    // and this one must lead to relayWatch.
    const lobby::Token token = newToken();
    send(peer, lobby::encode(
                   lobby::Found{m.code, room.playing, room.hostPublic, sameRouter ? room.hostLocals : none, token}));
    send(room.host, lobby::encode(lobby::WatcherComing{token, p.address, sameRouter ? m.locals : none}));
    // Keeps the table at maxWatchIntros. The entry dropped is the first in token order, whatever
    // its age; that watcher can no longer ask for a relay, but its introduction has been sent
    // already.
    if (watchIntros_.size() >= limits_.maxWatchIntros) watchIntros_.erase(watchIntros_.begin());
    watchIntros_[token] = WatchIntro{m.code, room.host, peer, nowMs};
    log_("room " + m.code + ": " + lobby::toString(p.address) + " comes to watch");
}

void Lobby::relay(PeerId peer, const lobby::RelayRequest& m, int64_t nowMs) {
    auto code = codeOfToken_.find(m.token);
    if (code == codeOfToken_.end()) {
        relayWatch(peer, m.token, nowMs);
        return;
    }
    const Room& room = rooms_.at(code->second);
    // An empty joiner equals no peer, so once the joiner has left only the host is still answered.
    if (peer != room.host && room.joiner != peer) return;  // only the two players
    openRelay(code->second, m.token, room.host, room.joiner, peer, nowMs);
}

// A watcher and the host its code led to, when no direct path answered: a
// relay port of their own, as two players get.
void Lobby::relayWatch(PeerId peer, const lobby::Token& token, int64_t nowMs) {
    auto intro = watchIntros_.find(token);
    if (intro == watchIntros_.end()) return;  // over already, or never ours
    const WatchIntro& w = intro->second;
    // An introduction can outlive its room, and the code may since have been given to another
    // host. Both the room and its host must still match, or the request goes unanswered.
    if ((peer != w.host && peer != w.watcher) || !rooms_.contains(w.code) || rooms_.at(w.code).host != w.host) return;
    openRelay(w.code + " (a watcher)", token, w.host, w.watcher, peer, nowMs);
}

void Lobby::openRelay(const std::string& code, const lobby::Token& token, PeerId a, std::optional<PeerId> b,
                      PeerId asker, int64_t nowMs) {
    // The count before and after shows whether open took a new port for this token, so a repeated
    // request is answered without a second log line.
    const size_t before = relays_.inUse();
    const std::optional<size_t> slot = relays_.open(token, nowMs);
    if (!slot) {
        refusals_.refused("with no relay port free", "room " + code + ": no relay port free", nowMs);
        refuse(asker, lobby::Reason::Full);
        return;
    }
    const std::vector<uint8_t> offer = lobby::encode(lobby::Relay{token, relays_.port(*slot)});
    send(a, offer);
    // The host's leaving closes its room, so a room still in the table has its host connected. The
    // other end may have gone, or be missing altogether when a page joined.
    if (b && peers_.contains(*b)) send(*b, offer);
    if (relays_.inUse() > before) log_("room " + code + ": relay on port " + std::to_string(relays_.port(*slot)));
}

void Lobby::closeRoom(const std::string& code, const char* why) {
    auto it = rooms_.find(code);
    // The room may be closed already, for instance by tick before the pages' side has asked for
    // its ended rooms.
    if (it == rooms_.end()) return;
    const Room& room = it->second;
    if (room.playing && !room.web) codeOfToken_.erase(room.token);
    // A page's id is numbered apart from the games' and could match some unrelated game, whose own
    // room would then be forgotten.
    if (auto host = peers_.find(room.host); !room.web && host != peers_.end()) host->second.room.reset();
    auto count = roomsByAddress_.find(room.hostPublic.host);
    // The entry goes with its last room (2 becomes 1 and stays, 1 becomes 0 and is erased), so the
    // table holds only addresses that have rooms.
    if (count != roomsByAddress_.end() && --count->second == 0) roomsByAddress_.erase(count);
    log_("room " + code + " closed: " + why);
    rooms_.erase(it);
}

void Lobby::disconnected(PeerId peer) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    if (it->second.room) closeRoom(*it->second.room, "its host left");
    // A joiner's leaving does not reopen the room: playing stays set, and the room lasts until its
    // host leaves or its time is up.
    for (auto& [code, room] : rooms_) {
        if (room.joiner == peer) room.joiner.reset();
    }
    peers_.erase(it);
}

void Lobby::tick(int64_t nowMs) {
    // The first call always sweeps, as no time is stored yet. After a sweep at 1000, a call at
    // 1200 returns and one at 1250 sweeps again.
    if (lastTickMs_ && nowMs - *lastTickMs_ < tickEveryMs) return;
    lastTickMs_ = nowMs;
    refusals_.tick(nowMs);
    // Codes are gathered first, because closeRoom erases from rooms_ and would break a loop
    // running over it.
    std::vector<std::pair<std::string, const char*>> ending;
    for (const auto& [code, room] : rooms_) {
        if (!room.playing && nowMs - room.openedMs > limits_.roomIdleMs)
            ending.emplace_back(code, "nobody joined in time");
        // Counted from the opening, not from the join: a room joined after 29 minutes has 3 hours
        // 31 minutes of its 4 hours left.
        if (room.playing && nowMs - room.openedMs > limits_.matchMs) ending.emplace_back(code, "its time is up");
    }
    for (const auto& [code, why] : ending) {
        // Both are read before closeRoom, which erases the room they come from.
        const PeerId host = rooms_.at(code).host;
        const bool web = rooms_.at(code).web;
        closeRoom(code, why);
        if (web) {
            // There is no game's connection to hang up here, so the code waits for the pages' side
            // to fetch it.
            endedWebRooms_.push_back(code);
        } else {
            // closeRoom has cleared this peer's room, so the sweep below would find it hosting
            // nothing; the closing flag set here keeps it from being hung up twice.
            hangUp(host, peers_.at(host));
        }
    }
    for (auto& [peer, p] : peers_) {
        // Joiners and watchers host nothing either, so they too are hung up once visitorMs has
        // passed since they connected, introduced or not.
        if (p.room || p.closing || nowMs - p.connectedMs <= limits_.visitorMs) continue;
        hangUp(peer, p);
    }
    std::erase_if(watchIntros_, [&](const auto& entry) { return nowMs - entry.second.madeMs > limits_.watchIntroMs; });
}

std::vector<Lobby::Outgoing> Lobby::takeOutgoing() { return std::exchange(out_, {}); }
