// Keeps two machines' frames abreast. Each side estimates how far it runs
// ahead of the other (its next frame against the other's last reported one,
// moved on by half the round trip); the two estimates travel both ways, and
// half their difference is how far this side is ahead of a fair split. The
// side that is ahead lengthens its frames a little until it is not: a few
// milliseconds a frame, which nobody sees, instead of stalls, which anybody
// would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class TimeSync {
public:
    static constexpr int64_t framePeriodUs = 17000;
    static constexpr int64_t longestStretchUs = 4000;

    // A report from the other side: the frame it was about to run, its own
    // estimate of its lead, and the round trip as this side measures it.
    void heard(uint32_t localFrame, uint32_t remoteFrame, int remoteAdvantage, uint32_t roundTripMs);

    // This side's estimated lead in frames, to report to the other side.
    int8_t advantage() const { return localAdvantage_; }
    // How much longer than usual this frame should last.
    int64_t stretchMicros() const;
    // How far ahead of a fair split this side runs, in frames (smoothed).
    double lead() const;

private:
    static constexpr size_t samples = 32;
    std::array<double, samples> leads_{};
    size_t count_ = 0;
    size_t next_ = 0;
    int8_t localAdvantage_ = 0;
};
