#include "cpu/judgement.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "fighter/action_tables.h"

namespace cpu {

namespace {

using lane::flagCell;

// What a frame of the pilot's time is worth: about what a step gains over a
// step's length when the way is clear, at a fraction.
constexpr double timeWorth = 0.0004;
// The deeds of one frame never add up to a certainty: some chance is always
// left that the opponent begins nothing.
constexpr double mostBegunOnAFrame = 0.95;
// Ways of the coming frames less likely than this are not weighed, and once
// the chance that nothing has begun falls below the second, neither are the
// frames after.
constexpr double leastWay = 1e-5;
constexpr double leastUnbegun = 1e-4;
// Late in a round, where the fighters stand when the clock runs out is most
// of what there is to play for: over this many frames before the foresight
// reaches the clock's end, that stake grows to its full size.
constexpr double clockStakeRamp = 500.0;
constexpr double clockStake = 0.5;
// An opponent who has seen the pilot come out answers it (see shootsBack)
// or keeps to what it was doing; it does this share of what it would have
// done unwatched.
constexpr double deedsWhileWatched = 0.2;
// A shot at a fighter in cover has a reason when the opponent was seen to
// come out this many frames or fewer before the bullet would arrive.
constexpr int comingOutReasonFrames = 24;

int distanceToFlag(int cell) { return std::abs(flagCell - cell); }
// One step from the flag: a fighter there wins with its next move.
bool nextToFlag(int cell) { return distanceToFlag(cell) <= 1; }
int sign(int v) { return (v > 0) - (v < 0); }
constexpr int deedIndex(Deed d) { return static_cast<int>(d); }
constexpr int noDeed = -1;

bool inCoverStance(const Moment& m) { return m.action == Hide || m.action == Duck; }
int whereOn(const Moment& m) {
    if (m.stance) return inCoverStance(m) ? inCover : standing;
    return m.exposed ? standing : inCover;
}

// The first frame of an action from which it no longer looks exposed.
int openFor(int32_t action) {
    int f = 0;
    while (f < actions::actionInfo[static_cast<size_t>(action)].endFrame && looksExposed(action, f)) ++f;
    return f;
}

// My fighter through the move and then in cover to the horizon.
struct MyFuture {
    std::array<int8_t, horizon> cell{};
    std::array<bool, horizon> exposed{};
    std::array<Flight, 4> shots{};  // fired by the move
    int shotCount = 0;
    int firstShown = never;  // first frame I stand out
    int lastShown = -1;
    Showing firstShowing = Showing::Upright;
    int flagAt = never;
    int ammoAtEnd = 0;
};

MyFuture foresee(const Situation& s, Move move) {
    MyFuture f;
    Fighter me = s.me;
    Controls before = s.myLast;
    for (int t = 0; t < horizon; ++t) {
        const Controls now = moveControls(move, t);
        const int firedFrom = runFrame(me, before, now);
        before = now;
        const auto i = static_cast<size_t>(t);
        f.cell[i] = static_cast<int8_t>(me.pos);
        const bool shown = me.invincible == 0 && looksExposed(me.action, me.frame);
        f.exposed[i] = shown;
        if (shown) {
            if (f.firstShown == never) f.firstShown = t, f.firstShowing = showingOf(me.action);
            f.lastShown = t;
        }
        if (firedFrom >= 0 && f.shotCount < static_cast<int>(f.shots.size())) {
            f.shots[static_cast<size_t>(f.shotCount++)] = Flight{s.side, t, firedFrom};
        }
        if (me.pos == flagCell && f.flagAt == never) f.flagAt = t;
    }
    f.ammoAtEnd = me.ammo;
    return f;
}

class MyWay : public Target {
public:
    explicit MyWay(const MyFuture& f) : f_(f) {}
    int cellAt(int t) const override { return f_.cell[index(t)]; }
    bool exposedAt(int t) const override { return t >= 0 && t < horizon && f_.exposed[index(t)]; }

private:
    static size_t index(int t) { return static_cast<size_t>(std::clamp(t, 0, horizon - 1)); }
    const MyFuture& f_;
};

constexpr int riseFrames = actions::stanceChanges[0].length;
static_assert(actions::stanceChanges[0].change == Rise);

// How long a deed keeps the opponent exposed from its start, and
// when it moves it one cell.
struct DeedShape {
    int shownFor;
    int movesAt;
};

// The opponent's frames when it begins `deed` on frame u (u = never: it only
// does what it was seen doing).
class TheirWay : public Target {
public:
    TheirWay(const Situation& s, const Odds& odds, int deed, int u) : o_(s.opponent), u_(u) {
        const int from = s.opponentFrom;
        dir_ = bulletDirection(otherSide(sideAt(s.side)));
        if (u == never) return;
        baseCell_ = o_.at(std::max(u, from - 1)).cell;
        const bool fromCover = u >= from && !o_.at(u - 1).exposed;
        static const DeedShape roll{openFor(Rolling), actions::actionInfo[Rolling].endFrame};
        static const DeedShape step{openFor(Step), actions::actionInfo[Step].endFrame};
        switch (deed) {
        case deedIndex(Deed::Shoot): {
            const int lead = fromCover ? odds.coverShotLead : actions::actionInfo[Shot].fireFrame;
            const int length = fromCover ? odds.coverShotLength : actions::actionInfo[Shot].endFrame;
            shownFrom_ = u;
            shownTo_ = coveredFrom_ = u + length;
            firesAt_ = u + lead;
            break;
        }
        case deedIndex(Deed::Roll):
        case deedIndex(Deed::Step): {
            const DeedShape& shape = deed == deedIndex(Deed::Roll) ? roll : step;
            shownFrom_ = u;
            shownTo_ = coveredFrom_ = u + shape.shownFor;
            movesAt_ = u + shape.movesAt;
            break;
        }
        case deedIndex(Deed::Rise):
            // One rises to shoot: the shot follows as soon as it stands.
            shownFrom_ = u;
            if (o_.at(std::max(u, from - 1)).ammo > 0) firesAt_ = u + riseFrames + actions::actionInfo[Shot].fireFrame;
            break;
        case deedIndex(Deed::Duck): coveredFrom_ = u; break;
        default: break;
        }
    }

