#pragma once
// The system's side of the clock: precise sleeps and the raw counters.
#include <cstdint>

namespace platform::detail {

// Makes short sleeps wake on time, for a process that paces real frames.
void preciseTimers();
// Sleeps about `ns` nanoseconds, a few tens of microseconds late at most
// once preciseTimers() has run.
void sleepNs(int64_t ns);
int64_t monotonicMicros();
// The CPU time the whole process has used.
double cpuSeconds();
// Sleeps wake up to a millisecond late and each costs a wake-up of the host.
extern const bool coarseSleeps;

}  // namespace platform::detail
