#include "cpu/moves.h"

#include <array>
#include <cstddef>

namespace cpu {

namespace {

struct Pattern {
    const char* name;
    int length;
    int backFree;  // the back key is let go for frames 0..backFree-1
    bool forward;  // forward pressed on frame 0
    bool shoot;    // shoot pressed on frame 0
    bool special;  // special pressed on frame 0
    int shootAgain;  // shoot pressed again on this frame, or 0
};

// Lengths: the action, then the six frames a duck takes where it ends
// standing. A Shot lets go of the back key until its early window (frames 0
// and 1) has passed: a back key pressed then would turn it into a low shot.
constexpr std::array<Pattern, moveCount> patterns{{
    {"cover", 1, 0, false, false, false, 0},
    {"shot", 37, 2, false, true, false, 0},
    {"double shot", 43, 2, false, true, false, 6},
    {"low shot", 29, 0, false, true, false, 0},
    {"roll", 53, 0, true, false, true, 0},
    {"step", 31, 0, true, false, false, 0},
    {"step shot", 51, 0, true, true, false, 0},
    {"reload", 85, 0, false, false, true, 0},
    {"feint", 25, 2, false, false, true, 0},
    {"peek", 24, 24, false, false, false, 0},
}};

}  // namespace

const char* moveName(Move move) { return patterns[static_cast<size_t>(move)].name; }

Controls moveControls(Move move, int t) {
    const Pattern& p = patterns[static_cast<size_t>(move)];
    Controls c;
    c.hold(Control::Back, t >= p.backFree);
    if (t == 0) {
        c.hold(Control::Forward, p.forward);
        c.hold(Control::Shoot, p.shoot);
        c.hold(Control::Special, p.special);
    }
    if (p.shootAgain != 0 && t == p.shootAgain) c.hold(Control::Shoot);
    return c;
}

int moveLength(Move move) { return patterns[static_cast<size_t>(move)].length; }

bool firesBullets(Move move) {
    return move == Move::Shot || move == Move::DoubleShot || move == Move::LowShot || move == Move::StepShot;
}

bool movesForward(Move move) { return move == Move::Roll || move == Move::Step || move == Move::StepShot; }

}  // namespace cpu
