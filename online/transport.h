// One ENet host: the opponent's connection, and on a host the visitors that
// come and go, each known by a number. Reliable messages go on one channel,
// unreliable ones on another. The port is open to the internet, so every
// datagram is screened before ENet reads it: one from an address with a
// connection goes on, a connection attempt goes on while its address has
// not tried too often, and anything else is dropped and counted. Messages
// longer than the protocol's are refused while still in fragments, and the
// connection that sent one is reported as unreadable.
//
// A game that meets its opponent through the lobby talks to the lobby from
// the same socket: one more connection, whose events the lobby client takes
// before the match sees any, and the raw punch and relay datagrams, which go
// to the lobby client before the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "online/attempt_limiter.h"
#include "online/lobby_client.h"

struct _ENetHost;
struct _ENetPeer;

class Transport {
public:
    struct Event {
        // Unreadable: the connection sent a message too long to be read;
        // nothing after it on its channel would ever arrive.
        enum class Kind { Connected, Message, Disconnected, Unreadable } kind;
        int peer = 0;                // which connection: a host hears visitors too
        std::vector<uint8_t> bytes;  // a message
        uint32_t reason = 0;         // a disconnection's code
    };

    Transport() = default;
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Waits for visitors on UDP `port` of every address (0: any free port).
    bool listen(uint16_t port, std::string& error);
    // Starts connecting to `host`:`port`, from `from` if given (an address
    // of this machine); false when a name cannot be resolved.
    bool connect(const std::string& host, uint16_t port, std::string& error, const std::string& from = "");
    // A joiner by room code: a socket on a port of its own (of `from` if
    // given), with no connection yet; connectTo() once the lobby has found
    // the other player.
    bool open(std::string& error, const std::string& from = "");
    bool connectTo(lobby::Endpoint at, std::string& error);
    uint16_t port() const;  // the local port

    // Asks `lobby` for a room (a listening host), or for the room of `code`
    // to join or watch; a lobby that has not answered within `reachMs` is
    // given up.
    void meet(lobby::Endpoint lobby, LobbyClient::Errand errand, const std::string& code, int64_t reachMs,
              int64_t nowMs);
    LobbyClient* lobby() const { return lobby_.get(); }
    // How a connection reaches the other machine.
    LobbyClient::Path pathOf(int peer) const;

    // Sends and receives whatever is due, without waiting.
    void poll(std::vector<Event>& events, int64_t nowMs);
    void send(int peer, const std::vector<uint8_t>& bytes, bool reliable);
    // Closes the connection once what was sent reliably has arrived.
    void disconnect(int peer, uint32_t reason);
    // Closes the connection at once, with one datagram saying so.
    void drop(int peer, uint32_t reason);
    // Says goodbye: closes the connection once what was sent reliably has
    // arrived, sends what is due now, and waits up to `waitMs` for the
    // other side to confirm.
    void close(int peer, uint32_t reason, int waitMs);
    // Keeps sending and receiving until every connection has closed, or
    // for `waitMs` at most: goodbyes on their way get there.
    void linger(int waitMs);

    // ENet's smoothed round trip to that peer, in ms; 0 for none.
    uint32_t roundTripMs(int peer) const;
    uint64_t bytesSent() const { return sent_; }
    uint64_t bytesReceived() const { return received_; }
    uint64_t foreignDatagrams() const { return screen_.dropped; }

    // What the screen of incoming datagrams keeps; ENet's intercept
    // callback reaches it through the host.
    struct Screen {
        _ENetHost* host = nullptr;
        LobbyClient* lobby = nullptr;  // takes the raw datagrams
        int64_t nowMs = 0;
        AttemptLimiter attempts;
        uint64_t dropped = 0;
        std::vector<std::pair<uint32_t, uint16_t>> unreadable;  // addresses, since the last poll
    };

private:
    bool openHost(uint32_t bindTo, uint16_t port, size_t slots, std::string& error);
    _ENetPeer* peerOf(int peer) const;
    int numberOf(_ENetPeer* peer);
    void forget(int peer);
    void closeUnfinishedHandshakes();
    void reportUnreadable(std::vector<Event>& events);
    // Sends and receives, the events ignored, while `open` holds, for at
    // most `waitMs`.
    void pollWhile(const std::function<bool()>& open, int waitMs);
    void count();

    _ENetHost* host_ = nullptr;
    std::unique_ptr<LobbyClient> lobby_;
    bool listening_ = false;
    std::vector<_ENetPeer*> peers_;         // index: the number handed out
    std::vector<uint32_t> handshakeSince_;  // ENet's peer slots: when a half-made connection began, or 0
    Screen screen_;
    uint64_t sent_ = 0;
    uint64_t received_ = 0;
};
