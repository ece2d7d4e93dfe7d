// MT19937, the reference generator: seeding, twisting and tempering.
#pragma once

#include <cstdint>

void seedRandom(uint32_t seed);
uint32_t nextRandom();

// The seed initGame uses: the one set here (--seed), else the low 32 bits of
// the calendar time in seconds.
void setStartupSeed(uint32_t seed);
uint32_t startupSeed();
