// How often one address may try to connect: a few attempts at once, then one
// a second. An address that keeps trying only wastes its own datagrams, and
// cannot keep the port busy for a real opponent elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class AttemptLimiter {
public:
    static constexpr double burst = 4.0;
    static constexpr double perSecond = 1.0;
    static constexpr size_t tracked = 64;  // the stalest address is forgotten past this

    // One attempt from `address` (an IPv4 address) at `nowMs`; false when
    // it is one too many.
    bool allow(uint32_t address, uint32_t nowMs);

private:
    struct Bucket {
        uint32_t address;
        double attempts;  // left to spend
        uint32_t lastMs;
    };
    std::vector<Bucket> buckets_;
};
