// MT19937, the reference generator: seeding, twisting and tempering.
#pragma once

#include <cstdint>

void seedRandom(uint32_t seed);
uint32_t nextRandom();
