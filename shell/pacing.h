// Frame pacing: no frame begins earlier than 17 ms after the previous
// frame's wait ended. Most of the wait sleeps; only the last stretch polls.
#pragma once

#include <cstdint>

#include "frame/constants.h"

class PacingClock {
public:
    virtual ~PacingClock() = default;
    virtual int64_t nowMicros() = 0;           // monotonic
    virtual void sleepMicros(int64_t us) = 0;  // may return late, never early
    virtual void waitOneMs() = 0;              // precise 1 ms
    virtual void relax() = 0;                  // one short polling step
};

// The platform's clock (virtual in headless runs).
PacingClock& platformPacingClock();
// The machine's monotonic clock, also in headless runs: two machines that
// play each other online keep real time even without a window.
PacingClock& realPacingClock();

// Waits out the frame begun at `frameStartMicros` and returns the reading
// taken when the wait ended, which starts the next frame. A frame lasts
// `periodMicros`, never less than 17 ms.
int64_t paceFrame(PacingClock& clock, int64_t frameStartMicros, int64_t periodMicros = framePeriodMs * 1000);
