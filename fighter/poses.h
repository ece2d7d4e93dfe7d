// Which picture a fighter shows at each frame of each action: a pure table
// over the catalogue's sprite slots, read by the drawing and by the computer,
// which decides from the pictures a person sees.
#pragma once

#include <cstdint>

// The spriteHandles slot of the picture for `action` at `frame`, or -1 when
// the action draws nothing. A frame of -1 (just reset) counts as 0.
int spriteSlot(int32_t action, int32_t frame);

// Whether the action's pictures are 150 pixels wider than the standing one.
bool wideSprite(int32_t action);

// Stand and Hide loop every idleCycle frames: their first picture, then from
// idleSettledFrom on the settled one (which a Shot also shows as it winds up).
constexpr int32_t idleCycle = 30;
constexpr int32_t idleSettledFrom = 15;
