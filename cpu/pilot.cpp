#include "cpu/pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>

#include "cpu/foresight.h"
#include "cpu/judgement.h"
#include "screen/sprites.h"

namespace cpu {

namespace {

// The announcement's last words before the fight: a person holds the back
// key from here so the fight finds them in cover.
constexpr int32_t readyToDuck = 150;
// A Stand picture may hide a Shot begun up to this many frames earlier; it
// shows the standing picture from this frame of the stand on.
constexpr int hiddenShotFrames = 6;
constexpr int32_t disguiseFrom = 15;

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

// Nothing presses: the opponent is loaded and far from the flag, there is
// time on the clock, and no bullet of its is on the way.
bool quiet(const Situation& s) {
    const Moment& them = s.opponent.at(s.opponentFrom - 1);
    if (them.ammo == 0 || std::abs(6 - them.cell) <= 2 || s.timeLeft < 300) return false;
    for (int i = 0; i < s.bulletCount; ++i) {
        if (s.bullets[static_cast<size_t>(i)].side != s.side) return false;
    }
    return true;
}

}  // namespace

ComputerPilot::ComputerPilot(int side, int level, uint32_t seed)
    : side_(side),
      level_(std::clamp(level, minLevel, maxLevel)),
      nextLevel_(level_),
      traits_(&levelTraits(level_)) {
    // Its own generator, apart from the game's: the same seed still gives
    // the two sides different hands.
    seedRandom(random_, seed ^ (side == 0 ? 0x52454420u : 0x424C5545u));
}

void ComputerPilot::setLevel(int level) { nextLevel_ = std::clamp(level, minLevel, maxLevel); }

double ComputerPilot::chance() { return static_cast<double>(nextRandom(random_) >> 8) / 16777216.0; }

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
    const int opp = opponentOf(side_);
    const int myDir = side_ == 0 ? 1 : -1;
    s.side = side_;
    s.timeLeft = std::max(0, seen.timeLeft - static_cast<int>(now_ - 1 - K));

    // Bullets seen, where they have flown to since.
    for (int i = 0; i < seen.bulletCount; ++i) {
        SeenBullet b = seen.bullets[static_cast<size_t>(i)];
        b.cell += (b.side == 0 ? 1 : -1) * static_cast<int32_t>(now_ - 1 - K);
        if (b.cell >= 0 && b.cell <= 12 && s.bulletCount < View::maxBullets) s.bullets[static_cast<size_t>(s.bulletCount++)] = b;
    }

    // Myself: as last seen, then through the keys I have pressed since, with
    // the bullets they fired.
    s.me = rebuildFighter(seen.fighters[side_], side_, seen.phase);
    for (int64_t f = K + 1; f < now_; ++f) {
        const int firedFrom = runFrame(s.me, sentOn(f - 1), sentOn(f));
        if (firedFrom < 0) continue;
        const int32_t cell = firedFrom + myDir * static_cast<int32_t>(now_ - f);
        if (cell >= 0 && cell <= 12 && s.bulletCount < View::maxBullets) {
            s.bullets[static_cast<size_t>(s.bulletCount++)] = SeenBullet{cell, side_, 0};
        }
    }
    s.myLast = sentOn(now_ - 1);
    if (!isStance(s.me.action)) {  // a move of mine is still running out
        nextLook_ = now_ + 1;
        return false;
    }
    s.showing = s.me.exposed != 0;
    if (s.showing) {
        int64_t since = K;
        while (since > matchStart_ && since > now_ - 40) {
            const View& v = viewOf(since - 1);
            const SeenFighter& f = v.fighters[static_cast<size_t>(side_)];
            if (v.phase != Fight || !exposedIn(f.action, f.frame)) break;
            --since;
        }
        s.showingSince = static_cast<int>(since - now_);
    }

    // The opponent: as last seen, then as it would go on holding its keys.
    SeenFighter them = seen.fighters[static_cast<size_t>(opp)];
    if (them.action == Fake && traits_->gullible > 0) {
        const int64_t begun = K - them.frame;
        if (feintJudged_ != begun) {
            feintJudged_ = begun;
            fooledBy_ = chance() < traits_->gullible ? begun : -1;
        }
        if (fooledBy_ == begun) {
            them.action = Rise;
            them.frame = std::min(them.frame, 5);
        }
    }
    // A fighter who springs straight into the firing stance has begun a Shot,
    // though the picture is the standing one until the bullet leaves.
    if (them.action == Stand && them.frame >= disguiseFrom && them.frame < disguiseFrom + hiddenShotFrames) {
        const int64_t begun = K - (them.frame - disguiseFrom);
        if (begun - 1 >= matchStart_) {
            const SeenFighter& before = viewOf(begun - 1).fighters[static_cast<size_t>(opp)];
            const bool sameLook =
                before.action == Stand && spriteSlot(Stand, before.frame + 1) == spriteSlot(Stand, disguiseFrom);
            if (!sameLook) {
                them.action = Shot;
                them.frame -= disguiseFrom;
            }
        }
    }
    const int from = static_cast<int>(K + 1 - now_);
    s.hiddenShotFrom = them.action == Stand ? from - hiddenShotFrames : from;
    foreseeOpponent(s, rebuildFighter(them, opp, seen.phase), guessBackKey(them.action), from);
    return true;
}

Move ComputerPilot::choose(const Situation& s) {
    const LevelTraits& L = *traits_;
    const Odds odds = reading_.odds(now_);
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

    // Of two moves worth about the same, the quicker one leaves more time.
    constexpr double aboutTheSame = 0.005;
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

    // Slips: a hesitation, a whim, or standing up for a look.
    if (chance() < L.slip) {
        const double kind = chance();
        if (kind < L.slipPeek) return Move::Peek;
        if (kind < L.slipPeek + (1.0 - L.slipPeek) / 2) {
            nextLook_ += 10 + static_cast<int>(nextRandom(random_) % 20);
            return Move::Cover;
        }
        std::array<Move, moveCount> whims{};
        uint32_t n = 0;
        for (int m = 1; m < moveCount; ++m) {
            if (open[static_cast<size_t>(m)] && worth[static_cast<size_t>(m)] > stay - 0.3) whims[n++] = static_cast<Move>(m);
        }
        return n > 0 ? whims[nextRandom(random_) % n] : best;
    }
    // A feint in a quiet moment may draw a shot from a jumpy opponent.
    if (best == Move::Cover && L.feints > 0 && quiet(s) && chance() < L.feints) return Move::Feint;
    return best;
}

}  // namespace cpu
