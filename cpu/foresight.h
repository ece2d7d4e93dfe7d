// Foreseeing the coming frames from what was seen: a fighter rebuilt from its
// picture and run forward through the rules' own state machine, frame by
// frame, with the keys the pilot will press or expects the other side to hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/lane.h"
#include "cpu/view.h"
#include "fighter/player.h"
#include "frame/controls.h"

namespace cpu {

// A fighter on one frame, after that frame's update.
struct Moment {
    int8_t cell = 0;
    bool exposed = false;  // as its picture looks
    // A move pressed on this frame would begin on it: the fighter was in a
    // stance, or its action ends on this frame and takes the queued move.
    bool free = false;
    // So would a shot (also at a Shot's second trigger), and the gun holds a
    // round.
    bool canShoot = false;
    bool stance = false;  // Stand, Hide, Rise or Duck
    int8_t action = 0;
    int16_t frame = 0;
    int8_t ammo = 0;
};

// Moments indexed by t, the frame counted from the one the pilot is choosing
// keys for (0); negative t are frames already played but not yet seen.
class Track {
public:
    static constexpr int first = firstForeseen;
    static constexpr int last = lastForeseen;

    Moment& at(int t) { return moments_[static_cast<std::size_t>(t - first)]; }
    const Moment& at(int t) const { return moments_[static_cast<std::size_t>(t - first)]; }

private:
    std::array<Moment, last - first + 1> moments_{};
};

// The fighter behind a picture: the pose, cell and gauge seen, no queued move,
// exposure as its picture shows, frozen and invincible as the announcement
// shows.
Fighter rebuildFighter(const SeenFighter& seen, int side, int32_t phase);

// One update of `fighter` with its controls `now` after `before`. Returns the
// cell it fired from, or -1 when no bullet left.
int runFrame(Fighter& fighter, Controls before, Controls now);

// Whether a move pressed now would begin on this update (before it runs).
bool moveCanBegin(const Fighter& fighter);
// The same for a shot, which may also restart a Shot, and needs a round.
bool shotCanBegin(const Fighter& fighter);

// The fighter after an update, with what could have begun on it (asked of
// the fighter before the update).
Moment momentOf(const Fighter& after, bool couldMove, bool couldShoot);

bool isStance(int32_t action);
bool isDown(int32_t action);

}  // namespace cpu
