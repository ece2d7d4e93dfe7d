// The two fighters' lifetime, their round-start state and the knock-down.
#include "fighter/player.h"

#include <array>

#include "frame/constants.h"

namespace {

// Traces keep their own words: Feint is spelled "Fake" there.
constexpr std::array<const char*, actionCount> actionNames{
    "Stand",    "Hide",    "Rise",          "Duck",   "Step",      "None",       "Shot",    "Fake",
    "StepShot", "Rolling", "DefensiveShot", "Reload", "StandDown", "CrouchDown", "StepDown"};

// The fall that fits what the fighter was doing when hit: upright, crouched
// or caught mid-move. The down actions map to themselves (they are never left
// by a second hit); number 5 is never entered and only needs some entry.
constexpr std::array<Action, actionCount> downActionFor{
    StandDown,   // Stand
    CrouchDown,  // Hide
    CrouchDown,  // Rise
    CrouchDown,  // Duck
    StepDown,    // Step
    StandDown,   // UnusedAction
    StandDown,   // Shot
    CrouchDown,  // Feint
    StepDown,    // StepShot
    StepDown,    // Rolling
    CrouchDown,  // DefensiveShot
    CrouchDown,  // Reload
    StandDown,   // StandDown
    CrouchDown,  // CrouchDown
    StepDown,    // StepDown
};

constexpr bool isDownAction(int32_t action) {
    return action == StandDown || action == CrouchDown || action == StepDown;
}

// Round-start cells of red and blue, at the two ends of the lane.
constexpr std::array<int32_t, 2> startCell{lane::firstCell, lane::lastCell};

}  // namespace

const char* actionName(int action) { return action >= 0 && action < actionCount ? actionNames[action] : "None"; }

void Fighter::resetForRound(Side s) {
    side = s;
    pos = startCell[sideIndex(side)];
    action = Stand;
    frame = -1;  // the round's first update counts it to 0
    queued = -1;
    exposed = 1;
    down = 0;
    frozen = 1;
    invincible = 1;
}

void Fighter::knockDown() {
    down = 1;
    if (isDownAction(action)) return;  // already falling: the animation keeps counting
    action = action >= 0 && action < actionCount ? downActionFor[action] : StandDown;
    frame = 0;
    queued = -1;
    exposed = 0;
}