    int cellAt(int t) const override {
        if (u_ == never || t < u_) return o_.at(std::min(t, Track::last)).cell;
        return baseCell_ + (t >= movesAt_ ? dir_ : 0);
    }
    bool exposedAt(int t) const override {
        if (t >= shownFrom_ && t < shownTo_) return true;
        if (t >= coveredFrom_) return false;
        return o_.at(std::min(t, Track::last)).exposed;
    }
    int firesAt() const { return firesAt_; }
    int movesAt() const { return movesAt_; }

private:
    const Track& o_;
    int u_;
    int dir_ = 1;
    int baseCell_ = 0;
    int shownFrom_ = never;
    int shownTo_ = never;
    int coveredFrom_ = never;
    int movesAt_ = never;
    int firesAt_ = never;
};

// Where the opponent stands as it was foreseen, open to any bullet.
class Anywhere : public Target {
public:
    explicit Anywhere(const Track& o) : o_(o) {}
    int cellAt(int t) const override { return o_.at(std::min(t, Track::last)).cell; }
    bool exposedAt(int) const override { return true; }

private:
    const Track& o_;
};

class AsForeseen : public Target {
public:
    explicit AsForeseen(const Track& o) : o_(o) {}
    int cellAt(int t) const override { return o_.at(std::min(t, Track::last)).cell; }
    bool exposedAt(int t) const override { return o_.at(std::min(t, Track::last)).exposed; }

private:
    const Track& o_;
};

struct Deeds {
    std::array<double, deedCount> chance{};
};

// Bullets fired after the last picture, joined to a lane in the order the
// rules queue them: by the frame they leave, red's first on a frame, as the
// fighters update.
class Firing {
public:
    void add(const Flight& f) {
        if (count_ < static_cast<int>(fired_.size())) fired_[static_cast<size_t>(count_++)] = f;
    }
    template <size_t N>
    void add(const std::array<Flight, N>& flights, int count) {
        for (int i = 0; i < count; ++i) add(flights[static_cast<size_t>(i)]);
    }
    void joinTo(Lane& lane) {
        std::sort(fired_.begin(), fired_.begin() + count_, [](const Flight& a, const Flight& b) {
            return a.from != b.from ? a.from < b.from : a.side < b.side;
        });
        for (int i = 0; i < count_; ++i) lane.add(fired_[static_cast<size_t>(i)]);
    }

private:
    std::array<Flight, 16> fired_{};
    int count_ = 0;
};

Lane seenLane(const Situation& s) {
    Lane lane;
    for (int i = 0; i < s.seenBulletCount; ++i) lane.add(s.seenBullets[static_cast<size_t>(i)]);
    return lane;
}

// Mine behind the bullets seen: those fired since the picture and the move's.
Lane myLane(const Lane& seen, const Situation& s, const MyFuture& mine) {
    Lane lane(seen.leaving());
    Firing fired;
    fired.add(s.myShots, s.myShotCount);
    fired.add(mine.shots, mine.shotCount);
    fired.joinTo(lane);
    return lane;
}

// One weighing of one move: the pilot's future through it, the frames the
// opponent may begin something on and how each way ends.
class Weighing {
public:
    Weighing(const Situation& s, const Odds& odds, Move move)
        : s_(s),
          odds_(odds),
          mine_(foresee(s, move)),
          myWay_(mine_),
          seen_(s.opponent.at(s.opponentFrom - 1)),
          seenLane_(seenLane(s)),
          myLane_(myLane(seenLane_, s, mine_)) {
        for (int i = 0; i < seenLane_.count(); ++i) {
            const Path& p = seenLane_.path(i);
            if (p.side() != s.side) seenHitOnMe_ = std::min(seenHitOnMe_, p.landing(myWay_, horizon));
        }
        for (int t = 0; t < horizon && baseFlag_ == never; ++t) {
            if (s.opponent.at(t).cell == flagCell) baseFlag_ = t;
        }
        timeUpAt_ = std::max(s.timeLeft - 1, 0);
        standing_ = placeWorth(distanceToFlag(s.me.pos)) - placeWorth(distanceToFlag(seen_.cell)) + gunWorth(s.me.ammo);
        settled_ = std::max(mine_.lastShown, lastOfMyBullets()) + 1;
        oneFromFlag_ = nextToFlag(seen_.cell);
        coverFrom_ = inCoverStance(seen_) ? odds.coverSince : never;
        foreseeAnswers();
    }

