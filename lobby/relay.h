// The relay: one UDP port of the lobby per relayed match. Each player's game
// claims its side by sending a bind datagram holding the match's token from
// the very socket it plays on; from then on whatever that address sends to
// the port goes to the other side's address, unchanged, and nothing else
// passes. So each game's ENet simply connects to the relay port as if it
// were the other player, and a datagram needs no wrapping on the way.
//
// Pure bookkeeping: the server owns the sockets and asks this what to do
// with each datagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "online/lobby_protocol.h"

class RelayTable {
public:
    struct Limits {
        uint32_t bytesPerSecond = 64 * 1024;  // per match, both directions together
        int64_t bindMs = 10000;               // both sides bound by then, or the slot is closed
        int64_t idleMs = 15000;               // nothing relayed for this long: the match is over
        size_t maxDatagram = 1500;            // an ENet datagram of the game is well below
    };
    struct Action {
        enum class Kind { Drop, Forward, Answer } kind = Kind::Drop;
        lobby::Endpoint to;
        std::vector<uint8_t> answer;  // for Answer: the bound datagram
    };
    struct Closed {
        size_t slot;
        uint16_t port;
        bool bound;  // both sides had bound
        uint64_t bytes;
        uint64_t dropped;
    };

    RelayTable(uint16_t firstPort, size_t slots, Limits limits);

    // A slot for the match of `token`: the one it has, else a free one; none when full.
    std::optional<size_t> open(const lobby::Token& token, int64_t nowMs);
    // A slot whose port a bridge to a browser holds instead of a plain relay:
    // the server never opens its socket, and only release() ends it.
    std::optional<size_t> openBridge(const lobby::Token& token, int64_t nowMs);
    void release(size_t slot);
    bool isBridge(size_t slot) const { return isOpen(slot) && slots_[slot].bridge; }
    uint16_t port(size_t slot) const { return static_cast<uint16_t>(firstPort_ + slot); }
    bool isOpen(size_t slot) const { return slot < slots_.size() && slots_[slot].open; }
    size_t inUse() const { return inUse_; }
    size_t capacity() const { return slots_.size(); }
    uint64_t bytesRelayed() const { return bytesRelayed_; }

    Action datagram(size_t slot, lobby::Endpoint from, const uint8_t* data, size_t size, int64_t nowMs);
    // Closes the slots whose time is up.
    std::vector<Closed> expire(int64_t nowMs);

private:
    struct Slot {
        bool open = false;
        bool bridge = false;
        lobby::Token token{};
        std::optional<lobby::Endpoint> ends[2];  // host, joiner
        int64_t openedMs = 0;
        int64_t lastRelayedMs = 0;
        double allowance = 0;  // bytes that may still pass now
        int64_t allowanceMs = 0;
        uint64_t bytes = 0;
        uint64_t dropped = 0;
    };
    bool affordable(Slot& s, size_t size, int64_t nowMs) const;

    uint16_t firstPort_;
    Limits limits_;
    std::vector<Slot> slots_;
    size_t inUse_ = 0;
    uint64_t bytesRelayed_ = 0;
};
