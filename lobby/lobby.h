// The lobby's rooms and introductions, apart from the network: the server
// hands it each connection, message and departure, and sends what it says.
// It keeps addresses, codes and tokens, nothing else, and all of it bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lobby/rate_limit.h"
#include "lobby/refusal_log.h"
#include "lobby/relay.h"
#include "online/lobby_protocol.h"

using PeerId = uint32_t;

struct LobbyLimits {
    size_t maxRooms = 4000;
    size_t roomsPerAddress = 16;  // homes behind one carrier NAT share an address
    // A game says two or three things a connection; each answer waits in
    // ENet until acknowledged, so a connection that talks on is closed.
    size_t messagesPerConnection = 64;
    int64_t roomIdleMs = 30 * 60 * 1000;   // an open room nobody joined
    int64_t matchMs = 4 * 60 * 60 * 1000;  // a room whose match is on
    int64_t visitorMs = 60 * 1000;         // a connection that hosts nothing
    int64_t watchIntroMs = 60 * 1000;      // a watcher's introduction may ask for a relay this long
    size_t maxWatchIntros = 4096;
    RateLimiter::Rule lookups;             // joins and look-ups per source address
    RateLimiter::Rule openings{16, 3000};  // rooms opened per source address
    RefusalLog::Rule refusalLog;           // refusals written a line each, then summed up
    size_t maxSources = 65536;             // addresses the rate limiter remembers
    char codePrefix = 0;                   // every code starts with it (0: any)
};

class Lobby {
public:
    struct Outgoing {
        PeerId peer;
        std::vector<uint8_t> bytes;  // empty: just close
        bool close = false;          // after the bytes
    };
    using Log = std::function<void(const std::string&)>;

    Lobby(LobbyLimits limits, RelayTable& relays, Log log);

    // `reads`: the game's connect data, the newer messages it reads (lobby::readsMapped).
    void connected(PeerId peer, lobby::Endpoint from, int64_t nowMs, uint32_t reads = 0);
    void received(PeerId peer, const uint8_t* data, size_t size, int64_t nowMs);
    void disconnected(PeerId peer);
    // Ends rooms and connections whose time is up.
    void tick(int64_t nowMs);
    // What to send, in order; the list is emptied.
    std::vector<Outgoing> takeOutgoing();

    // Rooms of browsers, in the same table and from the same codes as the
    // games' rooms, under the same limits. `host` is the browser side's own
    // connection id; the lobby never sends to it.
    // Bridged: the room is a game's, and the lobby carries the page's side
    // (a BridgeStart follows); NoBridge: no relay port is free for that.
    enum class WebJoin { Joined, Bridged, NoSuchRoom, Taken, PageRoom, TooOften, NoBridge };
    // Rooms opened per address: the games' allowance, shared.
    bool mayOpen(lobby::Endpoint from, int64_t nowMs) { return allowed(openLimiter_, from, nowMs); }
    // None: the lobby, or this address's share of it, is full.
    std::optional<std::string> openWebRoom(uint32_t host, lobby::Endpoint from, int64_t nowMs);
    // `page`: the joining page's connection, should the room be a game's.
    WebJoin joinWebRoom(const std::string& code, lobby::Endpoint from, uint32_t page, int64_t nowMs);
    // A page watching a game's match (a page's match has no watchers yet).
    WebJoin watchFromPage(const std::string& code, lobby::Endpoint from, uint32_t page, int64_t nowMs);

    // A page and a game in one match: the lobby speaks for the page on a
    // relay port of the match, so the game meets a relayed peer as ever.
    struct BridgeStart {
        std::string code;
        lobby::Token token{};
        size_t slot = 0;
        uint32_t page = 0;                         // the page's web connection
        lobby::Side pageSide = lobby::Side::Host;  // Host: the game connects in; else the bridge connects out
        bool watcher = false;                      // a game watching the page's match
    };
    std::vector<BridgeStart> takeBridgeStarts() { return std::exchange(bridgeStarts_, {}); }
    void closeWebRoom(const std::string& code, const char* why) { closeRoom(code, why); }
    // Browsers' rooms whose time ran out since last asked (closed already).
    std::vector<std::string> takeEndedWebRooms() { return std::exchange(endedWebRooms_, {}); }
    RefusalLog& refusals() { return refusals_; }

