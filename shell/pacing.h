// Frame pacing: no frame begins earlier than 17 ms after the previous
// frame's wait ended, nor earlier than 1 ms after its work. The wait is one
// sleep, ended as far ahead of the deadline as sleeps have lately overshot,
// then polled: about one wake-up a frame. On a coarse timer (a browser's),
// where polling costs a wake-up each time, the wait is one sleep to the
// deadline, and the next frame counts from the deadline, not from the late
// wake-up: the frames keep a fixed step of 17 ms.
#pragma once

#include <cstdint>

#include "frame/constants.h"

class PacingClock {
public:
    virtual ~PacingClock() = default;
    virtual int64_t nowMicros() = 0;           // monotonic
    virtual void sleepMicros(int64_t us) = 0;  // may return late, never early
    // One short polling step with `remainingUs` of the wait left.
    virtual void relax(int64_t remainingUs) = 0;

    // How far ahead of a deadline the pacing ends its sleep: learnt from how
    // late the sleeps on this clock have woken.
    int64_t wakeLeadUs = 0;
    // Sleeps wake late and polling is dear: keep the schedule instead.
    virtual bool coarse() const { return false; }
    // When the last wait really ended (for statistics).
    int64_t lastWakeUs = 0;
};

// The platform's clock (virtual in headless runs).
PacingClock& platformPacingClock();
// The machine's monotonic clock, also in headless runs: two machines that
// play each other online keep real time even without a window.
PacingClock& realPacingClock();

// Waits out the frame begun at `frameStartMicros` and returns the start of
// the next frame: the reading taken when the wait ended (on a coarse clock,
// the deadline, unless the wait ended a whole period late). A frame lasts
// `periodMicros`, never less than 17 ms.
int64_t paceFrame(PacingClock& clock, int64_t frameStartMicros, int64_t periodMicros = framePeriodMs * 1000);
