// The computer's three levels: how quickly it reacts, how often it slips,
// what it expects of its opponent and which moves it knows how to use.
#pragma once

namespace cpu {

constexpr int minLevel = 1;
constexpr int maxLevel = 3;
constexpr int defaultLevel = 2;

struct LevelTraits {
    int number;
    const char* name;  // as the title screen shows it

    // Frames from a picture to the first key that answers it, drawn afresh
    // for every decision: mean, spread either side, and a floor no draw goes
    // under (a quick person's reaction).
    int reactionMean;
    int reactionSpread;
    int reactionMin;
    // Frames between two looks at the game while waiting in cover.
    int thinkEvery;

    // Share of decisions that go wrong: a hesitation, a move picked on a
    // whim, or (the worst) standing up out of cover for a moment.
    double slip;
    double slipPeek;  // of the slips, the share that stand up

    // A move is made only when its worth beats waiting by this much.
    double caution;
    // What it expects of the other side before it has seen it play: how
    // quickly it answers, and how likely it shoots back or ducks when it
    // sees a target or a bullet.
    int expectsReaction;
    double expectsShootBack;
    double expectsDuck;
    // Whether it learns the opponent's ways as the match goes on, and how
    // many frames of watching count as much as its first idea of them.
    bool learns;
    double priorFrames;
    // How many bullets from standing it watches before what it saw weighs
    // as much as its first idea of whether a second one follows.
    double doubleTrust;
    bool readsSpots;  // remembers what the opponent did last time in the same spot

    bool rolls;       // rolls forward under fire (else it only steps)
    bool stepShots;   // fires while stepping, and twice in a row
    bool lowShots;    // fires low from cover
    double feints;    // chance per look in cover of a feint, when one may draw fire
    double gullible;  // chance of taking the opponent's feint for rising out of cover
    int reloadAt;     // reloads in a quiet moment with this many rounds or fewer
};

// Levels outside 1..3 are clamped.
const LevelTraits& levelTraits(int level);

}  // namespace cpu
