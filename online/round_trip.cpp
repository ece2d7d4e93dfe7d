/*
 * Keeps each accepted round trip twice: in a ring of the latest few for current(), and in a
 * histogram for overall().
 */
#include "online/round_trip.h"

#include <algorithm>

#include "online/protocol.h"

namespace {

// An echo of a message sent longer ago than this is no round trip.
constexpr uint32_t oldestEchoMs = 10000;

}  // namespace

bool RoundTrip::echo(uint32_t nowMs, uint32_t echoMs, uint16_t heldMs) {
    const uint32_t away = nowMs - echoMs;  // wraps like the clocks do
    // An echo slightly ahead of this clock wraps to a huge age and fails here too.
    if (heldMs == protocol::nothingHeard || away > oldestEchoMs || heldMs > away) return false;
    add(away - heldMs);
    return true;
}

void RoundTrip::add(uint32_t ms) {
    recent_[next_] = ms;
    next_ = (next_ + 1) % recent;
    count_ = std::min(count_ + 1, recent);
    ++histogram_[std::min(ms, longestMs)];
    ++taken_;
}

uint32_t RoundTrip::current() const {
    if (count_ == 0) return 0;
    std::array<uint32_t, recent> sorted = recent_;
    // Until the ring fills, the slots past count_ are zeros, not samples.
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count_));
    return sorted[count_ / 2];
}

uint32_t RoundTrip::overall() const {
    uint64_t seen = 0;
    for (uint32_t ms = 0; ms <= longestMs; ++ms) {
        seen += histogram_[ms];
        // Of four taken, the third smallest wins, as in current().
        if (2 * seen > taken_) return ms;
    }
    return 0;
}
