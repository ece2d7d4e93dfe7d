#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

#include "platform/system_clock.h"

namespace platform::detail {

const bool coarseSleeps = false;

void preciseTimers() {
    // The default 50 us of timer slack would make every short sleep late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void sleepNs(int64_t ns) {
    timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // Sleeps on after a signal; any other failure (an argument out of range)
    // would fail again on every retry, so it ends the sleep.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

int64_t monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

double cpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

}  // namespace platform::detail
