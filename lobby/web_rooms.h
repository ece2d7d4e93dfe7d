// The browsers' side of the lobby, apart from the network: the web server
// hands it each WebSocket connection, message and departure, and sends
// what it says. Rooms and their codes are the lobby's own (Lobby); this
// keeps which two connections share a room and passes their signalling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    size_t maxSources = 65536;
    int64_t visitorMs = 60 * 1000;  // a connection in no room
};

class WebRooms {
public:
    struct Outgoing {
        WebId id;
        std::string text;    // empty: just close
        bool close = false;  // after the text
    };

    WebRooms(Lobby& lobby, WebLimits limits = {}, IceServers ice = {});

    // Whether a connection from `address` may open now (counted as a refusal if not).
    bool admit(lobby::Endpoint from, int64_t nowMs);
    void connected(WebId id, lobby::Endpoint from, int64_t nowMs);
    void received(WebId id, std::string_view text, int64_t nowMs);
    // A message longer than maxWebMessage, or not text: the connection is cut.
    void unreadable(WebId id, WebRefusal why, int64_t nowMs);
    void disconnected(WebId id);
    void tick(int64_t nowMs);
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
    };
    struct Members {
        WebId host = 0;
        std::optional<WebId> guest;
    };

    void open(WebId id, Connection& c, int64_t nowMs);
    void join(WebId id, Connection& c, const std::string& code, int64_t nowMs);
    void signal(WebId id, const Connection& c, const std::string& blob);
    void leave(WebId id, Connection& c);
    std::optional<WebId> other(WebId id, const Connection& c) const;
    void send(WebId id, std::string text) { out_.push_back({id, std::move(text), false}); }
    void hangUp(WebId id, Connection& c, std::string last);
    void sendIce(WebId id, const std::string& room);

    Lobby& lobby_;
    WebLimits limits_;
    IceServers ice_;
    RateLimiter messages_;
    std::unordered_map<WebId, Connection> connections_;
    std::unordered_map<uint32_t, size_t> perAddress_;
    std::unordered_map<std::string, Members> rooms_;
    std::vector<Outgoing> out_;
};
