#include "online/time_sync.h"

#include <algorithm>
#include <cmath>

void TimeSync::heard(uint32_t localFrame, uint32_t remoteFrame, int remoteAdvantage, uint32_t roundTripMs) {
    const double inFlight = static_cast<double>(roundTripMs) / 2.0 / (static_cast<double>(framePeriodUs) / 1000.0);
    const double local = static_cast<double>(static_cast<int64_t>(localFrame) - static_cast<int64_t>(remoteFrame)) - inFlight;
    localAdvantage_ = static_cast<int8_t>(std::clamp(std::lround(local), -100L, 100L));
    leads_[next_] = (local - static_cast<double>(remoteAdvantage)) / 2.0;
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
    // Half a frame of lead is noise; past it, two milliseconds a frame for
    // every frame ahead, up to the longest stretch.
    const double ahead = lead();
    if (ahead < 0.5) return 0;
    return std::min(longestStretchUs, static_cast<int64_t>(ahead * 2000.0));
}
