#include "cpu/judgement.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "fighter/action_tables.h"

namespace cpu {

namespace {

constexpr int flagCell = 6;
constexpr int lastCell = 12;
constexpr int never = 1 << 20;

int towards(int side) { return side == 0 ? 1 : -1; }

// A bullet on cell `at` after frame `from`'s move, one cell a frame along `dir`.
struct Flight {
    int from;
    int at;
    int dir;
};

// The first frame from 0 on where the bullet meets a fighter who is exposed,
// on the fighter's cell or one past it; `never` if it leaves the lane first.
template <class Exposed, class Cell>
int landing(const Flight& f, const Exposed& exposedAt, const Cell& cellAt) {
    for (int t = std::max(f.from, 0); t < horizon; ++t) {
        const int c = f.at + f.dir * (t - f.from);
        if (c < 0 || c > lastCell) return never;
        const int p = cellAt(t);
        if ((c == p || c - f.dir == p) && exposedAt(t)) return t;
    }
    return never;
}

// My fighter through the move and then in cover to the horizon.
struct MyFuture {
    std::array<int8_t, horizon> cell{};
    std::array<bool, horizon> exposed{};
    std::array<Flight, 8> flights{};  // my bullets: in flight now, and fired by the move
    int flightCount = 0;
    int firstShown = never;  // first frame I stand out
    int lastShown = -1;
    int flagAt = never;
    int ammoAtEnd = 0;
    int lastLanding = -1;  // the last frame one of my bullets can still be on the lane
};

MyFuture foresee(const Situation& s, Move move) {
    MyFuture f;
    const int dir = towards(s.side);
    for (int i = 0; i < s.bulletCount; ++i) {
        const SeenBullet& b = s.bullets[static_cast<size_t>(i)];
        if (b.side == s.side && f.flightCount < static_cast<int>(f.flights.size())) {
            f.flights[static_cast<size_t>(f.flightCount++)] = Flight{-1, b.cell, dir};
        }
    }
    PLAYER me = s.me;
    Controls before = s.myLast;
    for (int t = 0; t < horizon; ++t) {
        const Controls now = moveControls(move, t);
        const int firedFrom = runFrame(me, before, now);
        before = now;
        f.cell[static_cast<size_t>(t)] = static_cast<int8_t>(me.pos);
        const bool shown = me.exposed != 0;
        f.exposed[static_cast<size_t>(t)] = shown;
        if (shown) {
            f.firstShown = std::min(f.firstShown, t);
            f.lastShown = t;
        }
        if (firedFrom >= 0 && f.flightCount < static_cast<int>(f.flights.size())) {
            f.flights[static_cast<size_t>(f.flightCount++)] = Flight{t, firedFrom + dir, dir};
        }
        if (me.pos == flagCell && f.flagAt == never) f.flagAt = t;
    }
    f.ammoAtEnd = me.ammo;
    for (int i = 0; i < f.flightCount; ++i) {
        const Flight& fl = f.flights[static_cast<size_t>(i)];
        const int lanes = fl.dir > 0 ? lastCell - fl.at : fl.at;
        f.lastLanding = std::max(f.lastLanding, fl.from + lanes + 1);
    }
    return f;
}

struct Deeds {
    std::array<double, deedCount> chance{};
};

constexpr int deedIndex(Deed d) { return static_cast<int>(d); }

// How long a move keeps the opponent out of cover, and when it moves it.
struct DeedShape {
    int shownFor;  // frames exposed from its start
    int movesAt;   // frame of the one-cell move
};

int sign(int v) { return (v > 0) - (v < 0); }

// What a frame of the pilot's time is worth: about what a step gains over a
// step's length when the way is clear, at a fraction.
constexpr double timeWorth = 0.0004;

}  // namespace

double placeWorth(int distance) {
    static constexpr std::array<double, 7> worth{1.0, 0.40, 0.27, 0.18, 0.11, 0.05, 0.0};
    return worth[static_cast<size_t>(std::clamp(distance, 0, 6))];
}

double gunWorth(int ammo) {
    // An empty gun must be reloaded, and while it is the opponent walks free.
    static constexpr std::array<double, 6> worth{-0.30, -0.03, 0.06, 0.12, 0.16, 0.18};
    return worth[static_cast<size_t>(std::clamp(ammo, 0, 5))];
}

void foreseeOpponent(Situation& s, PLAYER o, Controls held, int from) {
    s.opponentFrom = from;
    s.opponent.at(from - 1) = momentOf(o, false, false);
    s.opponentFireCount = 0;
    for (int t = from; t <= Track::last; ++t) {
        const bool couldMove = moveCanBegin(o);
        const bool couldShoot = shotCanBegin(o);
        const int firedFrom = runFrame(o, held, held);
        s.opponent.at(t) = momentOf(o, couldMove, couldShoot);
        if (firedFrom >= 0 && s.opponentFireCount < static_cast<int>(s.opponentFires.size())) {
            s.opponentFires[static_cast<size_t>(s.opponentFireCount++)] = Situation::Fire{t, firedFrom};
        }
    }
}

double weigh(const Situation& s, const Odds& odds, Move move) {
    const MyFuture mine = foresee(s, move);
    const int opp = 1 - s.side;
    const int oppDir = towards(opp);
    const Track& o = s.opponent;
    const Moment& seen = o.at(s.opponentFrom - 1);

    auto myExposed = [&](int t) { return mine.exposed[static_cast<size_t>(t)]; };
    auto myCell = [&](int t) { return static_cast<int>(mine.cell[static_cast<size_t>(t)]); };

    // The opponent's bullets already on their way.
    int knownHitOnMe = never;
    for (int i = 0; i < s.bulletCount; ++i) {
        const SeenBullet& b = s.bullets[static_cast<size_t>(i)];
        if (b.side != opp) continue;
        knownHitOnMe = std::min(knownHitOnMe, landing(Flight{-1, b.cell, oppDir}, myExposed, myCell));
    }
    int baseFlag = never;
    for (int t = 0; t < horizon; ++t) {
        if (o.at(t).cell == flagCell) {
            baseFlag = t;
            break;
        }
    }

    // The frame the clock reaches 0 on (already passed, as far as the pilot
    // can tell, when it shows 0).
    const int timeUpAt = std::max(s.timeLeft - 1, 0);
    const int myNow = std::abs(flagCell - s.me.pos);
    const int oppNow = std::abs(flagCell - seen.cell);
    const double standing = placeWorth(myNow) - placeWorth(oppNow) + gunWorth(s.me.ammo);

    const int lowLead = odds.coverShotLead;
    const int lowLength = odds.coverShotLength;
    const int shotLead = actions::actionInfo[Shot].fireFrame;
    const int shotLength = actions::actionInfo[Shot].endFrame;
    const DeedShape rollShape{actions::actionInfo[Rolling].coverFrame, actions::actionInfo[Rolling].endFrame};
    const DeedShape stepShape{actions::actionInfo[Step].coverFrame, actions::actionInfo[Step].endFrame};

    // How one way of the coming frames ends: the opponent begins `deed` on
    // frame u (u = never: it only does what it was seen doing).
    auto outcome = [&](int deed, int u) -> double {
        int shownFrom = never, shownTo = never, coveredFrom = never, movesAt = never;
        int lead = shotLead;
        const bool fromCover = u != never && u >= s.opponentFrom && !o.at(u - 1).exposed;
        switch (deed) {
        case deedIndex(Deed::Shoot):
            shownFrom = u;
            shownTo = u + (fromCover ? lowLength : shotLength);
            lead = fromCover ? lowLead : shotLead;
            coveredFrom = shownTo;
            break;
        case deedIndex(Deed::Roll):
        case deedIndex(Deed::Step): {
            const DeedShape& shape = deed == deedIndex(Deed::Roll) ? rollShape : stepShape;
            shownFrom = u;
            shownTo = u + shape.shownFor;
            coveredFrom = shownTo;
            movesAt = u + shape.movesAt;
            break;
        }
        case deedIndex(Deed::Rise):
            shownFrom = u;
            shownTo = never;
            break;
        case deedIndex(Deed::Duck): coveredFrom = u; break;
        default: break;
        }
        auto oppExposed = [&](int t) {
            if (t >= shownFrom && t < shownTo) return true;
            if (t >= coveredFrom) return false;
            return o.at(t).exposed;
        };
        auto oppCell = [&](int t) {
            if (u == never || t < u) return static_cast<int>(o.at(t).cell);
            return static_cast<int>(o.at(std::max(u, s.opponentFrom - 1)).cell) + (t >= movesAt ? oppDir : 0);
        };
        int myHit = never;
        for (int i = 0; i < mine.flightCount; ++i) {
            myHit = std::min(myHit, landing(mine.flights[static_cast<size_t>(i)], oppExposed, oppCell));
        }
        int hitOnMe = knownHitOnMe;
        for (int i = 0; i < s.opponentFireCount; ++i) {
            const Situation::Fire& f = s.opponentFires[static_cast<size_t>(i)];
            if (f.t < horizon && myHit >= f.t && (u == never || f.t < u || deed == deedIndex(Deed::Duck))) {
                hitOnMe = std::min(hitOnMe, landing(Flight{f.t, f.cell + oppDir, oppDir}, myExposed, myCell));
            }
        }
        if (deed == deedIndex(Deed::Shoot)) {
            const int firesAt = u + lead;
            if (firesAt < horizon && myHit >= firesAt) {
                const int from = oppCell(std::max(firesAt, u));
                hitOnMe = std::min(hitOnMe, landing(Flight{firesAt, from + oppDir, oppDir}, myExposed, myCell));
            }
        }
        int oppFlag = baseFlag;
        if (movesAt < horizon && oppCell(movesAt) == flagCell) oppFlag = std::min(oppFlag, movesAt);
        const int first = std::min({myHit, hitOnMe, mine.flagAt, oppFlag, timeUpAt});
        if (first < horizon) {
            const bool myFlag = mine.flagAt == first;
            const bool theirFlag = oppFlag == first;
            if (myFlag || theirFlag) return myFlag && theirFlag ? 0.0 : myFlag ? 1.0 : -1.0;
            const bool iHit = myHit == first;
            const bool hitMe = hitOnMe == first;
            if (iHit || hitMe) return iHit && hitMe ? 0.0 : iHit ? 1.0 : -1.0;
            // The clock ran out: the fighter nearer the flag takes the round.
            return sign(std::abs(flagCell - oppCell(first)) - std::abs(flagCell - myCell(first)));
        }
        const int myEnd = std::abs(flagCell - myCell(horizon - 1));
        const int oppEnd = std::abs(flagCell - oppCell(horizon - 1));
        double worth = placeWorth(myEnd) - placeWorth(oppEnd) + gunWorth(mine.ammoAtEnd) - standing;
        // Late in the round, where the fighters stand when the clock runs out
        // is most of what there is to play for.
        const double urgency = std::clamp(1.0 - (s.timeLeft - horizon) / 500.0, 0.0, 1.0);
        worth += 0.5 * urgency * urgency * sign(oppEnd - myEnd);
        return worth;
    };

    // Frames past which nothing the opponent begins can change the outcome:
    // I am in cover and my bullets have gone, unless a move would take it to
    // the flag.
    const int settled = std::max(mine.lastShown, mine.lastLanding) + 1;
    const bool oneFromFlag = std::abs(flagCell - seen.cell) <= 1;

    // When it may answer me: I came out of cover on `shown`, it sees that
    // `reaction` frames later and shoots at its first chance; a standing
    // opponent sees my bullet leave (or me come out) and may duck.
    const int shownAt = s.showing ? s.showingSince : mine.firstShown;
    const int answerFrom = shownAt == never ? never : shownAt + odds.reaction;
    int threatSeen = shownAt;
    for (int i = 0; i < mine.flightCount; ++i) threatSeen = std::min(threatSeen, std::max(mine.flights[static_cast<size_t>(i)].from, 0));
    const int dodgeFrom = threatSeen == never ? never : threatSeen + odds.reaction;
    bool answered = false, dodged = false;

    double total = 0;
    double unbegun = 1.0;  // chance the opponent has begun nothing yet
    auto tally = [&](double p, double v) { total += p * v; };
    for (int t = s.hiddenShotFrom; t < horizon && unbegun > 1e-4; ++t) {
        if (t >= settled && t >= 0 && !oneFromFlag) break;
        Deeds d;
        if (t < s.opponentFrom) {
            // A shot may have begun while its picture still showed it standing.
            if (seen.action == Stand && seen.ammo > 0) d.chance[deedIndex(Deed::Shoot)] = odds.shotChance(t, 0);
        } else {
            const Moment& before = o.at(t - 1);
            const Moment& now = o.at(t);
            const int where = before.exposed ? 0 : 1;
            if (now.canShoot) d.chance[deedIndex(Deed::Shoot)] = odds.shotChance(t, where);
            if (now.free) {
                const double moving = odds.moveChance(t, where);
                d.chance[deedIndex(Deed::Roll)] = moving * odds.rollShare;
                d.chance[deedIndex(Deed::Step)] = moving * (1.0 - odds.rollShare);
                if (before.stance && !before.exposed) d.chance[deedIndex(Deed::Rise)] = odds.rise[1];
                if (before.stance && before.exposed) d.chance[deedIndex(Deed::Duck)] = odds.duck[0];
            }
            if (!answered && t >= answerFrom && now.canShoot) {
                answered = true;
                d.chance[deedIndex(Deed::Shoot)] += odds.shootsBack;
            }
            if (!dodged && t >= dodgeFrom && before.stance && before.exposed) {
                dodged = true;
                d.chance[deedIndex(Deed::Duck)] += odds.ducksAway;
            }
            for (int h = 0; h < odds.hunchCount; ++h) {
                const Hunch& hunch = odds.hunches[static_cast<size_t>(h)];
                if (hunch.t == t && (hunch.deed == Deed::Shoot ? now.canShoot : now.free)) {
                    d.chance[deedIndex(hunch.deed)] += hunch.chance;
                }
            }
        }
        double sum = 0;
        for (double c : d.chance) sum += c;
        if (sum <= 0) continue;
        const double scale = sum > 0.95 ? 0.95 / sum : 1.0;
        for (int k = 0; k < deedCount; ++k) {
            const double p = unbegun * d.chance[static_cast<size_t>(k)] * scale;
            if (p > 1e-5) tally(p, outcome(k, t));
        }
        unbegun *= 1.0 - sum * scale;
    }
    tally(unbegun, outcome(-1, never));
    // Frames spent on a move are frames not spent on the next one.
    if (move != Move::Cover) total -= timeWorth * moveLength(move);
    return total;
}

}  // namespace cpu
