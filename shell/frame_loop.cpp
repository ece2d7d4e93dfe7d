/*
 * Runs a mode's tick, show and wait in turn, feeding the frame start each wait returns into the
 * next one.
 */
#include "shell/frame_loop.h"

#include "base/os.h"
#include "platform/platform.h"
#include "shell/run_context.h"

void runFrameLoop(RunContext& run, LoopMode& mode) {
    const Options& options = run.options;
    int64_t frameStart = mode.clock().nowMicros();
    if (options.stats) run.stats.frameStarted(frameStart);
    if (mode.pumpsFirst && platform::pumpMessages() == -1) return;
    for (uint32_t tick = 0;;) {
        if (!mode.tick(tick) || !mode.show(tick)) return;
        frameStart = paceFrame(mode.clock(), frameStart, mode.periodMicros());
        if (options.stats) run.stats.frameStarted(mode.clock().lastWakeUs);
        if (platform::pumpMessages() == -1 || os::stopRequested()) return;
        ++tick;
        // tick is already incremented, so --frames 3 ends after ticks 0, 1 and 2, and --frames 0
        // still runs one.
        if (mode.ticksAreFrames && options.frames && tick >= *options.frames) return;
    }
}
