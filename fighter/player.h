// A fighter: its record, its round-start state, its knock-down, its per-frame
// action state machine and its sprite.
#pragma once

#include <cstdint>

enum Action : int32_t {
    Stand = 0,
    Hide = 1,
    Rise = 2,
    Duck = 3,
    Step = 4,
    UnusedAction = 5,  // nothing ever enters it
    Shot = 6,
    Fake = 7,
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

constexpr int fullGun = 5;

class PLAYER {
public:
    virtual ~PLAYER() = default;

    int8_t side = 0;
    int32_t pos = 0;
    int32_t action = Stand;
    int32_t frame = 0;
    int32_t queued = -1;
    int32_t exposed = 0;
    int32_t down = 0;
    int32_t ammo = 0;
    int32_t frozen = 0;
    int32_t invincible = 0;

    void resetForRound(int s);
    void knockDown();
    void update();
    void draw() const;

private:
    void updateStance();
    void updateStep();
    void updateShot();
    void updateFake();
    void updateStepShot();
    void updateRolling();
    void updateDefensiveShot();
    void updateReload();
    int chooseMove() const;  // a move's action number, or -1
    void readQueuedAction();
    void finishAction();
    void fire(int32_t height);
    void playStartSound();
    void start(int32_t next, int32_t exposure);
    void convert(int32_t next, int32_t exposure);
};

extern PLAYER* players[2];  // 0 red, 1 blue

void createPlayers();
void destroyPlayers();
