// Which sprite a fighter shows, and where: a pure function of its side, cell,
// action and frame, kept apart from the drawing so it can be checked alone.
#pragma once

#include <cstdint>

// The charaGraphs slot of the picture for `action` at `frame`, or -1 when
// the action draws nothing. A frame of -1 (just reset) counts as 0.
int spriteSlot(int32_t action, int32_t frame);

// The left edge of the fighter's picture. Blue is drawn mirrored, and its
// wide moving pictures are shifted so the fighter stays on its cell.
int32_t spriteX(int8_t side, int32_t pos, int32_t action);

constexpr int32_t spriteY = 315;

// Stand and Hide loop every idleCycle frames: their first picture, then from
// idleSettledFrom on the settled one (which a Shot also shows as it winds up).
constexpr int32_t idleCycle = 30;
constexpr int32_t idleSettledFrom = 15;

class PLAYER;

// The fighter's picture, drawn subtractively over the stage in its side's tint.
void drawFighter(const PLAYER& fighter);
