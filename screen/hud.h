// The battle screen's heads-up display: ammunition gauges, round clock and
// round-win stars.
#pragma once

#include <cstdint>

struct Modulation {
    int r, g, b;
};

// The tint of a side's spent gauge slots, which warns as the gun runs dry.
Modulation spentSlotModulation(int32_t ammo);

void drawAmmoGauges(int32_t redAmmo, int32_t blueAmmo);
void drawClock(int32_t timeLeft);
void drawWinStars(int32_t redWins, int32_t blueWins);
