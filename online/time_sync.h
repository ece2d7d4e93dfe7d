// Keeps two machines' frames abreast, from what this side measures itself.
// When the other side's inputs arrive, the frame they were made on, set
// against this side's frame at that moment and less half the round trip,
// says how far this side runs ahead of a fair split: one where the other
// side's inputs reach each machine equally late, whichever way the link is
// slower. The side that is ahead lengthens its frames a little until it is
// not: a few milliseconds a frame, which nobody sees, instead of stalls,
// which anybody would. The other side's own figure is only a hint, held
// within a frame of this side's measurement, so a peer that lies about it
// cannot slow down a match it keeps up with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/constants.h"

class TimeSync {
public:
    static constexpr int64_t framePeriodUs = framePeriodMs * 1000;
    static constexpr int64_t longestStretchUs = 4000;

    // The other side's inputs arrived: `remoteFrame` is the frame it had
    // just run when it sent them, `localFrame` the one this side is about
    // to run, `roundTripMs` as measured here, `remoteLead` its own estimate.
    void heard(int64_t localFrame, int64_t remoteFrame, double roundTripMs, int remoteLead);

    // This side's estimated lead in whole frames, to report to the other side.
    int8_t advantage() const { return reported_; }
    // How far ahead of a fair split this side runs, in frames (smoothed).
    double lead() const;
    // How much longer than usual this frame should last.
    int64_t stretchMicros() const;

private:
    // A quarter of a second of reports: short enough to follow a change
    // without overshooting it, long enough to even out a frame's jitter.
    static constexpr size_t samples = 16;
    std::array<double, samples> leads_{};
    size_t count_ = 0;
    size_t next_ = 0;
    int8_t reported_ = 0;
};
