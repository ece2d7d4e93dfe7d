#include "shell/frame_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/platform.h"

namespace {

// Start-up is timed on the real clock even in headless runs, whose platform
// clock is virtual and does not run before the first frame.
int64_t realMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr size_t coarseBins = 10000;
constexpr uint64_t cpuEveryFrames = 32;

}  // namespace

IntervalHistogram::IntervalHistogram() : bins_(static_cast<size_t>(fineLimit) + coarseBins, 0) {}

void IntervalHistogram::add(int64_t micros) {
    micros = std::max<int64_t>(micros, 0);
    const size_t bin = micros < fineLimit
                           ? static_cast<size_t>(micros)
                           : static_cast<size_t>(fineLimit) +
                                 std::min(static_cast<size_t>((micros - fineLimit) / coarseStep), coarseBins - 1);
    if (bins_[bin] != UINT32_MAX) ++bins_[bin];
    min_ = count_ == 0 ? micros : std::min(min_, micros);
    max_ = count_ == 0 ? micros : std::max(max_, micros);
    ++count_;
}

int64_t IntervalHistogram::quantile(double q) const {
    if (count_ == 0) return 0;
    const auto rank = static_cast<uint64_t>(std::llround(q * static_cast<double>(count_ - 1)));
    if (rank == 0) return min_;
    if (rank == count_ - 1) return max_;
    uint64_t below = 0;
    for (size_t bin = 0; bin < bins_.size(); ++bin) {
        below += bins_[bin];
        if (below > rank) {
            const int64_t value = bin < static_cast<size_t>(fineLimit)
                                      ? static_cast<int64_t>(bin)
                                      : fineLimit + static_cast<int64_t>(bin - fineLimit) * coarseStep;
            return std::clamp(value, min_, max_);
        }
    }
    return max_;
}

FrameStats::FrameStats() : createdUs_(realMicros()) {}

void FrameStats::framePresented() {
    if (startupMs_ >= 0) return;
    firstShownUs_ = realMicros();
    firstShownCpu_ = platform::processCpuSeconds();
    startupMs_ = static_cast<double>(firstShownUs_ - createdUs_) / 1e3;
}

void FrameStats::frameStarted(int64_t startMicros) {
    if (lastStartUs_ >= 0) intervals_.add(startMicros - lastStartUs_);
    lastStartUs_ = startMicros;
    // The process's CPU clock is a system call that sums every thread, a
    // measurable part of a light frame: it is read on the first frames, then
    // every so many, and the loop's share ends at the last frame read.
    if (firstShownUs_ >= 0 && (++framesShown_ <= cpuEveryFrames || framesShown_ % cpuEveryFrames == 0)) {
        lastStartRealUs_ = realMicros();
        lastStartCpu_ = platform::processCpuSeconds();
    }
}

void FrameStats::frameStarted() { frameStarted(platform::clockMicros()); }

std::string FrameStats::summary() const {
    auto ms = [&](double q) { return static_cast<double>(intervals_.quantile(q)) / 1e3; };
    // CPU while frames run, start-up and shut-down left out.
    double loopCpuPercent = 0;
    if (lastStartRealUs_ > firstShownUs_)
        loopCpuPercent =
            100 * (lastStartCpu_ - firstShownCpu_) * 1e6 / static_cast<double>(lastStartRealUs_ - firstShownUs_);
    char line[320];
    std::snprintf(line, sizeof line,
                  "stats: frames %llu interval_ms min %.3f median %.3f p99 %.3f max %.3f cpu_s %.3f "
                  "first_frame_ms %.1f loop_cpu_pct %.2f present %s",
                  static_cast<unsigned long long>(intervals_.count()), ms(0.0), ms(0.5), ms(0.99), ms(1.0),
                  platform::processCpuSeconds(), startupMs_, loopCpuPercent, platform::presentPath());
    std::string text = line;
    if (platform::presentReason()[0] != '\0') text += std::string(" why \"") + platform::presentReason() + "\"";
    return text;
}
