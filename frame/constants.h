// The game's fixed numbers that more than one part of it reads: the lane and
// its cells, the gun, the round's clock and the scenes. Each number has its
// home here and nowhere else.
#pragma once

#include <cstdint>

// The two scenes the frame loop switches between.
enum class Scene : int32_t { Title = 0, Battle = 1 };

namespace lane {
constexpr int32_t firstCell = 0;  // red's end
constexpr int32_t lastCell = 12;  // blue's end
constexpr int32_t cellCount = lastCell - firstCell + 1;
constexpr int32_t flagCell = 6;    // reaching it wins the round
constexpr int32_t cellWidth = 60;  // screen x of cell k is cellWidth * k
}  // namespace lane

constexpr int32_t fullGun = 5;  // rounds in a loaded gun

constexpr int32_t framePeriodMs = 17;    // frames start at least this far apart in real time
constexpr int32_t fightFrames = 1500;    // a round's clock
constexpr int32_t framesPerSecond = 60;  // the clock shows seconds of this many frames
constexpr int32_t winsForMatch = 5;
