// A page and a game in one match. Browsers have no UDP, so the lobby speaks
// for the page: an ENet host on the match's relay port, to which the game
// binds and connects exactly as to a relay, while the page's side of each
// message goes over its WebSocket. The game sees a relayed peer and needs
// nothing new; the page sees its link.
//
// Only the game that bound with the match's token is heard; everything else
// on the port is dropped before ENet reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "online/lobby_protocol.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

class Bridge {
public:
    // What the game's side says, for the page.
    struct ToPage {
        enum class Kind { Linked, Message, Gone, Pong } kind = Kind::Message;
        bool reliable = true;        // Message: the channel it came on
        std::vector<uint8_t> bytes;  // Message
        uint32_t number = 0;         // Gone: the reason; Pong: the game's round trip in ms
    };

    // `pageSide`: Host when the game connects in, Joiner (a player or a
    // watcher) when the bridge connects out once the game has bound.
    Bridge(uint32_t bindAddress, uint16_t port, const lobby::Token& token, lobby::Side pageSide);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    bool open(std::string& error);
    int socket() const;

    // Reads what came, sends what is due; what the page should hear goes to `out`.
    void service(int64_t nowMs, std::vector<ToPage>& out);
    // From the page.
    void send(bool reliable, const uint8_t* bytes, size_t size, int64_t nowMs);
    void ping(std::vector<ToPage>& out) const;
    // The page said goodbye, or went: the game hears it once what was sent has arrived.
    void close(uint32_t reason, int64_t nowMs);
    // Whether it has ended and can go.
    bool over() const { return over_; }
    uint64_t bytes() const { return bytes_; }

private:
    void raw(lobby::Endpoint from, const uint8_t* data, size_t size);
    void sendRaw(lobby::Endpoint to, lobby::RawKind kind, lobby::Side side);
    bool affordable(size_t size, int64_t nowMs);
    void end(std::vector<ToPage>& out, uint32_t reason);

    uint32_t bindAddress_;
    uint16_t port_;
    lobby::Token token_;
    lobby::Side pageSide_;
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    std::optional<lobby::Endpoint> game_;  // where the game bound from
    bool linked_ = false;
    bool closing_ = false;
    bool over_ = false;
    int64_t startedMs_ = -1;
    int64_t closingSinceMs_ = 0;
    double allowance_ = 0;
    int64_t allowanceMs_ = 0;
    uint64_t bytes_ = 0;
    // The binding game's raw datagrams, as ENet's intercept caught them.
    struct Caught {
        lobby::Endpoint from;
        std::vector<uint8_t> bytes;
    };
    std::vector<Caught> caught_;
    static int screen(_ENetHost* host, _ENetEvent* event);
};