    double expected() {
        double total = 0;
        double unbegun = 1.0;  // chance the opponent has begun nothing yet
        for (int t = s_.hiddenShotFrom; t < horizon && unbegun > leastUnbegun; ++t) {
            // Past this nothing the opponent begins changes the outcome: I am
            // in cover and my bullets have gone, unless a move would take it
            // to the flag.
            if (t >= settled_ && t >= 0 && !oneFromFlag_) break;
            const Deeds d = chancesOn(t);
            double sum = 0;
            for (double c : d.chance) sum += c;
            if (sum <= 0) continue;
            const double scale = sum > mostBegunOnAFrame ? mostBegunOnAFrame / sum : 1.0;
            for (int k = 0; k < deedCount; ++k) {
                const double p = unbegun * d.chance[static_cast<size_t>(k)] * scale;
                if (p > leastWay) total += p * outcome(k, t);
            }
            unbegun *= 1.0 - sum * scale;
        }
        return total + unbegun * outcome(noDeed, never);
    }

private:
    // It may answer me: I came out of cover on `shownAt` (or did a moment
    // ago), it sees that its reaction later and shoots at its first chance
    // once my bullets have passed; a standing opponent sees my bullet leave
    // (or me come out) and may duck.
    void foreseeAnswers() {
        const int shownAt = s_.showing ? s_.showingSince : mine_.firstShown;
        showing_ = s_.showing ? showingOf(s_.me.action) : mine_.firstShowing;
        answerFrom_ = shownAt == never ? never : shownAt + odds_.reaction;
        seesMeFrom_ = answerFrom_;
        if (odds_.unansweredShowing != never && odds_.unansweredShowing + odds_.reaction < answerFrom_) {
            answerFrom_ = odds_.unansweredShowing + odds_.reaction;
            showing_ = odds_.unansweredKind;
        }
        answerFrom_ = afterMyBulletsPass(answerFrom_);
        int threatSeen = shownAt;
        for (int i = 0; i < mine_.shotCount; ++i)
            threatSeen = std::min(threatSeen, std::max(mine_.shots[static_cast<size_t>(i)].from, 0));
        dodgeFrom_ = threatSeen == never ? never : threatSeen + odds_.reaction;
    }

