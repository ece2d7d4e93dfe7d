// What a frame shows: the title screen, or the battle over the same backdrop.
// Drawing reads the game and never changes it.
#pragma once

#include <cstdint>

#include "game/state.h"

void drawBackdrop();
void drawTitle(uint32_t frameCount);
// `scene` and `frameCount` are the ones the frame began with: the frame that
// starts a match still shows the title, the one that ends it the battle.
void drawFrame(const GameState& game, int32_t scene, uint32_t frameCount);
