#include "shell/pacing.h"

#include <algorithm>
#include <chrono>

#include "platform/platform.h"

namespace {

constexpr int64_t periodUs = framePeriodMs * 1000;
constexpr int64_t oneMsUs = 1000;
// The lead follows each sleep's overshoot a step at a time, so that one
// wake-up delayed by a busy moment moves it little, and never grows past a
// millisecond: what is slept short is polled, and polling costs wake-ups.
constexpr int64_t leadStepUs = 32;
constexpr int64_t maxLeadUs = 1000;

void learnOvershoot(PacingClock& clock, int64_t overshootUs) {
    const int64_t toward = std::clamp((overshootUs - clock.wakeLeadUs) / 8, -leadStepUs, leadStepUs);
    clock.wakeLeadUs = std::clamp(clock.wakeLeadUs + toward, int64_t{0}, maxLeadUs);
}

class PlatformClock final : public PacingClock {
public:
    int64_t nowMicros() override { return platform::clockMicros(); }
    // Asked each frame: the run may have turned headless since the clock was made.
    bool coarse() const override { return platform::sleepsAreCoarse(); }
    void sleepMicros(int64_t us) override { platform::sleepMicros(us); }
    void relax(int64_t remainingUs) override { platform::relax(remainingUs); }
};

class RealClock final : public PacingClock {
public:
    int64_t nowMicros() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepMicros(int64_t us) override { platform::sleepRealTimeMicros(us); }
    void relax(int64_t remainingUs) override { platform::relaxRealTime(remainingUs); }
    bool coarse() const override { return platform::realTimeSleepsAreCoarse(); }
};

// One sleep to the deadline (polled only should the timer wake early). A wait
// that ended within a period of it starts the next frame on schedule, so the
// timer's lateness does not add up from frame to frame; a longer stall (a
// page in the background) starts afresh from now.
int64_t paceOnSchedule(PacingClock& clock, int64_t deadline, int64_t period) {
    int64_t now = clock.nowMicros();
    if (deadline > now) {
        clock.sleepMicros(deadline - now);
        now = clock.nowMicros();
    }
    while (now < deadline) {
        clock.relax(deadline - now);
        now = clock.nowMicros();
    }
    clock.lastWakeUs = now;
    return now - deadline < period ? deadline : now;
}

}  // namespace

PacingClock& platformPacingClock() {
    static PlatformClock clock;
    return clock;
}

PacingClock& realPacingClock() {
    static RealClock clock;
    return clock;
}

int64_t paceFrame(PacingClock& clock, int64_t frameStartMicros, int64_t periodMicros) {
    const int64_t period = std::max(periodMicros, periodUs);
    int64_t now = clock.nowMicros();
    // Waiting 1 ms and then until the period is over is one wait, to
    // whichever of the two ends later.
    const int64_t deadline = std::max(frameStartMicros + period, now + oneMsUs);
    if (clock.coarse()) return paceOnSchedule(clock, deadline, period);
    const int64_t wakeAt = deadline - clock.wakeLeadUs;
    if (wakeAt > now) {
        clock.sleepMicros(wakeAt - now);
        now = clock.nowMicros();
        learnOvershoot(clock, now - wakeAt);
    }
    while (now < deadline) {
        clock.relax(deadline - now);
        now = clock.nowMicros();
    }
    clock.lastWakeUs = now;
    return now;
}
