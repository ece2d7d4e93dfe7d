// A fighter: its record, its round-start state, its knock-down and its
// per-frame action state machine. A plain value: saving a game copies it.
#pragma once

#include <array>
#include <cstdint>

#include "fighter/bullets.h"
#include "frame/effects.h"
#include "frame/keys.h"
#include "frame/side.h"

enum Action : int32_t {
    Stand = 0,
    Hide = 1,
    Rise = 2,
    Duck = 3,
    Step = 4,
    UnusedAction = 5,  // nothing ever enters it
    Shot = 6,
    Feint = 7,
    StepShot = 8,
    Rolling = 9,
    DefensiveShot = 10,
    Reload = 11,
    StandDown = 12,
    CrouchDown = 13,
    StepDown = 14,
};
constexpr int actionCount = 15;

// The action's name as traces spell it ("Stand", "StepShot", ...).
const char* actionName(int action);

// What one update of a fighter reads and writes besides the fighter itself:
// this frame's keys, the lane it fires onto, and the frame's effects.
struct FighterTurn {
    const KeyState& keys;
    BulletQueue& bullets;
    Effects& effects;
};

class Fighter {
public:
    Side side = Side::Red;
    int32_t pos = 0;
    int32_t action = Stand;
    int32_t frame = 0;
    int32_t queued = -1;
    int32_t exposed = 0;
    int32_t down = 0;
    int32_t ammo = 0;
    int32_t frozen = 0;
    int32_t invincible = 0;

    void resetForRound(Side s);
    void knockDown();
    void update(const FighterTurn& turn);

private:
    void updateStance(const FighterTurn& turn);
    void updateTimed(const FighterTurn& turn);
    int chooseMove(const KeyState& keys) const;  // a move's action number, or -1
    void readQueuedAction(const KeyState& keys);
    void finishAction(const KeyState& keys);
    void fire(const FighterTurn& turn, int32_t height);
    void playStartSound(Effects& effects) const;
    void start(int32_t next, int32_t exposure);
    void convert(int32_t next, int32_t exposure);
};

using Fighters = std::array<Fighter, 2>;  // by sideIndex: red, blue
