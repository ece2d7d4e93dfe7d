/*
 * Keeps one slot per relay port and decides what becomes of each datagram. open() ties a slot to a
 * match's token, binds fill in the two ends, and datagram() then passes traffic between them while
 * the byte allowance lasts. expire() or release() empties the slot for another match. Each change
 * to a slot's open flag is paired with one to inUse_.
 */
#include "lobby/relay.h"

#include <algorithm>

RelayTable::RelayTable(uint16_t firstPort, size_t slots, Limits limits)
    : firstPort_(firstPort), limits_(limits), slots_(slots) {}

std::optional<size_t> RelayTable::open(const lobby::Token& token, int64_t nowMs) {
    std::optional<size_t> free;
    for (size_t i = 0; i < slots_.size(); ++i) {
        // The search runs past a free slot, since the token's own slot may come later; stopping
        // early would give one match two ports.
        if (slots_[i].open && slots_[i].token == token) return i;
        if (!slots_[i].open && !free) free = i;
    }
    if (!free) return std::nullopt;
    Slot& s = slots_[*free];
    s = Slot{};
    s.open = true;
    s.token = token;
    s.openedMs = nowMs;
    s.lastRelayedMs = nowMs;
    s.allowance = limits_.bytesPerSecond;
    s.allowanceMs = nowMs;
    ++inUse_;
    return free;
}

std::optional<size_t> RelayTable::openBridge(const lobby::Token& token, int64_t nowMs) {
    const std::optional<size_t> slot = open(token, nowMs);
    if (slot) slots_[*slot].bridge = true;
    return slot;
}

void RelayTable::release(size_t slot) {
    // A second release of the same slot does nothing, which keeps inUse_ right.
    if (!isOpen(slot)) return;
    slots_[slot] = Slot{};
    --inUse_;
}

bool RelayTable::affordable(Slot& s, size_t size, int64_t nowMs) const {
    const double rate = limits_.bytesPerSecond;
    // The allowance refills with time and is capped at one second's worth. At 65536 bytes a
    // second, 500 ms give back 32768, and a long silence never saves up more than 65536.
    s.allowance = std::min(rate, s.allowance + rate * static_cast<double>(nowMs - s.allowanceMs) / 1000.0);
    s.allowanceMs = nowMs;
    if (s.allowance < static_cast<double>(size)) return false;
    s.allowance -= static_cast<double>(size);
    return true;
}

RelayTable::Action RelayTable::datagram(size_t slot, lobby::Endpoint from, const uint8_t* data, size_t size,
                                        int64_t nowMs) {
    Action action;
    if (slot >= slots_.size() || !slots_[slot].open || slots_[slot].bridge) return action;
    Slot& s = slots_[slot];
    if (lobby::isRaw(data, size)) {
        // A bind, or a repeated one; anything else of the raw family is not for a relay.
        const std::optional<lobby::RawDatagram> bind = lobby::decodeRaw(data, size);
        if (!bind || bind->kind != lobby::RawKind::Bind || bind->token != s.token) {
            ++s.dropped;
            return action;
        }
        // A side may move (its NAT mapping changed): the token says it is the same player.
        s.ends[static_cast<size_t>(bind->side)] = from;
        action.kind = Action::Kind::Answer;
        action.to = from;
        action.answer = lobby::encode(lobby::RawDatagram{lobby::RawKind::Bound, s.token, bind->side});
        return action;
    }
    const bool fromHost = s.ends[0] == from;
    const bool fromJoiner = s.ends[1] == from;
    const std::optional<lobby::Endpoint>& other = fromHost ? s.ends[1] : s.ends[0];
    // affordable() comes last because it spends the allowance: a datagram dropped for another
    // reason costs the match nothing.
    if ((!fromHost && !fromJoiner) || !other || size > limits_.maxDatagram || !affordable(s, size, nowMs)) {
        ++s.dropped;
        return action;
    }
    s.bytes += size;
    bytesRelayed_ += size;
    s.lastRelayedMs = nowMs;
    action.kind = Action::Kind::Forward;
    action.to = *other;
    return action;
}

std::vector<RelayTable::Closed> RelayTable::expire(int64_t nowMs) {
    std::vector<Closed> closed;
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        // A bridge's traffic does not come through datagram(), so it would look idle here.
        if (!s.open || s.bridge) continue;
        const bool bound = s.ends[0] && s.ends[1];
        const bool late = !bound && nowMs - s.openedMs > limits_.bindMs;
        // lastRelayedMs starts at the opening, so a match that binds but stays silent ends too.
        // Binds do not renew it.
        const bool idle = nowMs - s.lastRelayedMs > limits_.idleMs;
        if (!late && !idle) continue;
        closed.push_back({i, port(i), bound, s.bytes, s.dropped});
        s = Slot{};
        --inUse_;
    }
    return closed;
}
