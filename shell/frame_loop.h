// The one frame loop every way of playing runs through: each tick the mode
// takes its keys and runs its frames, shows its picture, then waits for the
// next frame's start, until the mode is done (or the window is closed, or a
// headless run is told to stop).
#pragma once

#include <cstdint>

#include "shell/pacing.h"

struct RunContext;

class LoopMode {
public:
    virtual ~LoopMode() = default;
    // Keys in, frames run; false once the mode is done, before showing.
    virtual bool tick(uint32_t tick) = 0;
    // Draws and presents this tick's picture; false: done after it.
    virtual bool show(uint32_t tick) = 0;
    // How long the frame lasts.
    virtual int64_t periodMicros() const { return framePeriodMs * 1000; }
    // The clock the mode's frames are paced on.
    virtual PacingClock& clock() { return platformPacingClock(); }

    // A game on this machine looks at the window before its first frame, and
    // --frames counts its ticks; the online modes count the frames they are
    // handed instead.
    bool pumpsFirst = false;
    bool ticksAreFrames = false;
};

// Runs `mode` tick by tick until it is done.
void runFrameLoop(RunContext& run, LoopMode& mode);
