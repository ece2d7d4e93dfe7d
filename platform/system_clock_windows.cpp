// Windows's timers tick every 15.6 ms unless asked for 1 ms, and even then a
// plain sleep wakes up to a tick late. A high-resolution waitable timer
// (Windows 10 1803 and later) wakes within a fraction of a millisecond; where
// there is none, the sleep stops a tick early and yields the rest away.
// timeapi.h needs windows.h's types.
// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

#include "platform/system_clock.h"

namespace platform::detail {
namespace {

constexpr DWORD highResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr int64_t tickNs = 1'000'000;              // after timeBeginPeriod(1)

int64_t counterFrequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<int64_t>(f.QuadPart);
    }();
    return frequency;
}

int64_t counterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<int64_t>(now.QuadPart);
}

struct Timer {
    HANDLE handle = nullptr;
    bool precise = false;
    Timer() {
        handle = CreateWaitableTimerExW(nullptr, nullptr, highResolutionTimer, TIMER_ALL_ACCESS);
        precise = handle != nullptr;
        if (handle == nullptr) handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    ~Timer() {
        if (handle != nullptr) CloseHandle(handle);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
};

// Each thread that sleeps has its own timer: a timer is one wait at a time.
Timer& threadTimer() {
    thread_local Timer timer;
    return timer;
}

void waitOnTimer(HANDLE timer, int64_t ns) {
    LARGE_INTEGER due;
    due.QuadPart = -(ns / 100);  // relative, in 100 ns units
    if (due.QuadPart < 0 && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
}

}  // namespace

const bool coarseSleeps = false;

void preciseTimers() { timeBeginPeriod(1); }

void sleepNs(int64_t ns) {
    if (ns <= 0) return;
    Timer& timer = threadTimer();
    if (timer.precise) {
        waitOnTimer(timer.handle, ns);
        return;
    }
    const int64_t deadline = counterNow() + ns * counterFrequency() / 1'000'000'000;
    if (timer.handle != nullptr && ns > tickNs) waitOnTimer(timer.handle, ns - tickNs);
    while (counterNow() < deadline) SwitchToThread();
}

int64_t monotonicMicros() {
    const int64_t now = counterNow(), frequency = counterFrequency();
    return now / frequency * 1'000'000 + now % frequency * 1'000'000 / frequency;
}

double cpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    const auto units = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (units(kernel) + units(user)) / 1e7;  // 100 ns units
}

}  // namespace platform::detail
