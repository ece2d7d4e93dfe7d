// The millisecond clock and the waits. Headless runs use a virtual clock that
// only the waits move, so a scripted run never depends on the machine's speed.
#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <ctime>

#include "platform/internal.h"

namespace platform::detail {
namespace {

bool virtualClock = false;
uint64_t virtualMs = 0;

// Sleeps on after a signal; any other failure (an argument out of range)
// would fail again on every retry, so it ends the sleep.
void sleepFor(timespec t) {
#ifdef __EMSCRIPTEN__
    // The page gets control back while the game sleeps; a nanosleep there
    // would spin. Timers count whole milliseconds, so round up.
    emscripten_sleep(static_cast<unsigned>(t.tv_sec * 1000 + (t.tv_nsec + 999'999) / 1'000'000));
    return;
#endif
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void napNs(long ns) { sleepFor(timespec{0, ns}); }

}  // namespace

void clockStart(bool isHeadless) {
    virtualClock = isHeadless;
    virtualMs = 0;
    // The default 50 us of timer slack would make every short sleep late.
#ifndef __EMSCRIPTEN__
    if (!isHeadless) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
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
    while (SDL_GetTicks64() < target) napNs(200'000);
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
        napNs(static_cast<long>((target - now) * 1'000'000'000 / frequency));
    }
}

// A short nap keeps a polling loop from burning a core while staying well
// under a millisecond late; the last few tens of microseconds are cheaper
// spun than slept, since a wake-up costs about that much and lands later.
void relaxRealTime(int64_t remainingUs) {
#ifdef __EMSCRIPTEN__
    // No spinning in a page: the rest of the wait is one timer.
    napNs(static_cast<long>(remainingUs) * 1000);
    return;
#endif
    constexpr int64_t napUs = 50;
    if (remainingUs > napUs) {
        napNs(napUs * 1000);
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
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
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void sleepMicros(int64_t us) {
    using namespace detail;
    if (us <= 0) return;
    if (virtualClock) {
        virtualMs += static_cast<uint64_t>((us + 999) / 1000);
        return;
    }
    sleepFor(timespec{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000});
}

double processCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

}  // namespace platform
