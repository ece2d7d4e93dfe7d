// Stand-in until the referee lands.
#include "match/referee.h"

#include "fighter/player.h"
#include "match/bullets.h"
#include "shell/assets.h"
#include "shell/keys.h"
#include "shell/scene.h"
#include "shell/trace.h"

MATCH* gameMatch = nullptr;

const char* phaseName(int phase) {
    static const char* const names[] = {"Intro", "Fight", "KO", "DoubleKO", "TimeUp", "FlagKO", "DoubleFlagKO", "MatchOver"};
    return phase >= 0 && phase <= MatchOver ? names[phase] : "None";
}

void startMatch() {
    players[0]->resetForRound(0);
    players[1]->resetForRound(1);
    players[0]->ammo = players[1]->ammo = 5;
    *gameMatch = MATCH{Intro, -1, 1, 0, 0, 1500};
    clearBullets();
}

void updateBattle() {
    ++gameMatch->phaseTimer;
    if (keyJustPressed(scan::R)) {
        scene = 0;
        trace::line("scene title");
        stopMusic();
    }
}

void MATCH::judgeRound() {}
void MATCH::nextRound() {}
