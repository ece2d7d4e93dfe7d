/*
 * Keeps the fixed traits of the three levels in one constant table and hands out a reference to a
 * row, which stays valid for the whole run, so a pilot can keep a pointer to it. Rows are found by
 * position, not by their number field, so they must stay in level order. The reaction floor only
 * bites on the third row, where 10 less a spread of 2 gives 8 and is raised to 9; the other two
 * rows bottom out at 19 and 12, not under their floors.
 */
#include "cpu/level.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace cpu {

namespace {

// Reactions of about 400, 250 and 170 ms at 17 ms a frame.
constexpr std::array<LevelTraits, 3> levels{{
    {.number = 1,
     .name = "EASY",
     .reactionMean = 24,
     .reactionSpread = 5,
     .reactionMin = 18,
     .thinkEvery = 8,
     .slip = 0.05,
     .slipPeek = 0.15,
     .caution = 0.05,
     .expectsReaction = 20,
     .expectsShootBack = 0.15,
     .expectsDuck = 0.10,
     .learns = false,
     .priorFrames = 0,
     .doubleTrust = 0,
     .readsSpots = false,
     .rolls = false,
     .stepShots = false,
     .lowShots = false,
     .feints = 0,
     .gullible = 0.5,
     .reloadAt = 0},
    {.number = 2,
     .name = "NORMAL",
     .reactionMean = 15,
     .reactionSpread = 3,
     .reactionMin = 12,
     .thinkEvery = 5,
     .slip = 0.07,
     .slipPeek = 0.15,
     .caution = 0.03,
     .expectsReaction = 14,
     .expectsShootBack = 0.50,
     .expectsDuck = 0.30,
     .learns = true,
     .priorFrames = 600,
     .doubleTrust = 4,
     .readsSpots = false,
     .rolls = true,
     .stepShots = false,
     .lowShots = true,
     .feints = 0.04,
     .gullible = 0.15,
     .reloadAt = 1},
    {.number = 3,
     .name = "HARD",
     .reactionMean = 10,
     .reactionSpread = 2,
     .reactionMin = 9,
     .thinkEvery = 3,
     .slip = 0.02,
     .slipPeek = 0,
     .caution = 0.02,
     .expectsReaction = 10,
     .expectsShootBack = 0.60,
     .expectsDuck = 0.40,
     .learns = true,
     .priorFrames = 150,
     .doubleTrust = 1,
     .readsSpots = true,
     .rolls = true,
     .stepShots = true,
     .lowShots = true,
     .feints = 0.08,
     .gullible = 0,
     .reloadAt = 2},
}};

}  // namespace

const LevelTraits& levelTraits(int level) {
    // Clamping comes before the subtraction, so the index stays within 0 to 2: level 0 gives row 0
    // and level 7 gives row 2.
    return levels[static_cast<size_t>(std::clamp(level, minLevel, maxLevel) - minLevel)];
}

}  // namespace cpu
