// Watches a match move, not the messages: only a newly decided frame counts
// as the other side being there. A peer that keeps talking but never lets a
// frame be decided (it stops advancing, or never acknowledges this side's
// inputs so that this side must wait) is as gone as a silent one.
#pragma once

#include <cstdint>

class ProgressWatchdog {
public:
    void start(int64_t nowMs) {
        sinceMs_ = nowMs;
        decided_ = 0;
    }
    // Frames below `decidedEnd` have both sides' inputs.
    void observe(uint32_t decidedEnd, int64_t nowMs) {
        if (decidedEnd <= decided_) return;
        decided_ = decidedEnd;
        sinceMs_ = nowMs;
    }
    int64_t stalledMs(int64_t nowMs) const { return nowMs - sinceMs_; }

private:
    int64_t sinceMs_ = 0;
    uint32_t decided_ = 0;
};
