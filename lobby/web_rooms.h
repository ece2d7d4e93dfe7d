// The browsers' side of the lobby, apart from the network: the web server
// hands it each WebSocket connection, message and departure, and sends
// what it says. Rooms and their codes are the lobby's own (Lobby); this
// keeps which two connections share a room and passes their signalling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lobby/bridge_mail.h"
#include "lobby/ice_servers.h"
#include "lobby/lobby.h"
#include "lobby/rate_limit.h"
#include "lobby/web_message.h"

using WebId = uint32_t;

struct WebLimits {
    size_t maxConnections = 1000;
    size_t connectionsPerAddress = 32;
    // Signalling is an offer, an answer and a few dozen candidates a match.
    size_t messagesPerConnection = 256;
    RateLimiter::Rule messages{256, 100};  // every message, per source address
    // A watcher's frames to the page it watches (acknowledgements), per source address.
    RateLimiter::Rule watcherFrames{512, 4};
    size_t watchersPerRoom = 16;
    size_t maxSources = 65536;
    int64_t visitorMs = 60 * 1000;  // a connection in no room
};

class WebRooms {
public:
    struct Outgoing {
        WebId id;
        std::string text;     // empty: just close
        bool close = false;   // after the text
        bool binary = false;  // a bridged match's message, not a word
    };

    WebRooms(Lobby& lobby, BridgeMail& mail, WebLimits limits = {}, IceServers ice = {});

    // Whether a connection from `address` may open now (counted as a refusal if not).
    bool admit(lobby::Endpoint from, int64_t nowMs);
    void connected(WebId id, lobby::Endpoint from, int64_t nowMs);
    void received(WebId id, std::string_view text, int64_t nowMs);
    // A message longer than maxWebMessage, or not text: the connection is cut.
    void unreadable(WebId id, WebRefusal why, int64_t nowMs);
    // A binary frame: a bridged match's message (channel byte, then the bytes).
    void receivedBinary(WebId id, const uint8_t* data, size_t size, int64_t nowMs);
    void disconnected(WebId id);
    void tick(int64_t nowMs);
    // What the bridges said (under the lock), into words and frames for the pages.
    void heardBridges();
    std::vector<Outgoing> takeOutgoing() { return std::exchange(out_, {}); }

    size_t connections() const { return connections_.size(); }
    size_t rooms() const { return rooms_.size(); }

private:
    struct Connection {
        lobby::Endpoint address;
        int64_t connectedMs = 0;
        size_t messages = 0;
        std::optional<std::string> room;  // hosted or joined
        bool closing = false;
        bool bridging = false;                // joined or watching a game's match
        std::optional<size_t> bridge;         // its relay slot, once the bridge is up
        std::optional<std::string> watching;  // the page's match it watches
        uint8_t watcherNumber = 0;            // as its host knows it
    };
    // A watcher of a page's match: another page, or a game through a bridge.
    struct Watcher {
        std::optional<WebId> page;
        std::optional<size_t> slot;
    };
    struct Members {
        WebId host = 0;
        std::optional<WebId> guest;
        std::map<uint8_t, Watcher> watchers;  // by the number the host knows each by
    };

    void open(WebId id, Connection& c, int64_t nowMs);
    void join(WebId id, Connection& c, const std::string& code, int64_t nowMs);
    void signal(WebId id, const Connection& c, const std::string& blob);
    void leave(WebId id, Connection& c);
    void bridgeTo(WebId id, Connection& c, Lobby::WebJoin how);
    void unbridge(Connection& c, uint32_t reason);
    void heard(const BridgeMail::ToPage& m);
    void sendFrame(WebId id, uint8_t head, const uint8_t* data, size_t size);
    // The watchers of pages' matches (web_watchers.cpp).
    std::optional<uint8_t> newWatcher(Members& room) const;
    void watchPage(WebId id, Connection& c, const std::string& code, int64_t nowMs);
    bool heardWatcherBridge(const BridgeMail::ToPage& m, Connection& page);
    void frameFromWatcher(const Connection& c, bool reliable, const uint8_t* data, size_t size, int64_t nowMs);
    void frameToWatcher(const Connection& host, uint8_t number, bool reliable, const uint8_t* data, size_t size);
    void closeWatcher(const Connection& host, uint8_t number, uint32_t reason);
    void stopWatching(Connection& c);
    void dismissWatchers(Members& room);
    std::optional<WebId> other(WebId id, const Connection& c) const;
    void send(WebId id, std::string text) { out_.push_back({id, std::move(text), false}); }
    void hangUp(WebId id, Connection& c, std::string last);
    void sendIce(WebId id, const std::string& room);

    Lobby& lobby_;
    BridgeMail& mail_;
    WebLimits limits_;
    IceServers ice_;
    RateLimiter messages_;
    std::unordered_map<WebId, Connection> connections_;
    std::unordered_map<uint32_t, size_t> perAddress_;
    std::unordered_map<std::string, Members> rooms_;
    std::unordered_map<size_t, std::pair<std::string, uint8_t>> bridgedWatchers_;  // slot: room and number
    RateLimiter watcherFrames_;  // a watcher's frames to its host, per source address
    std::vector<Outgoing> out_;
};
