// The round trip to the other machine as this side measures it: each message
// carries the sender's clock, and the other side sends back the latest one it
// heard with how long it held it. What ENet smooths for its own resends
// follows a change too slowly to keep time by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class RoundTrip {
public:
    // Takes one echo: this side's clock `echoMs` sent back after the other
    // side held it `heldMs`. False when it cannot be a real one (nothing
    // heard yet, held longer than it was away, or older than any wait).
    bool echo(uint32_t nowMs, uint32_t echoMs, uint16_t heldMs);
    // Takes one round trip measured whole.
    void add(uint32_t ms);

    bool known() const { return count_ > 0; }
    // The median of the latest few: one late echo does not move it.
    uint32_t current() const;
    // The median over everything taken.
    uint32_t overall() const;

private:
    static constexpr size_t recent = 9;
    static constexpr uint32_t longestMs = 1000;  // longer ones count as this in overall()
    std::array<uint32_t, recent> recent_{};
    size_t count_ = 0;
    size_t next_ = 0;
    std::array<uint32_t, longestMs + 1> histogram_{};
    uint64_t taken_ = 0;
};
