// The pilot's moves: each one a short pattern of its four controls, from the
// cover it waits in back to cover.
#pragma once

#include <cstdint>

#include "frame/controls.h"

namespace cpu {

enum class Move : uint8_t {
    Cover,       // hold the back key: stay in cover, or duck
    Shot,        // come out and shoot, then duck
    DoubleShot,  // come out, shoot twice, duck
    LowShot,     // shoot low without letting go of cover
    Roll,        // roll one cell forward, bullets pass over
    Step,        // step one cell forward
    StepShot,    // shoot while stepping forward
    Reload,      // refill the gun in cover
    Feint,       // a fake rise that stays in cover
    Peek,        // stand up for a moment: only ever a mistake
};
constexpr int moveCount = 10;

const char* moveName(Move move);

// The controls of `move` on its frame t, t = 0 being the frame it begins on.
// Past the pattern's end the back key stays held.
Controls moveControls(Move move, int t);

// How long the pattern runs before the pilot may choose again: the fighter is
// back in cover by then whatever it was doing, unless the pattern was cut
// short by the round's end.
int moveLength(Move move);

bool firesBullets(Move move);
bool movesForward(Move move);

}  // namespace cpu
