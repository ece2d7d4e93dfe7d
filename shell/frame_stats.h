// --stats: intervals between the ends of successive frame waits (where each
// frame begins) on the real clock, and the process's CPU time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FrameStats {
public:
    void frameStarted();  // call each time a frame's wait has ended
    std::string summary() const;

private:
    std::vector<double> intervalsMs_;
    int64_t lastStartNs_ = -1;
};