    int lastOfMyBullets() const {
        int last = -1;
        for (const Lane* lane : {&seenLane_, &myLane_}) {
            for (int i = 0; i < lane->count(); ++i) {
                const Path& p = lane->path(i);
                if (p.side() == s_.side) last = std::max(last, std::min(p.leaves(), horizon));
            }
        }
        return last;
    }

    // An answer waits for my bullets it sees coming to pass by: the first
    // frame from `from` on when those fired before it have gone past.
    int afterMyBulletsPass(int from) const {
        if (from == never) return never;
        const Anywhere there(s_.opponent);
        int after = from;
        for (const Lane* lane : {&seenLane_, &myLane_}) {
            for (int i = 0; i < lane->count(); ++i) {
                const Path& p = lane->path(i);
                if (p.side() != s_.side || p.from() >= from) continue;
                // It meets a fighter on its cell and one past it.
                const int arrives = p.landing(there, horizon);
                if (arrives != never) after = std::max(after, arrives + 2);
            }
        }
        return after;
    }

    // What the opponent may begin on frame t, if it has begun nothing before.
    Deeds chancesOn(int t) {
        Deeds d;
        if (t < s_.opponentFrom) {
            // Frames not seen yet: a shot may have begun while its picture
            // still showed it standing.
            if (seen_.action == Stand && seen_.ammo > 0) {
                d.chance[deedIndex(Deed::Shoot)] = odds_.shotChance(t, standing) + hunchOn(t, Deed::Shoot);
            }
            return d;
        }
        const Moment& before = s_.opponent.at(t - 1);
        const Moment& now = s_.opponent.at(t);
        if (inCoverStance(before) && coverFrom_ == never) coverFrom_ = t - 1;
        if (!inCoverStance(before)) coverFrom_ = never;
        addItsOwnDeeds(t, before, now, d);
        addAnswers(t, before, now, d);
        return d;
    }

    // What it does of its own accord, by its habits and its beat; once it
    // sees me out, mostly it answers or keeps to what it was doing.
    void addItsOwnDeeds(int t, const Moment& before, const Moment& now, Deeds& d) const {
        const int where = whereOn(before);
        const double unwatched = t >= seesMeFrom_ ? deedsWhileWatched : 1.0;
        if (now.canShoot)
            d.chance[deedIndex(Deed::Shoot)] = unwatched * odds_.shotChance(t, where) + hunchOn(t, Deed::Shoot);
        if (!now.free) return;
        const double moving = unwatched * odds_.moveChance(t, where);
        d.chance[deedIndex(Deed::Roll)] = moving * odds_.rollShare + hunchOn(t, Deed::Roll);
        d.chance[deedIndex(Deed::Step)] = moving * (1.0 - odds_.rollShare) + hunchOn(t, Deed::Step);
        if (before.stance && inCoverStance(before)) {
            d.chance[deedIndex(Deed::Rise)] = unwatched * odds_.riseChance(t - coverFrom_) + hunchOn(t, Deed::Rise);
        }
        if (before.stance && !inCoverStance(before)) d.chance[deedIndex(Deed::Duck)] = odds_.duck;
    }

