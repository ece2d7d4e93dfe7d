// MT19937, the reference generator: seeding, twisting and tempering. A plain
// value, so saving the game saves the generator with it.
#pragma once

#include <array>
#include <cstdint>

struct RandomGenerator {
    static constexpr int stateSize = 624;
    std::array<uint32_t, stateSize> state{};
    int32_t index = stateSize + 1;  // unseeded: the first draw seeds with 5489
};

void seedRandom(RandomGenerator& random, uint32_t seed);
uint32_t nextRandom(RandomGenerator& random);
