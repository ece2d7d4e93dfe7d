// A watcher's pace: frames arriving a message's worth at a time run one a
// tick without a stall; a late start catches up at 4x; run dry, the picture
// holds until the cushion is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "shell/watch_pace.h"

namespace {

struct Paced {
    uint32_t stalls = 0;      // ticks with nothing run, once running
    uint32_t mostHeld = 0;    // once caught up
    uint32_t caughtUpAt = 0;  // the first tick within a message's worth of the cushion
};

// `ticks` ticks of a watcher that holds `backlog` frames at first and is
// sent Audience::sendEveryTicks frames every that many ticks; none arrive
// in the ticks from `gapFrom` for `gapTicks`.
Paced simulate(uint32_t backlog, uint32_t ticks, uint32_t gapFrom = 0, uint32_t gapTicks = 0) {
    WatchPace pace;
    Paced r;
    uint32_t held = backlog;
    bool running = false;
    bool caughtUp = false;
    for (uint32_t t = 0; t < ticks; ++t) {
        const bool gap = gapTicks > 0 && t >= gapFrom && t < gapFrom + gapTicks;
        if (!gap && t % Audience::sendEveryTicks == 0) held += Audience::sendEveryTicks;
        const uint32_t n = pace.framesThisTick(held);
        EXPECT_LE(n, WatchPace::fastest);
        EXPECT_LE(n, held);
        held -= n;
        if (running && n == 0) ++r.stalls;
        running = running || n > 0;
        if (!caughtUp && running && held <= WatchPace::catchUpPast) {
            caughtUp = true;
            r.caughtUpAt = t;
        }
        if (caughtUp) r.mostHeld = std::max(r.mostHeld, held);
    }
    return r;
}

TEST(WatchPace, FramesArrivingSteadilyRunOneATickWithoutAStall) {
    const Paced r = simulate(0, 3000);
    EXPECT_EQ(r.stalls, 0u);
    EXPECT_LE(r.mostHeld, WatchPace::catchUpPast) << "a few frames behind, not more";
}

TEST(WatchPace, ALateStartCatchesUpAtFourTimesTheSpeed) {
    const uint32_t backlog = 600;
    const Paced r = simulate(backlog, 3000);
    // Four frames a tick while one arrives: three a tick gained.
    EXPECT_LE(r.caughtUpAt, backlog / 3 + 10);
    EXPECT_GE(r.caughtUpAt, backlog / 4);
    EXPECT_EQ(r.stalls, 0u);
    EXPECT_LE(r.mostHeld, WatchPace::catchUpPast);
}

TEST(WatchPace, RunDryItHoldsThePictureUntilTheCushionIsBack) {
    const uint32_t gap = 30;
    const Paced r = simulate(0, 600, 200, gap);
    // The cushion and the frames in hand cover part of the gap; after it,
    // the picture holds only while the cushion fills again.
    EXPECT_GT(r.stalls, 0u);
    EXPECT_LE(r.stalls, gap + WatchPace::cushion);
    EXPECT_LE(r.mostHeld, WatchPace::catchUpPast + Audience::sendEveryTicks);
}

}  // namespace
