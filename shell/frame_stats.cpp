#include "shell/frame_stats.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double cpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

}  // namespace

FrameStats::FrameStats() : createdNs_(monotonicNs()) {}

void FrameStats::framePresented() {
    if (startupMs_ < 0) startupMs_ = static_cast<double>(monotonicNs() - createdNs_) / 1e6;
}

void FrameStats::frameStarted() {
    int64_t now = monotonicNs();
    if (lastStartNs_ >= 0) intervalsMs_.push_back(static_cast<double>(now - lastStartNs_) / 1e6);
    lastStartNs_ = now;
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
                  cpuSeconds(), startupMs_);
    return line;
}
