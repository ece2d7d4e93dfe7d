/*
 * Steers a replay player from the keyboard, one window tick at a time. A tick first applies the
 * newly pressed keys, then runs as many frames as the speed has built up, gathering their sounds
 * and music for the caller. Jumps discard the effects of the frames they pass and only correct the
 * music, by comparing the track last handed out with the one at the new position.
 */
#include "replay/replay_viewer.h"

#include <algorithm>
#include <array>

#include "frame/constants.h"
#include "settings/key_bindings.h"

namespace {

constexpr std::array<int, 6> speeds{1, 2, 4, 8, 16, 32};  // quarter frames a tick
constexpr std::array<const char*, 6> speedNames{"X0.25", "X0.5", "X1", "X2", "X4", "X8"};

}  // namespace

std::string clockText(uint32_t frames) {
    const uint32_t seconds = frames / framesPerSecond;
    const uint32_t s = seconds % 60;
    return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

int ReplayViewer::quarterSpeed() const { return speeds[static_cast<size_t>(speed_)]; }

void ReplayViewer::runFrame(Effects& toPlay) {
    // step() clears the effects it is given, so each frame gets its own and is added on; a tick at
    // X8 collects eight frames.
    Effects frame;
    player_.step(frame);
    for (const Effect& e : frame.list()) toPlay.add(e);
    playing_ = player_.music();
}

// The frames jumped over are not heard; the music is made what it is at the
// new position.
void ReplayViewer::jumpTo(uint32_t position, Effects& toPlay) {
    player_.seek(position);
    quarters_ = 0;
    if (player_.music() == playing_) return;
    toPlay.musicStop();
    if (player_.music() >= 0) toPlay.music(player_.music());
    playing_ = player_.music();
}

bool ReplayViewer::tick(const KeySnapshot& keys, Effects& toPlay) {
    toPlay.clear();
    keys_.push(keys);
    // Leaving is only reported at the end: the rest of the tick still runs.
    const bool leave = keys_.justPressed(scan::Escape);
    if (keys_.justPressed(scan::Space)) {
        if (player_.atEnd()) {
            jumpTo(0, toPlay);
            paused_ = false;
        } else {
            paused_ = !paused_;
        }
    }
    if (keys_.justPressed(scan::Period)) {
        paused_ = true;
        runFrame(toPlay);
    }
    if (keys_.justPressed(scan::Up)) speed_ = std::min(speed_ + 1, static_cast<int>(speeds.size()) - 1);
    if (keys_.justPressed(scan::Down)) speed_ = std::max(speed_ - 1, 0);
    // Read after the period key's frame, so a jump in the same tick counts from there.
    const uint32_t at = player_.position();
    // Positions are unsigned: from 120, subtracting 300 would wrap, so the jump stops at 0. Going
    // right, seek() limits the target to the length.
    if (keys_.justPressed(scan::Left)) jumpTo(at > jumpFrames ? at - jumpFrames : 0, toPlay);
    if (keys_.justPressed(scan::Right)) jumpTo(at + jumpFrames, toPlay);
    if (keys_.justPressed(scan::R)) jumpTo(0, toPlay);

    if (!paused_) {
        // Four quarters make a frame: at X0.5 each tick adds 2, so a frame runs every second tick;
        // at X2 it adds 8 and two run.
        quarters_ += quarterSpeed();
        for (; quarters_ >= 4 && !player_.atEnd(); quarters_ -= 4) runFrame(toPlay);
        // Time owed past the end is dropped, so it does not carry over into a replay started
        // again.
        if (player_.atEnd()) quarters_ = 0;
    }
    return !leave;
}

ReplayBand ReplayViewer::band() const {
    ReplayBand b;
    b.status = "REPLAY " + clockText(player_.position()) + " / " + clockText(player_.length()) + "  " +
               speedNames[static_cast<size_t>(speed_)];
    // The end is tested first because a replay can be both paused and at its end.
    if (player_.atEnd()) {
        b.status += "  END";
    } else if (paused_) {
        b.status += "  PAUSED";
    }
    b.progress = player_.length() == 0 ? 0 : static_cast<double>(player_.position()) / player_.length();
    b.keys = {"SPACE PAUSE  . ONE FRAME  R RESTART", "UP DOWN SPEED  LEFT RIGHT 5 S  ESC LEAVE"};
    return b;
}
