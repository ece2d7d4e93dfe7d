// How fast a watcher runs the frames it holds. The host sends a watcher its
// frames a few ticks' worth at a time, so the watcher keeps a cushion of
// frames in hand against a late or lost message; further behind than the
// cushion and a message's worth, it runs up to four frames a tick (a late
// start catches up at 4x), else one. Run dry, it holds the picture until
// the cushion is back.
#pragma once

#include <algorithm>
#include <cstdint>

#include "online/audience.h"

class WatchPace {
public:
    // A message's worth, and a few frames more for one that comes late.
    static constexpr uint32_t cushion = Audience::sendEveryTicks + 4;
    static constexpr uint32_t fastest = 4;
    static constexpr uint32_t catchUpPast = cushion + Audience::sendEveryTicks;

    // `held` frames are held and not run yet.
    uint32_t framesThisTick(uint32_t held) {
        if (!flowing_ && held < cushion) return 0;
        flowing_ = held > 0;
        if (held > catchUpPast) return std::min(fastest, held - cushion);
        return flowing_ ? 1 : 0;
    }
    // The match is over: what is held runs out at the usual pace.
    void drain() { flowing_ = true; }

private:
    bool flowing_ = false;
};
