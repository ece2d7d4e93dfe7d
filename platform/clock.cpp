// The millisecond clock and the waits. Headless runs use a virtual clock that
// only the waits move, so a scripted run never depends on the machine's speed.
#include <SDL.h>

#include "platform/internal.h"
#include "platform/system_clock.h"

namespace platform::detail {
namespace {

bool virtualClock = false;
uint64_t virtualMs = 0;

}  // namespace

void clockStart(bool isHeadless) {
    virtualClock = isHeadless;
    virtualMs = 0;
    if (!isHeadless) preciseTimers();
}

}  // namespace platform::detail

namespace platform {

using namespace detail;

int32_t clockMs() {
    const uint64_t ms = virtualClock ? virtualMs : SDL_GetTicks64();
    return static_cast<int32_t>(ms & 0x7FFFFFFFu);
}

void sleepMs(int ms) {
    if (ms <= 0) return;
    if (virtualClock) {
        virtualMs += static_cast<uint64_t>(ms);
        return;
    }
    // Sleep, then top up until the millisecond clock has really moved on.
    const uint64_t target = SDL_GetTicks64() + static_cast<uint64_t>(ms);
    SDL_Delay(static_cast<Uint32>(ms));
    while (SDL_GetTicks64() < target) sleepNs(200'000);
}

void waitOneMs() {
    if (virtualClock) {
        virtualMs += 1;
        return;
    }
    // Short naps against the high-resolution counter: precise to a few tens
    // of microseconds (the timer slack is 1 us) without spinning a core.
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t target = SDL_GetPerformanceCounter() + frequency / 1000;
    for (uint64_t now = SDL_GetPerformanceCounter(); now < target; now = SDL_GetPerformanceCounter()) {
        sleepNs(static_cast<int64_t>((target - now) * 1'000'000'000 / frequency));
    }
}

// A short nap keeps a polling loop from burning a core while staying well
// under a millisecond late; the last few tens of microseconds are cheaper
// spun than slept, since a wake-up costs about that much and lands later.
void relaxRealTime(int64_t remainingUs) {
    constexpr int64_t napUs = 50;
    if (remainingUs > napUs) {
        sleepNs(napUs * 1000);
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void sleepRealTimeMicros(int64_t us) {
    if (us > 0) sleepNs(us * 1000);
}

void relax(int64_t remainingUs) {
    if (virtualClock) {
        virtualMs += 1;
        return;
    }
    relaxRealTime(remainingUs);
}

}  // namespace platform

namespace platform {

int64_t clockMicros() {
    using namespace detail;
    if (virtualClock) return static_cast<int64_t>(virtualMs) * 1000;
    return monotonicMicros();
}

void sleepMicros(int64_t us) {
    using namespace detail;
    if (us <= 0) return;
    if (virtualClock) {
        virtualMs += static_cast<uint64_t>((us + 999) / 1000);
        return;
    }
    sleepNs(us * 1000);
}

double processCpuSeconds() { return detail::cpuSeconds(); }

bool sleepsAreCoarse() { return !detail::virtualClock && detail::coarseSleeps; }
bool realTimeSleepsAreCoarse() { return detail::coarseSleeps; }

}  // namespace platform
