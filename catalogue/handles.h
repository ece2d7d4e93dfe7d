// The handles of every loaded picture, font and sound, filled once at start-up
// and read by the drawing and by whoever plays the sounds. Slots that hold
// nothing hold -1. These are resources of this process, not game state.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/slots.h"

extern std::vector<int32_t> spriteHandles;  // empty until loaded
extern std::vector<int32_t> soundHandles;   // empty until loaded
// One slot for each music file found, in the order found; a file that did
// not load keeps its slot, holding -1.
extern std::vector<int32_t> musicHandles;
inline int32_t bgmCount() { return static_cast<int32_t>(musicHandles.size()); }
extern int32_t remainGraph, flagGraph, bulletGraph;
extern int32_t font20, font40, font80;