    void addAnswers(int t, const Moment& before, const Moment& now, Deeds& d) {
        if (!answered_ && t >= answerFrom_ && now.canShoot) {
            answered_ = true;
            d.chance[deedIndex(Deed::Shoot)] += odds_.shootsBack[static_cast<size_t>(showing_)];
        }
        if (!dodged_ && t >= dodgeFrom_ && before.stance && !inCoverStance(before)) {
            dodged_ = true;
            d.chance[deedIndex(Deed::Duck)] += odds_.ducksAway;
        }
    }

    double hunchOn(int t, Deed deed) const {
        double chance = 0;
        for (int h = 0; h < odds_.hunchCount; ++h) {
            const Hunch& hunch = odds_.hunches[static_cast<size_t>(h)];
            if (hunch.t == t && hunch.deed == deed) chance += hunch.chance;
        }
        return chance;
    }

    // How one way of the coming frames ends.
    double outcome(int deed, int u) const {
        const TheirWay way(s_, odds_, deed, u);
        const Lane fired = firedIn(way, u);
        int myHit = never, hitOnMe = seenHitOnMe_;
        for (int i = 0; i < seenLane_.count(); ++i) {
            const Path& p = seenLane_.path(i);
            if (p.side() == s_.side) myHit = std::min(myHit, p.landing(way, horizon));
        }
        for (int i = 0; i < fired.count(); ++i) {
            const Path& p = fired.path(i);
            if (p.side() == s_.side) {
                myHit = std::min(myHit, p.landing(way, horizon));
            } else {
                hitOnMe = std::min(hitOnMe, p.landing(myWay_, horizon));
            }
        }
        int theirFlag = baseFlag_ < u ? baseFlag_ : never;
        if (way.movesAt() < horizon && way.cellAt(way.movesAt()) == flagCell)
            theirFlag = std::min(theirFlag, way.movesAt());
        const int first = std::min({myHit, hitOnMe, mine_.flagAt, theirFlag, timeUpAt_});
        if (first >= horizon) return undecidedWorth(way);
        const bool myFlag = mine_.flagAt == first;
        if (myFlag || theirFlag == first) return myFlag && theirFlag == first ? 0.0 : myFlag ? 1.0 : -1.0;
        const bool iHit = myHit == first;
        if (iHit || hitOnMe == first) return iHit && hitOnMe == first ? 0.0 : iHit ? 1.0 : -1.0;
        // The clock ran out: the fighter nearer the flag takes the round.
        return sign(distanceToFlag(way.cellAt(first)) - distanceToFlag(myWay_.cellAt(first)));
    }

    // The bullets fired behind those seen in this way: mine, the shots it was
    // seen winding up (those it fires up to the frame it begins the deed)
    // and the deed's.
    Lane firedIn(const TheirWay& way, int u) const {
        Lane lane(seenLane_.leaving());
        Firing fired;
        fired.add(s_.myShots, s_.myShotCount);
        fired.add(mine_.shots, mine_.shotCount);
        const int opp = 1 - s_.side;
        for (int i = 0; i < s_.opponentFireCount; ++i) {
            const Situation::Fire& f = s_.opponentFires[static_cast<size_t>(i)];
            if (f.t <= u) fired.add(Flight{opp, f.t, f.cell});
        }
        if (way.firesAt() < horizon) fired.add(Flight{opp, way.firesAt(), way.cellAt(way.firesAt())});
        fired.joinTo(lane);
        return lane;
    }

