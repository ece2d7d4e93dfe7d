// Standing, taking cover and rising, and the move decision from a stance.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fighter/player.h"
#include "tests/fighter_fixture.h"

using fixture::Expect;
using fixture::hold;
using fixture::Hold;
using fixture::Lane;
using fixture::press;
using fixture::red;

namespace {

using namespace fixture::controls;

// Each expect entry reads step, action, frame and exposed. A hold runs from its first step up to,
// but not including, its last; with no last step it stays down.
struct Case {
    const char* name;
    std::vector<Hold> holds;
    std::vector<Expect> expect;
};

// One run serves all the expectations of a case, since the lane keeps the state of each step it
// has passed.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    Lane lane;
    lane.keys(c.holds);
    lane.runThrough(fixture::lastStep(c.expect));
    fixture::expectStates(lane, red, c.expect);
}

}  // namespace

// Duck and Rise each last six updates, frames 0 to 5, and the next update shows the stance they
// lead to on its frame 0. Turning back midway does not carry the count over: a duck released on
// frame 3 starts its Rise at 0. Cover counts from frame 0 of the Duck and is lost on frame 0 of
// the Rise.
TEST(FighterStance, CoverAndRiseTransitions) {
    // The last two cases settle and turn in one update, so the stance between is never recorded: a
    // rise begun on step 10 is due to become Stand on 16, but with back down again on 16 that step
    // shows Duck at frame 0.
    const Case cases[] = {
        {"standing still counts on", {}, {{0, Stand, 0, 1}, {40, Stand, 40, 1}}},
        {"back held ducks, six updates later hides",
         {hold(red, B, 0)},
         {{0, Duck, 0, 0}, {5, Duck, 5, 0}, {6, Hide, 0, 0}, {20, Hide, 14, 0}}},
        {"released in cover rises, six updates later stands",
         {hold(red, B, 0, 10)},
         {{9, Hide, 3, 0}, {10, Rise, 0, 1}, {15, Rise, 5, 1}, {16, Stand, 0, 1}}},
        {"back pressed again on frame 3 of a rise ducks from frame 0",
         {hold(red, B, 0, 10), hold(red, B, 13)},
         {{12, Rise, 2, 1}, {13, Duck, 0, 0}, {18, Duck, 5, 0}, {19, Hide, 0, 0}}},
        {"released on frame 3 of a duck rises from frame 0",
         {hold(red, B, 0, 3)},
         {{2, Duck, 2, 0}, {3, Rise, 0, 1}, {8, Rise, 5, 1}, {9, Stand, 0, 1}}},
        {"rise settles and ducks in the same update when back is held again",
         {hold(red, B, 0, 10), hold(red, B, 16)},
         {{15, Rise, 5, 1}, {16, Duck, 0, 0}}},
        {"duck settles and rises in the same update when back is released",
         {hold(red, B, 0, 6)},
         {{5, Duck, 5, 0}, {6, Rise, 0, 1}}},
    };
    for (const Case& c : cases) check(c);
}

// Special and shoot must be newly pressed, while forward or back need only be held to choose the
// family of the move. Rows are tried in order: with forward held and both special and shoot
// pressed on step 2, row 1 gives Rolling before row 2 is reached. The stance changes before the
// move is picked: on step 8 back comes up and Hide starts a Rise, then the shoot press in that
// same update turns it into a Shot.
TEST(FighterStance, MoveDecisionFirstMatchingRowWins) {
    // Keys held from step -1 are held but never just pressed; presses land on step 2.
    const Case cases[] = {
        {"row 1: forward held, special", {hold(red, F, -1), press(red, S, 2)}, {{2, Rolling, 0, 1}}},
        {"row 2: forward held, shoot", {hold(red, F, -1), press(red, X, 2)}, {{2, StepShot, 0, 1}}},
        {"row 3: forward pressed", {press(red, F, 2)}, {{2, Step, 0, 1}}},
        {"row 4: back held, special", {hold(red, B, -1), press(red, S, 2)}, {{2, Reload, 0, 0}}},
        {"row 5: back held, shoot", {hold(red, B, -1), press(red, X, 2)}, {{2, DefensiveShot, 0, 1}}},
        {"row 6: special", {press(red, S, 2)}, {{2, Feint, 0, 0}}},
        {"row 7: shoot", {press(red, X, 2)}, {{2, Shot, 0, 1}}},
        {"forward family wins over back: shoot with both held",
         {hold(red, F, -1), hold(red, B, -1), press(red, X, 2)},
         {{2, StepShot, 0, 1}}},
        {"special outranks shoot", {hold(red, F, -1), press(red, S, 2), press(red, X, 2)}, {{2, Rolling, 0, 1}}},
        {"shoot outranks forward", {press(red, F, 2), press(red, X, 2)}, {{2, StepShot, 0, 1}}},
        {"special outranks shoot in cover",
         {hold(red, B, -1), press(red, S, 2), press(red, X, 2)},
         {{2, Reload, 0, 0}}},
        {"shoot and back pressed together give DefensiveShot",
         {hold(red, B, 2), press(red, X, 2)},
         {{2, DefensiveShot, 0, 1}}},
        {"forward pressed from cover steps", {hold(red, B, -1), press(red, F, 4)}, {{3, Duck, 3, 0}, {4, Step, 0, 1}}},
        {"forward held with nothing pressed picks no move, but cover still ducks",
         {hold(red, F, -1), hold(red, B, -1)},
         {{0, Duck, 0, 0}, {2, Duck, 2, 0}}},
        {"forward and back held, special: the forward family's Rolling, not Reload",
         {hold(red, F, -1), hold(red, B, -1), press(red, S, 3)},
         {{3, Rolling, 0, 1}}},
        {"a back key released this frame is not held", {hold(red, B, -1, 2), press(red, S, 2)}, {{2, Feint, 0, 0}}},
        {"a shoot key held from before is no press", {hold(red, X, -1)}, {{2, Stand, 2, 1}}},
        {"from Hide", {hold(red, B, -1), press(red, X, 8)}, {{7, Hide, 1, 0}, {8, DefensiveShot, 0, 1}}},
        {"from Rise", {hold(red, B, -1, 8), press(red, X, 10)}, {{9, Rise, 1, 1}, {10, Shot, 0, 1}}},
        {"a move replaces the rise begun in the same update",
         {hold(red, B, -1, 8), press(red, X, 8)},
         {{7, Hide, 1, 0}, {8, Shot, 0, 1}}},
        {"a move replaces the duck begun in the same update", {hold(red, B, 2), press(red, S, 2)}, {{2, Reload, 0, 0}}},
    };
    for (const Case& c : cases) check(c);
}
