// The round and match referee.
#pragma once

#include <array>
#include <cstdint>

#include "fighter/bullets.h"
#include "fighter/player.h"
#include "frame/effects.h"
#include "frame/keys.h"

enum Phase : int32_t {
    Intro = 0,
    Fight = 1,
    KO = 2,
    DoubleKO = 3,
    TimeUp = 4,
    FlagKO = 5,
    DoubleFlagKO = 6,
    MatchOver = 7,
};

const char* phaseName(int phase);

// The number the clock shows: seconds left, rounded up.
int32_t clockSeconds(int32_t timeLeft);

struct Referee {
    int32_t phase;
    int32_t phaseTimer;
    int32_t round;
    int32_t redWins;
    int32_t blueWins;
    int32_t timeLeft;

    void judgeRound(Fighters& players, Effects& effects);
    void nextRound(Fighters& players, BulletQueue& bullets, Effects& effects);
};

// Everything a battle frame reads and writes besides the keys: the referee's
// record, both fighters, the lane, and each fighter's action as the trace
// last reported it (-1 before the first report of a match).
struct Battle {
    Referee referee{};
    Fighters players{};
    BulletQueue bullets;
    std::array<int32_t, 2> reportedAction{-1, -1};
};

void startMatch(Battle& battle, Effects& effects);
// One battle frame. True when it sends the game back to the title screen
// (the R key, or the match result shown for its time).
bool updateBattle(Battle& battle, const KeyState& keys, Effects& effects);