    double undecidedWorth(const TheirWay& way) const {
        const int myEnd = distanceToFlag(myWay_.cellAt(horizon - 1));
        const int theirEnd = distanceToFlag(way.cellAt(horizon - 1));
        double worth = placeWorth(myEnd) - placeWorth(theirEnd) + gunWorth(mine_.ammoAtEnd) - standing_;
        const double urgency = std::clamp(1.0 - (s_.timeLeft - horizon) / clockStakeRamp, 0.0, 1.0);
        return worth + clockStake * urgency * urgency * sign(theirEnd - myEnd);
    }

    const Situation& s_;
    const Odds& odds_;
    const MyFuture mine_;
    const MyWay myWay_;
    const Moment& seen_;
    const Lane seenLane_;
    const Lane myLane_;        // mine behind those seen, without the opponent's to come
    int seenHitOnMe_ = never;  // the first hit on me of its bullets seen
    int baseFlag_ = never;
    int timeUpAt_ = 0;
    double standing_ = 0;
    int settled_ = 0;
    bool oneFromFlag_ = false;
    Showing showing_ = Showing::Upright;
    int answerFrom_ = never;
    int seesMeFrom_ = never;  // the opponent has seen me out from this frame
    int dodgeFrom_ = never;
    int coverFrom_ = never;
    bool answered_ = false;
    bool dodged_ = false;
};

}  // namespace

void Situation::addSeenBullet(const Flight& f) {
    if (seenBulletCount < static_cast<int>(seenBullets.size())) seenBullets[static_cast<size_t>(seenBulletCount++)] = f;
}

void Situation::addMyShot(const Flight& f) {
    if (myShotCount < static_cast<int>(myShots.size())) myShots[static_cast<size_t>(myShotCount++)] = f;
}

double placeWorth(int distance) {
    // By cells from the flag, a round-start cell being worth nothing.
    static constexpr std::array<double, lane::flagCell - lane::firstCell + 1> worth{1.0,  0.40, 0.27, 0.18,
                                                                                    0.11, 0.05, 0.0};
    return worth[static_cast<size_t>(std::clamp(distance, 0, static_cast<int>(worth.size()) - 1))];
}

double gunWorth(int ammo) {
    // An empty gun must be reloaded, and while it is the opponent walks free.
    static constexpr std::array<double, fullGun + 1> worth{-0.30, -0.03, 0.06, 0.12, 0.16, 0.18};
    return worth[static_cast<size_t>(std::clamp(ammo, 0, fullGun))];
}

void foreseeOpponent(Situation& s, Fighter o, Controls held, int from) {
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
    Weighing w(s, odds, move);
    double total = w.expected();
    // Frames spent on a move are frames not spent on the next one.
    if (move != Move::Cover) total -= timeWorth * moveLength(move);
    return total;
}

bool hasReasonToFire(const Situation& s, const Odds& odds, Move move) {
    if (!firesBullets(move)) return true;
    const Moment& seen = s.opponent.at(s.opponentFrom - 1);
    // Out of cover, or one move from the flag: a target as it is.
    if (looksExposed(seen.action, seen.frame) || nextToFlag(seen.cell)) return true;
    const Lane lane = myLane(seenLane(s), s, foresee(s, move));
    const AsForeseen foreseen(s.opponent);
    const Anywhere anywhere(s.opponent);
    const int coverSince = inCoverStance(seen) ? odds.coverSince : never;
    for (int i = 0; i < lane.count(); ++i) {
        const Path& p = lane.path(i);
        if (p.side() != s.side || p.from() < 0) continue;
        if (p.landing(foreseen, horizon) != never) return true;
        const int arrives = p.landing(anywhere, horizon);
        if (arrives == never) continue;
        for (int h = 0; h < odds.hunchCount; ++h) {
            const Hunch& hunch = odds.hunches[static_cast<size_t>(h)];
            if (hunch.deed != Deed::Duck && hunch.t <= arrives && hunch.t >= arrives - comingOutReasonFrames)
                return true;
        }
        for (int t = arrives - comingOutReasonFrames; t <= arrives; ++t) {
            if (odds.seenComingOutAbout(t, coverSince)) return true;
        }
    }
    return false;
}

}  // namespace cpu
