// The announcer's voice: which recorded line the round intro, the round
// results and the match result call for on each frame. The words shown with
// them are the screen's (screen/announcement.h); both read the same phases
// and the same sorting of matches by their wins.
#pragma once

#include <cstdint>

#include "match/referee.h"

// Which matches a row of the announcer's tables applies to, from the wins alone.
enum class Wins {
    Any,
    FinalRound,  // four each: the next round decides
    NotFinalRound,
    Draw,      // both reached five together
    RedOnly,   // only red reached five
    BlueOnly,  // only blue reached five
};

bool winsMatch(Wins w, const Referee& m);

// The soundHandles slot of the voice due on this exact phaseTimer, or -1.
int currentVoiceCue(const Referee& m);
