// --stats: frame intervals on the real clock and the process's CPU time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FrameStats {
public:
    void frameStarted();  // call at the start of every frame
    std::string summary() const;

private:
    std::vector<double> intervalsMs_;
    int64_t lastStartNs_ = -1;
    uint64_t frames_ = 0;
};
