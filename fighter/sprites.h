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
