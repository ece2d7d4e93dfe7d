#include "cpu/pilot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "cpu/foresight.h"
#include "cpu/judgement.h"
#include "fighter/action_tables.h"
#include "fighter/poses.h"
#include "frame/constants.h"

namespace cpu {

namespace {

// The announcement's last words before the fight: a person holds the back
// key from here so the fight finds them in cover.
constexpr int32_t readyToDuck = 150;
// A Stand picture may hide a Shot begun up to this many frames earlier.
constexpr int hiddenShotFrames = actions::actionInfo[Shot].fireFrame;
// A gullible pilot takes a feint for a rise this far in.
constexpr int32_t feintTakenForRiseAt = 5;
// How far back it looks for the moment it came out of cover.
constexpr int64_t showingRemembered = 40;
// Nothing presses: the opponent is loaded, this many cells or more from the
// flag, and there are this many frames or more on the clock.
constexpr int quietFromFlag = 3;
constexpr int quietClock = 300;

// Of two moves worth about the same, the quicker one leaves more time.
constexpr double aboutTheSame = 0.005;
// A hesitation puts off the next look by this many frames and up to the
// spread more; a whim is never a move worse than waiting by this much.
constexpr int hesitationLeast = 10;
constexpr uint32_t hesitationSpread = 20;
constexpr double whimAtMost = 0.3;

int opponentOf(int side) { return 1 - side; }

// The back key the opponent most likely holds, from its pose: in cover, or
// in a move that ends in cover, it holds it.
Controls guessBackKey(int32_t action) {
    Controls c;
    switch (action) {
    case Stand:
    case Rise:
    case Shot:
    case StepShot: break;
    default: c.hold(Control::Back); break;
    }
    return c;
}

bool quiet(const Situation& s) {
    const Moment& them = s.opponent.at(s.opponentFrom - 1);
    if (them.ammo == 0 || std::abs(lane::flagCell - them.cell) < quietFromFlag || s.timeLeft < quietClock) return false;
    for (int i = 0; i < s.seenBulletCount; ++i) {
        if (s.seenBullets[static_cast<size_t>(i)].side != s.side) return false;
    }
    return true;
}

const int settledStand = spriteSlot(Stand, idleSettledFrom);
const int firstStand = spriteSlot(Stand, 0);

bool showsSettledStand(const SeenFighter& f) { return f.action == Stand && spriteSlot(Stand, f.frame) == settledStand; }
bool showsFirstStand(const SeenFighter& f) { return f.action == Stand && spriteSlot(Stand, f.frame) == firstStand; }

}  // namespace

ComputerPilot::ComputerPilot(int side, int level, uint32_t seed)
    : side_(side), level_(std::clamp(level, minLevel, maxLevel)), nextLevel_(level_), traits_(&levelTraits(level_)) {
    // Its own generator, apart from the game's: the same seed still gives
    // the two sides different hands.
    seedRandom(random_, seed ^ (side == 0 ? 0x52454420u : 0x424C5545u));
}

void ComputerPilot::setLevel(int level) { nextLevel_ = std::clamp(level, minLevel, maxLevel); }

// A draw in [0, 1) from the generator's top 24 bits.
double ComputerPilot::chance() { return static_cast<double>(nextRandom(random_) >> 8) / static_cast<double>(1u << 24); }

int ComputerPilot::drawReaction() {
    const LevelTraits& L = *traits_;
    // Two draws added: most reactions near the mean, a few quick or slow.
    const double u = chance() + chance() - 1.0;
    const int r = L.reactionMean + static_cast<int>(std::lround(u * L.reactionSpread));
    return std::max(r, L.reactionMin);
}

Controls ComputerPilot::send(Controls c) {
    sent_[static_cast<size_t>(now_ % remembered)] = c;
    ++now_;
    return c;
}

void ComputerPilot::beginMatch() {
    inMatch_ = true;
    level_ = nextLevel_;
    traits_ = &levelTraits(level_);
    matchStart_ = now_;
    reading_.reset(*traits_, side_);
    watched_ = now_ - 1;
    lag_ = drawReaction();
    moving_ = false;
    nextLook_ = now_;
    fooledBy_ = feintJudged_ = -1;
}

void ComputerPilot::watchUpTo(int64_t frame) {
    while (watched_ < frame) {
        ++watched_;
        if (watched_ >= matchStart_) reading_.watch(viewOf(watched_), watched_);
    }
}

Controls ComputerPilot::next(const View& shown) {
    const int64_t shownFrame = now_ - 1;
    if (shownFrame >= 0) views_[static_cast<size_t>(shownFrame % remembered)] = shown;
    // On the title the human starts matches; the computer keeps its hands off
    // (its shoot key may be a start key).
    if (shown.scene == Scene::Title) {
        inMatch_ = false;
        return send(Controls{});
    }
    if (!inMatch_) beginMatch();
    return send(fightControls());
}

Controls ComputerPilot::fightControls() {
    const int64_t seenFrame = now_ - lag_;
    if (seenFrame < matchStart_) return Controls{};
    watchUpTo(seenFrame);
    const View& seen = viewOf(seenFrame);
    Controls cover;
    cover.hold(Control::Back);
    if (seen.scene == Scene::Title || seen.phase != Fight) {
        moving_ = false;
        nextLook_ = now_;
        if (seen.phase == Intro && seen.phaseTimer >= readyToDuck) return cover;
        return Controls{};
    }
    if (moving_) {
        const int t = static_cast<int>(now_ - moveStart_);
        if (t < moveLength(move_)) return moveControls(move_, t);
        moving_ = false;
    }
    if (now_ < nextLook_) return cover;
    decide();
    if (!moving_) return cover;
    return moveControls(move_, 0);
}

void ComputerPilot::decide() {
    lag_ = drawReaction();
    const int64_t K = std::max(now_ - lag_, matchStart_);
    watchUpTo(K);
    nextLook_ = now_ + traits_->thinkEvery;
    Situation s;
    if (!believe(K, s)) return;
    const Move move = choose(s);
    if (move == Move::Cover) return;
    move_ = move;
    moveStart_ = now_;
    moving_ = true;
}

bool ComputerPilot::believe(int64_t K, Situation& s) {
    const View& seen = viewOf(K);
    if (seen.scene == Scene::Title || seen.phase != Fight) return false;
    s.side = side_;
    s.timeLeft = std::max(0, framesLeftOnClock(seen.clock) - static_cast<int>(now_ - 1 - K));
    // The bullets seen, in the lane's order, flying on from the next frame.
    for (int i = 0; i < seen.bulletCount; ++i) {
        const SeenBullet& b = seen.bullets[static_cast<size_t>(i)];
        s.addSeenBullet(Flight{b.side, static_cast<int>(K + 1 - now_), b.cell});
    }
    if (!believeMyself(K, s)) return false;
    believeOpponent(K, s);
    return true;
}

// Myself: as last seen, then through the keys I have pressed since, with the
// bullets they fired. False while a move of mine is still running out.
bool ComputerPilot::believeMyself(int64_t K, Situation& s) {
    const View& seen = viewOf(K);
    s.me = rebuildFighter(seen.fighters[static_cast<size_t>(side_)], side_, seen.phase);
    for (int64_t f = K + 1; f < now_; ++f) {
        const int firedFrom = runFrame(s.me, sentOn(f - 1), sentOn(f));
        if (firedFrom >= 0) s.addMyShot(Flight{side_, static_cast<int>(f - now_), firedFrom});
    }
    s.myLast = sentOn(now_ - 1);
    if (!isStance(s.me.action)) {
        nextLook_ = now_ + 1;
        return false;
    }
    s.showing = s.me.exposed != 0;
    if (s.showing) {
        int64_t since = K;
        while (since > matchStart_ && since > now_ - showingRemembered) {
            const View& v = viewOf(since - 1);
            const SeenFighter& f = v.fighters[static_cast<size_t>(side_)];
            if (v.phase != Fight || !looksExposed(f.action, f.frame)) break;
            --since;
        }
        s.showingSince = static_cast<int>(since - now_);
    }
    return true;
}

// The opponent: as last seen (a feint perhaps taken for a rise, a Shot told
// from the standing picture it winds up in), then as it would go on holding
// its keys.
void ComputerPilot::believeOpponent(int64_t K, Situation& s) {
    const int opp = opponentOf(side_);
    const View& seen = viewOf(K);
    SeenFighter them = seen.fighters[static_cast<size_t>(opp)];
    if (them.action == Feint && traits_->gullible > 0) {
        const int64_t begun = K - them.frame;
        if (feintJudged_ != begun) {
            feintJudged_ = begun;
            fooledBy_ = chance() < traits_->gullible ? begun : -1;
        }
        if (fooledBy_ == begun) {
            them.action = Rise;
            them.frame = std::min(them.frame, feintTakenForRiseAt);
        }
    }
    if (const int64_t shotBegun = shotBegunOutOfSight(K); shotBegun >= 0) {
        them.action = Shot;
        them.frame = static_cast<int32_t>(K - shotBegun);
    }
    const int from = static_cast<int>(K + 1 - now_);
    s.hiddenShotFrom = them.action == Stand ? from - hiddenShotFrames : from;
    foreseeOpponent(s, rebuildFighter(them, opp, seen.phase), guessBackKey(them.action), from);
}

// A fighter who springs into the settled standing picture from anything but
// the first standing picture held its full time has begun a Shot, though it
// shows standing until the bullet leaves: the frame the picture came, or -1.
int64_t ComputerPilot::shotBegunOutOfSight(int64_t K) const {
    const int opp = opponentOf(side_);
    auto fighterOn = [&](int64_t f) -> const SeenFighter& { return viewOf(f).fighters[static_cast<size_t>(opp)]; };
    if (!showsSettledStand(fighterOn(K))) return -1;
    int64_t since = K;
    while (since > K - hiddenShotFrames + 1 && since - 1 > matchStart_ && showsSettledStand(fighterOn(since - 1)))
        --since;
    if (since - 1 <= matchStart_ || showsSettledStand(fighterOn(since - 1))) return -1;
    int64_t breath = since - 1;
    while (breath > matchStart_ && since - breath <= idleSettledFrom && showsFirstStand(fighterOn(breath - 1)))
        --breath;
    const bool breathed = showsFirstStand(fighterOn(since - 1)) && since - breath >= idleSettledFrom;
    return breathed ? -1 : since;
}

Move ComputerPilot::choose(const Situation& s) {
    const LevelTraits& L = *traits_;
    const Odds odds = reading_.odds(now_);
    const std::array<bool, moveCount> open = openMoves(s, odds);
    std::array<double, moveCount> worth{};
    Move best = Move::Cover;
    for (int m = 0; m < moveCount; ++m) {
        const auto i = static_cast<size_t>(m);
        if (!open[i]) continue;
        worth[i] = weigh(s, odds, static_cast<Move>(m));
        const double gain = worth[i] - worth[static_cast<size_t>(best)];
        const bool quicker = best != Move::Cover && moveLength(static_cast<Move>(m)) < moveLength(best);
        if (gain > aboutTheSame || (gain > -aboutTheSame && quicker)) best = static_cast<Move>(m);
    }
    const double stay = worth[static_cast<size_t>(Move::Cover)];
    if (best != Move::Cover && worth[static_cast<size_t>(best)] - stay < L.caution) best = Move::Cover;
    if (chance() < L.slip) return slip(open, worth, best);
    // A feint in a quiet moment may draw a shot from a jumpy opponent.
    if (best == Move::Cover && L.feints > 0 && quiet(s) && chance() < L.feints) return Move::Feint;
    return best;
}

// The moves this level knows and the gun allows; a shot only with a reason.
std::array<bool, moveCount> ComputerPilot::openMoves(const Situation& s, const Odds& odds) const {
    const LevelTraits& L = *traits_;
    std::array<bool, moveCount> open{};
    const int ammo = s.me.ammo;
    open[static_cast<size_t>(Move::Cover)] = true;
    open[static_cast<size_t>(Move::Shot)] = ammo > 0;
    open[static_cast<size_t>(Move::DoubleShot)] = ammo >= 2 && L.stepShots;
    open[static_cast<size_t>(Move::LowShot)] = ammo > 0 && L.lowShots;
    open[static_cast<size_t>(Move::Roll)] = L.rolls;
    open[static_cast<size_t>(Move::Step)] = true;
    open[static_cast<size_t>(Move::StepShot)] = ammo > 0 && L.stepShots;
    open[static_cast<size_t>(Move::Reload)] = ammo < fullGun && ammo <= L.reloadAt;
    for (int m = 0; m < moveCount; ++m) {
        const auto move = static_cast<Move>(m);
        if (open[static_cast<size_t>(m)] && firesBullets(move))
            open[static_cast<size_t>(m)] = hasReasonToFire(s, odds, move);
    }
    return open;
}

// A slip: a hesitation, a move picked on a whim among those not much worse
// than waiting, or standing up for a look.
Move ComputerPilot::slip(const std::array<bool, moveCount>& open, const std::array<double, moveCount>& worth,
                         Move best) {
    const LevelTraits& L = *traits_;
    const double kind = chance();
    if (kind < L.slipPeek) return Move::Peek;
    if (kind < L.slipPeek + (1.0 - L.slipPeek) / 2) {
        nextLook_ += hesitationLeast + static_cast<int>(nextRandom(random_) % hesitationSpread);
        return Move::Cover;
    }
    const double stay = worth[static_cast<size_t>(Move::Cover)];
    std::array<Move, moveCount> whims{};
    uint32_t n = 0;
    for (int m = 1; m < moveCount; ++m) {
        if (open[static_cast<size_t>(m)] && worth[static_cast<size_t>(m)] > stay - whimAtMost)
            whims[n++] = static_cast<Move>(m);
    }
    return n > 0 ? whims[nextRandom(random_) % n] : best;
}

}  // namespace cpu
