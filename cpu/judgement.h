// Weighing a move: the pilot's own fighter run forward through the move, the
// opponent's foreseen frames, and every deed the opponent might begin on each
// coming frame with the chance the pilot gives it. Each way the next frames
// can go ends in a round won (1), lost (-1), shared (0), or, when nothing is
// decided in sight, in what the fighters' cells and guns are worth.
#pragma once

#include <array>

#include "cpu/foresight.h"
#include "cpu/lane.h"
#include "cpu/moves.h"
#include "cpu/reading.h"
#include "cpu/view.h"

namespace cpu {

// Frames a move is weighed over.
constexpr int horizon = 100;
static_assert(horizon <= Track::last + 1);

struct Situation {
    int side = 0;          // the pilot's
    Fighter me;            // as it stands after the last frame played (t = -1)
    Controls myLast;       // my controls on that frame
    int showingSince = 0;  // t at which I came out of cover, if I stand out now
    bool showing = false;
    Track opponent;          // foreseen from its last picture
    int opponentFrom = 0;    // first t of that track
    int hiddenShotFrom = 0;  // earliest t a shot may have begun out of sight
    // The bullets seen on the last picture, in the lane's order, and mine
    // fired since (not seen yet).
    std::array<Flight, View::maxBullets> seenBullets{};
    int seenBulletCount = 0;
    std::array<Flight, 8> myShots{};
    int myShotCount = 0;
    // Shots the opponent was seen winding up: the frame each bullet leaves
    // (or left, unseen) and the cell it leaves from.
    struct Fire {
        int t;
        int cell;
    };
    std::array<Fire, 4> opponentFires{};
    int opponentFireCount = 0;
    int timeLeft = 0;  // the clock after t = -1, as near as it shows

    void addSeenBullet(const Flight& f);
    void addMyShot(const Flight& f);
};

// Fills the opponent's track from t = from on (and the shots it was seen
// winding up), running it from `seen`, its fighter as rebuilt from its
// picture on frame from - 1, with `held` as its controls.
void foreseeOpponent(Situation& s, Fighter seen, Controls held, int from);

// The expected outcome of `move`, between -1 and 1 give or take what cells
// and rounds are worth.
double weigh(const Situation& s, const Odds& odds, Move move);

// Whether what the pilot saw gives it a reason to fire with `move`: its
// bullet can meet the opponent in the open, or the opponent was seen to
// come out of cover about when it would arrive, or the opponent is one move
// from the flag.
bool hasReasonToFire(const Situation& s, const Odds& odds, Move move);

// What a fighter's cell and gun are worth when nothing is decided: a cell
// nearer the flag, a round in the gun.
double placeWorth(int distanceToFlag);
double gunWorth(int ammo);

}  // namespace cpu
