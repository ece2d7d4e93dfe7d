// Watching a replay in a window: the keys that steer it, its speed, and what
// the band says. Space pauses and resumes (at the end, plays again from the
// start), period runs one frame and pauses, Up and Down make it faster and
// slower (0.25x to 8x), Left and Right go back and forward 5 seconds, R
// starts it again, Escape leaves.
#pragma once

#include <cstdint>

#include "frame/effects.h"
#include "frame/keys.h"
#include "replay/replay_player.h"
#include "screen/replay_band.h"

class ReplayViewer {
public:
    static constexpr uint32_t jumpFrames = 5 * 60;

    explicit ReplayViewer(ReplayPlayer& player) : player_(player) {}

    // One tick of the window: this tick's keys (each acts when pressed), then
    // the frames the speed calls for. `toPlay` gets their sounds and music,
    // and what brings the music in line after a jump. False: leave.
    bool tick(const KeySnapshot& keys, Effects& toPlay);

    bool paused() const { return paused_; }
    // Quarter frames per tick: 1 (0.25x) to 32 (8x).
    int quarterSpeed() const;
    ReplayBand band() const;

private:
    void jumpTo(uint32_t position, Effects& toPlay);
    void runFrame(Effects& toPlay);

    ReplayPlayer& player_;
    KeyState keys_;  // each acts when pressed
    bool paused_ = false;
    int speed_ = 2;         // index into the speeds: 1x
    int quarters_ = 0;      // frames owed, in quarters
    int32_t playing_ = -1;  // the music track the window plays
};

// "1:05": minutes and seconds of `frames`.
std::string clockText(uint32_t frames);
