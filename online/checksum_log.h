// Desync detection: both machines take the checksum of the game after every
// sixteenth confirmed frame and tell each other; the first frame at which
// the two differ is where the games went out of step.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

class ChecksumLog {
public:
    static constexpr uint32_t interval = 16;

    static bool due(uint32_t frame) { return frame % interval == 0; }
    void local(uint32_t frame, uint64_t sum);
    // The other side's checksum of `frame`, kept only for a frame below
    // `decidedEnd` (both sides hold each other's inputs of it): a claim for a
    // frame not yet decided could only be a guess, and a stream of them
    // would push the real ones out.
    void remote(uint32_t frame, uint64_t sum, uint32_t decidedEnd);
    // The first frame known on both sides with different checksums.
    std::optional<uint32_t> mismatch() const { return mismatch_; }
    // This side's checksum of `frame`, while it is kept.
    std::optional<uint64_t> localAt(uint32_t frame) const;
    // The latest local checksum, to send.
    std::optional<std::pair<uint32_t, uint64_t>> latest() const;

private:
    static constexpr size_t kept = 64;
    void compare(uint32_t frame);
    std::map<uint32_t, uint64_t> local_;
    std::map<uint32_t, uint64_t> remote_;
    std::optional<uint32_t> mismatch_;
};
