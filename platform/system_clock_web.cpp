// The browser's side of the clock. A page runs on the browser's own thread:
// a wait must hand control back to it (Asyncify unwinds the game's stack and
// resumes it from a timer), or nothing is drawn, heard or read meanwhile.
#include <emscripten.h>

#include "platform/system_clock.h"

// A timer's callback that sets the next timer counts as nested, and the
// browser holds nested timers back to 4 ms at least; a message posted to the
// page's own channel wakes at once and resets that count.
EM_ASYNC_JS(void, hollowdrawn_yield_to_page, (), {
    if (!Module.hollowdrawnChannel) Module.hollowdrawnChannel = new MessageChannel();
    await new Promise(function(wakeUp) {
        Module.hollowdrawnChannel.port1.onmessage = function() { wakeUp(); };
        Module.hollowdrawnChannel.port2.postMessage(0);
    });
});

namespace {

// The browser tells a page nothing of CPU time. Its one thread runs the game
// between the waits that hand control back, so the time outside them stands
// in for it: the game's own work, the browser's work for it left out.
double handedBackMs = 0;

}  // namespace

namespace platform::detail {

const bool coarseSleeps = true;

void preciseTimers() {}

// Whole milliseconds on the browser's timer, rounded up: a wait never ends
// early, so the pacing seldom polls after it. Under a millisecond, a yield.
void sleepNs(int64_t ns) {
    const int64_t ms = (ns + 999'999) / 1'000'000;
    const double from = emscripten_get_now();
    if (ns >= 1'000'000)
        emscripten_sleep(static_cast<unsigned>(ms));
    else
        hollowdrawn_yield_to_page();
    handedBackMs += emscripten_get_now() - from;
}

int64_t monotonicMicros() { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }

double cpuSeconds() { return (emscripten_get_now() - handedBackMs) / 1000.0; }

}  // namespace platform::detail
