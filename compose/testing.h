// Hooks for the tests into the compositor. The game never calls these.
#pragma once

#include <cstdint>

namespace compose::testing {

// Makes every composed frame drawn whole, as HOLLOWDRAWN_REDRAW=whole does.
// Cleared by platform::init.
void redrawWholeAlways(bool always);
// Composed frames since platform::init that were drawn whole and piecewise
// (one that changed nothing counts as piecewise).
struct ComposeCounts {
    int whole = 0;
    int piecewise = 0;
};
ComposeCounts composeCounts();
// Draws made outside composed frames land in `pixels` (800x600) instead of
// the frame buffer, which they leave alone; nullptr undoes it. Cleared by
// platform::init.
void drawInto(uint32_t* pixels);

}  // namespace compose::testing
