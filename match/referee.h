// The round and match referee.
#pragma once

#include <cstdint>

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

struct MATCH {
    int32_t phase;
    int32_t phaseTimer;
    int32_t round;
    int32_t redWins;
    int32_t blueWins;
    int32_t timeLeft;

    void judgeRound();
    void nextRound();
};

extern MATCH* gameMatch;  // created by initGame, freed by releaseGame

void startMatch();
void updateBattle();
