// Stand-in until the fighter state machine lands.
#include "fighter/player.h"

PLAYER* players[2] = {nullptr, nullptr};

const char* actionName(int action) {
    static const char* const names[actionCount] = {
        "Stand", "Hide", "Rise", "Duck", "Step", "None", "Shot", "Fake",
        "StepShot", "Rolling", "DefensiveShot", "Reload", "StandDown", "CrouchDown", "StepDown"};
    return action >= 0 && action < actionCount ? names[action] : "None";
}

void createPlayers() {
    destroyPlayers();
    players[0] = new PLAYER();
    players[1] = new PLAYER();
}

void destroyPlayers() {
    delete players[0];
    delete players[1];
    players[0] = players[1] = nullptr;
}

void PLAYER::resetForRound(int s) {
    side = static_cast<int8_t>(s);
    pos = side != 0 ? 12 : 0;
    action = Stand;
    frame = -1;
    queued = -1;
    exposed = 1;
    down = 0;
    frozen = 1;
    invincible = 1;
}
void PLAYER::knockDown() { down = 1; }
void PLAYER::update() { ++frame; }
