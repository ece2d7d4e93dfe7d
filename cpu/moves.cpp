#include "cpu/moves.h"

#include <array>
#include <cstddef>

#include "fighter/action_tables.h"

namespace cpu {

namespace {

struct Pattern {
    const char* name;
    int length;
    int backFree;    // the back key is let go for frames 0..backFree-1
    bool forward;    // forward pressed on frame 0
    bool shoot;      // shoot pressed on frame 0
    bool special;    // special pressed on frame 0
    int shootAgain;  // shoot pressed again on this frame, or 0
};

using actions::actionInfo;

// Frames from an action's start to the frame the next one may take over.
constexpr int through(Action a) { return actionInfo[static_cast<size_t>(a)].endFrame + 1; }
// A Shot that ends standing ducks back into cover, which takes this long.
constexpr int duck = actions::stanceChanges[1].length;
static_assert(actions::stanceChanges[1].change == Duck);

// The frames in which a back key pressed would turn `from` into another
// action (a Shot into a low shot, a feint into a reload): it is let go of
// until they have passed.
constexpr int earlyWindow(Action from) {
    for (const actions::Conversion& c : actions::conversions) {
        if (c.from == from && c.trigger == actions::Trigger::JustPressed && c.control == Control::Back) return c.before;
    }
    return 0;
}

// Standing up for a moment: long enough to be seen and shot at.
constexpr int peekFrames = 24;

constexpr std::array<Pattern, moveCount> patterns{{
    {"cover", 1, 0, false, false, false, 0},
    {"shot", through(Shot) + duck, earlyWindow(Shot), false, true, false, 0},
    // The second press on the frame the first bullet leaves starts the Shot again.
    {"double shot", actionInfo[Shot].fireFrame + through(Shot) + duck, earlyWindow(Shot), false, true, false,
     actionInfo[Shot].fireFrame},
    {"low shot", through(DefensiveShot), 0, false, true, false, 0},
    {"roll", through(Rolling), 0, true, false, true, 0},
    {"step", through(Step), 0, true, false, false, 0},
    {"step shot", through(StepShot) + duck, 0, true, true, false, 0},
    {"reload", through(Reload), 0, false, false, true, 0},
    {"feint", through(Feint), earlyWindow(Feint), false, false, true, 0},
    {"peek", peekFrames, peekFrames, false, false, false, 0},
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
