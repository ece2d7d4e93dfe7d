// --stats: intervals between the ends of successive frame waits (where each
// frame begins), the time to the first frame, and the process's CPU time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FrameStats {
public:
    FrameStats();
    void framePresented();  // the first call marks the end of start-up
    void frameStarted();    // call each time a frame's wait has ended
    std::string summary() const;

private:
    std::vector<double> intervalsMs_;
    int64_t lastStartUs_ = -1;
    int64_t createdUs_;
    double startupMs_ = -1;
};
