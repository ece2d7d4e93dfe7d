#include "shell/pacing.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace {

constexpr int64_t periodUs = framePeriodMs * 1000;
// Sleeping ends this far before the deadline; the rest is polled in short
// naps, so an ordinary late wake-up from the scheduler (tens of
// microseconds with the 1 us timer slack) cannot push the frame past its
// time. A wider window only adds wake-ups: each costs more CPU than the
// whole wait is worth on a machine without a GPU.
constexpr int64_t pollWindowUs = 300;

class PlatformClock final : public PacingClock {
public:
    int64_t nowMicros() override { return platform::clockMicros(); }
    void sleepMicros(int64_t us) override { platform::sleepMicros(us); }
    void waitOneMs() override { platform::waitOneMs(); }
    void relax() override { platform::relax(); }
};

class RealClock final : public PacingClock {
public:
    int64_t nowMicros() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepMicros(int64_t us) override {
        if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
    void waitOneMs() override {
        const int64_t until = nowMicros() + 1000;
        sleepMicros(900);
        while (nowMicros() < until) relax();
    }
    void relax() override { sleepMicros(50); }
};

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
    const int64_t period = periodMicros < periodUs ? periodUs : periodMicros;
    clock.waitOneMs();
    for (;;) {
        int64_t elapsed = clock.nowMicros() - frameStartMicros;
        if (elapsed >= period) break;
        int64_t remaining = period - elapsed;
        if (remaining > pollWindowUs) {
            clock.sleepMicros(remaining - pollWindowUs);
        } else {
            clock.relax();
        }
    }
    return clock.nowMicros();
}
