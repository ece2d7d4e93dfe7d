// One ENet connection to the other machine: reliable messages on one
// channel, unreliable ones on another. The port is open to the internet, so
// once a peer is chosen, every datagram from anywhere else is dropped before
// ENet reads it, and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

class Transport {
public:
    struct Event {
        enum class Kind { Connected, Message, Disconnected } kind;
        int peer = 0;                // which visitor: the host may hear a second one
        std::vector<uint8_t> bytes;  // a message
        uint32_t reason = 0;         // a disconnection's code
    };

    Transport() = default;
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Waits for visitors on UDP `port` of every address (0: any free port).
    bool listen(uint16_t port, std::string& error);
    // Starts connecting to `host`:`port`; false when the name cannot be resolved.
    bool connect(const std::string& host, uint16_t port, std::string& error);
    uint16_t port() const;  // the local port

    // Sends and receives whatever is due, without waiting.
    void poll(std::vector<Event>& events);
    void send(int peer, const std::vector<uint8_t>& bytes, bool reliable);
    // Hears only `peer` from now on.
    void keepOnly(int peer);
    // Closes the connection once what was sent reliably has arrived.
    void disconnect(int peer, uint32_t reason);
    // Waits up to `ms` for the reliable messages to leave and the
    // disconnections to finish.
    void drain(int ms);

    uint32_t roundTripMs(int peer) const;
    uint64_t bytesSent() const { return sent_; }
    uint64_t bytesReceived() const { return received_; }
    uint64_t foreignDatagrams() const;

private:
    _ENetPeer* peerOf(int peer) const;
    void count();

    _ENetHost* host_ = nullptr;
    std::vector<_ENetPeer*> peers_;  // index: the peer number handed out
    uint64_t sent_ = 0;
    uint64_t received_ = 0;
};
