/*
 * Draws come from a block of 624 words: nextRandom tempers one word per call, and twist renews the
 * block once index reaches its end.
 */
#include "game/random.h"

#include <cstddef>

namespace {

constexpr int stateSize = RandomGenerator::stateSize;
constexpr int shift = 397;
constexpr uint32_t matrixA = 0x9908B0DFu;
constexpr uint32_t upperMask = 0x80000000u;
constexpr uint32_t lowerMask = 0x7FFFFFFFu;

void twist(RandomGenerator& r) {
    auto& state = r.state;
    // The block is renewed in place, so ascending order matters: from k = 227 on, (k + 397) % 624
    // wraps to words already renewed, beginning with word 0.
    for (int k = 0; k < stateSize; ++k) {
        uint32_t y = (state[k] & upperMask) | (state[(k + 1) % stateSize] & lowerMask);
        state[k] = state[(k + shift) % stateSize] ^ (y >> 1) ^ ((y & 1u) != 0 ? matrixA : 0u);
    }
    r.index = 0;
}

}  // namespace

void seedRandom(RandomGenerator& r, uint32_t seed) {
    auto& state = r.state;
    state[0] = seed;
    for (int k = 1; k < stateSize; ++k) {
        state[k] = 1812433253u * (state[k - 1] ^ (state[k - 1] >> 30)) + static_cast<uint32_t>(k);
    }
    r.index = stateSize;
}

uint32_t nextRandom(RandomGenerator& r) {
    // A fresh generator has index 625 and is seeded here; seeding leaves 624, so the next line
    // twists before the first draw.
    if (r.index > stateSize || r.index < 0) seedRandom(r, 5489u);
    if (r.index >= stateSize) twist(r);
    uint32_t y = r.state[static_cast<std::size_t>(r.index++)];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
