// How fast a watcher runs the frames it holds: a few frames in hand against
// a late message, up to four frames a tick while it is further behind (a
// late start catches up at 4x), one a tick otherwise; run dry, it holds the
// picture until the cushion is back.
#pragma once

#include <algorithm>
#include <cstdint>

class WatchPace {
public:
    static constexpr uint32_t cushion = 4;
    static constexpr uint32_t fastest = 4;

    // `held` frames are held and not run yet.
    uint32_t framesThisTick(uint32_t held) {
        if (!flowing_ && held < cushion) return 0;
        flowing_ = held > 0;
        if (held > cushion + 2) return std::min(fastest, held - cushion);
        return flowing_ ? 1 : 0;
    }
    // The match is over: what is held runs out at the usual pace.
    void drain() { flowing_ = true; }

private:
    bool flowing_ = false;
};