    size_t rooms() const { return rooms_.size(); }
    size_t connections() const { return peers_.size(); }
    size_t rateLimitedSources() const { return limiter_.sources(); }

private:
    struct Peer {
        lobby::Endpoint address;
        int64_t connectedMs = 0;
        std::optional<std::string> room;  // the code of the room it hosts
        bool closing = false;
        size_t messages = 0;
        uint32_t reads = 0;
    };
    struct Room {
        PeerId host = 0;
        lobby::Endpoint hostPublic;
        std::vector<lobby::Endpoint> hostLocals;
        int64_t openedMs = 0;
        bool playing = false;
        lobby::Token token{};
        std::optional<PeerId> joiner;               // while it is connected
        std::optional<lobby::Endpoint> hostMapped;  // its router's forward, once told
        bool web = false;                           // a browser's: `host` is no game's connection
    };

    // A watcher introduced to a host, for a while: either may ask for a relay.
    struct WatchIntro {
        std::string code;
        PeerId host = 0;
        PeerId watcher = 0;
        int64_t madeMs = 0;
    };

    void open(PeerId peer, Peer& p, const lobby::Open& m, int64_t nowMs);
    void relayWatch(PeerId peer, const lobby::Token& token, int64_t nowMs);
    void openRelay(const std::string& code, const lobby::Token& token, PeerId a, std::optional<PeerId> b, PeerId asker,
                   int64_t nowMs);
    void join(PeerId peer, Peer& p, const lobby::Join& m, int64_t nowMs);
    void lookup(PeerId peer, Peer& p, const lobby::Lookup& m, int64_t nowMs);
    void relay(PeerId peer, const lobby::RelayRequest& m, int64_t nowMs);
    void mapped(Peer& p, const lobby::Mapped& m, int64_t nowMs);
    void offerMapped(const Room& room);
    bool allowed(RateLimiter& limiter, Peer& p, int64_t nowMs) { return allowed(limiter, p.address, nowMs); }
    bool allowed(RateLimiter& limiter, lobby::Endpoint from, int64_t nowMs);
    std::optional<size_t> startBridge(const std::string& code, const lobby::Token& token, uint32_t page,
                                      lobby::Side pageSide, int64_t nowMs, bool watcher = false);
    void joinPageRoom(PeerId peer, const Peer& p, const std::string& code, Room& room, int64_t nowMs);
    void watchPage(PeerId peer, const Peer& p, const std::string& code, const Room& room, int64_t nowMs);
    std::optional<std::string> newRoom(lobby::Endpoint from, int64_t nowMs);
    void closeRoom(const std::string& code, const char* why);
    void refuse(PeerId peer, lobby::Reason reason, bool close = false);
    void send(PeerId peer, std::vector<uint8_t> bytes) { out_.push_back({peer, std::move(bytes), false}); }
    // Closes a connection; nothing it says is answered any more.
    void hangUp(PeerId peer, Peer& p) {
        p.closing = true;
        out_.push_back({peer, {}, true});
    }

    LobbyLimits limits_;
    RelayTable& relays_;
    Log log_;
    RateLimiter limiter_;
    RateLimiter openLimiter_;
    RefusalLog refusals_;
    std::unordered_map<PeerId, Peer> peers_;
    std::unordered_map<std::string, Room> rooms_;
    std::unordered_map<uint32_t, size_t> roomsByAddress_;
    std::map<lobby::Token, std::string> codeOfToken_;
    std::map<lobby::Token, WatchIntro> watchIntros_;
    std::vector<Outgoing> out_;
    std::vector<std::string> endedWebRooms_;
    std::vector<BridgeStart> bridgeStarts_;
    std::optional<int64_t> lastTickMs_;
};
