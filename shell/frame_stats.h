// --stats: intervals between the ends of successive frame waits (where each
// frame begins), the time to the first frame, the process's CPU time and its
// share of a core while frames run, and how frames reach the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Frame intervals in a fixed amount of memory however long the run: exact to
// the microsecond below 65.536 ms, to the millisecond above (the last bin
// holds everything from 10 s on); the smallest and largest stay exact.
class IntervalHistogram {
public:
    IntervalHistogram();
    void add(int64_t micros);
    uint64_t count() const { return count_; }
    // The interval of rank round(q * (count - 1)) among all, sorted.
    int64_t quantile(double q) const;

private:
    static constexpr int64_t fineLimit = 65536;
    static constexpr int64_t coarseStep = 1000;
    std::vector<uint32_t> bins_;
    uint64_t count_ = 0;
    int64_t min_ = 0, max_ = 0;
};

class FrameStats {
public:
    FrameStats();
    void framePresented();  // the first call marks the end of start-up
    // Call each time a frame's wait has ended, with the pacing's reading of
    // that moment (or none, to read the platform's clock now).
    void frameStarted(int64_t startMicros);
    void frameStarted();
    std::string summary() const;

private:
    IntervalHistogram intervals_;
    int64_t lastStartUs_ = -1;
    int64_t createdUs_;
    double startupMs_ = -1;
    int64_t firstShownUs_ = -1, lastStartRealUs_ = -1;
    double firstShownCpu_ = 0, lastStartCpu_ = 0;
    uint64_t framesShown_ = 0;
};
