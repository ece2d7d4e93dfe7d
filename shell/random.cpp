/*
 * Produces 32-bit pseudo-random numbers from one state array shared by the whole program. Seeding
 * fills the array, a twist renews all 624 words at once, and each draw tempers the next word. The
 * startup seed is kept apart and does not reach the generator until a caller hands it to
 * seedRandom.
 */
#include "shell/random.h"

#include <array>
#include <ctime>

namespace {

constexpr int stateSize = 624;
constexpr int shift = 397;
constexpr uint32_t matrixA = 0x9908B0DFu;
constexpr uint32_t upperMask = 0x80000000u;
constexpr uint32_t lowerMask = 0x7FFFFFFFu;

std::array<uint32_t, stateSize> state;
int index = stateSize + 1;  // unseeded

void twist() {
    // Renewed in place, so the order matters: from k = 227 on, (k + 397) % 624 wraps round to
    // words this pass has already changed.
    for (int k = 0; k < stateSize; ++k) {
        uint32_t y = (state[k] & upperMask) | (state[(k + 1) % stateSize] & lowerMask);
        state[k] = state[(k + shift) % stateSize] ^ (y >> 1) ^ ((y & 1u) != 0 ? matrixA : 0u);
    }
    index = 0;
}

}  // namespace

void seedRandom(uint32_t seed) {
    state[0] = seed;
    for (int k = 1; k < stateSize; ++k) {
        state[k] = 1812433253u * (state[k - 1] ^ (state[k - 1] >> 30)) + static_cast<uint32_t>(k);
    }
    index = stateSize;
}

uint32_t nextRandom() {
    // 625 means never seeded; seeding leaves 624, which makes the next draw twist first.
    if (index > stateSize) seedRandom(5489u);
    if (index >= stateSize) twist();
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

namespace {
bool seedFixed = false;
uint32_t fixedSeed = 0;
}  // namespace

void setStartupSeed(uint32_t seed) {
    seedFixed = true;
    fixedSeed = seed;
}

uint32_t startupSeed() { return seedFixed ? fixedSeed : static_cast<uint32_t>(std::time(nullptr)); }
