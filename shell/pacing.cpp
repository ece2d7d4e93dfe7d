#include "shell/pacing.h"

#include "platform/platform.h"

namespace {

constexpr int64_t periodUs = framePeriodMs * 1000;
// Sleeping ends this far before the deadline; the rest is polled, so a late
// wake-up from the scheduler cannot push the frame past its time.
constexpr int64_t pollWindowUs = 1000;

class PlatformClock final : public PacingClock {
public:
    int64_t nowMicros() override { return platform::clockMicros(); }
    void sleepMicros(int64_t us) override { platform::sleepMicros(us); }
    void waitOneMs() override { platform::waitOneMs(); }
    void relax() override { platform::relax(); }
};

}  // namespace

PacingClock& platformPacingClock() {
    static PlatformClock clock;
    return clock;
}

int64_t paceFrame(PacingClock& clock, int64_t frameStartMicros) {
    clock.waitOneMs();
    for (;;) {
        int64_t elapsed = clock.nowMicros() - frameStartMicros;
        if (elapsed >= periodUs) break;
        int64_t remaining = periodUs - elapsed;
        if (remaining > pollWindowUs) {
            clock.sleepMicros(remaining - pollWindowUs);
        } else {
            clock.relax();
        }
    }
    return clock.nowMicros();
}
