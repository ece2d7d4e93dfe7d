#include "shell/frame_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/platform.h"

namespace {

// Start-up is timed on the real clock even in headless runs, whose platform
// clock is virtual and does not run before the first frame.
int64_t realMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

FrameStats::FrameStats() : createdUs_(realMicros()) {}

void FrameStats::framePresented() {
    if (startupMs_ < 0) startupMs_ = static_cast<double>(realMicros() - createdUs_) / 1e3;
}

// Intervals are read on the clock the pacing itself reads.
void FrameStats::frameStarted() {
    int64_t now = platform::clockMicros();
    if (lastStartUs_ >= 0) intervalsMs_.push_back(static_cast<double>(now - lastStartUs_) / 1e3);
    lastStartUs_ = now;
}

std::string FrameStats::summary() const {
    std::vector<double> sorted = intervalsMs_;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) {
        if (sorted.empty()) return 0.0;
        size_t i = static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
        return sorted[i];
    };
    char line[256];
    std::snprintf(line, sizeof line,
                  "stats: frames %llu interval_ms min %.3f median %.3f p99 %.3f max %.3f cpu_s %.3f "
                  "first_frame_ms %.1f",
                  static_cast<unsigned long long>(intervalsMs_.size()), at(0.0), at(0.5), at(0.99), at(1.0),
                  platform::processCpuSeconds(), startupMs_);
    return line;
}
