#include "online/time_sync.h"

#include <algorithm>
#include <cmath>

namespace {

// How far the other side's figure may stray from this side's own.
constexpr double hintReach = 1.0;

}  // namespace

void TimeSync::heard(int64_t localFrame, int64_t remoteFrame, double roundTripMs, int remoteLead) {
    const double frameMs = static_cast<double>(framePeriodUs) / 1000.0;
    const double own = static_cast<double>(localFrame - remoteFrame) - roundTripMs / 2.0 / frameMs;
    reported_ = static_cast<int8_t>(std::clamp(std::lround(own), -100L, 100L));
    // Honest machines see each other's lead as the opposite of their own.
    const double hint = std::clamp(-static_cast<double>(remoteLead), own - hintReach, own + hintReach);
    leads_[next_] = (own + hint) / 2.0;
    next_ = (next_ + 1) % samples;
    count_ = std::min(count_ + 1, samples);
}

double TimeSync::lead() const {
    if (count_ == 0) return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < count_; ++i) sum += leads_[i];
    return sum / static_cast<double>(count_);
}

int64_t TimeSync::stretchMicros() const {
    // Measured in whole frames, a lead of less than one cannot be told
    // from none; past it, a millisecond and a half a frame for every frame
    // ahead, up to the longest stretch.
    const double ahead = lead();
    if (ahead < 1.0) return 0;
    return std::min(longestStretchUs, static_cast<int64_t>(ahead * 1500.0));
}
