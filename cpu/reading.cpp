#include "cpu/reading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "cpu/foresight.h"
#include "fighter/action_tables.h"

namespace cpu {

namespace {

constexpr int standing = 0;
constexpr int inCover = 1;

// What a pilot supposes of an opponent it has not seen play: per-frame
// chances of each deed, standing and in cover.
constexpr std::array<std::array<double, deedCount>, 2> firstIdea{{
    // shoot    roll       step       rise       duck
    {1.0 / 60, 1.0 / 400, 1.0 / 400, 0.0, 1.0 / 60},
    {1.0 / 150, 1.0 / 150, 1.0 / 300, 1.0 / 300, 0.0},
}};
// On "FIGHT!" a standing opponent may well shoot at once.
constexpr int64_t openingFrames = 16;
constexpr double openingShot = 1.0 / 15;

// An answer to my showing or my shot counts within this many frames.
constexpr int64_t answerWindow = 45;
constexpr int64_t dodgeWindow = 20;

// A bucket of a beat weighs as much as this share of the frames of trust.
constexpr double bucketTrust = 1.0 / 25;

int whereIs(int32_t action) {
    if (action == Stand || action == Rise) return standing;
    if (action == Hide || action == Duck) return inCover;
    return -1;
}

bool inCoverPose(int32_t action) { return action == Hide || action == Duck; }

double beatChance(const Beat* beat, int64_t gap, double prior, double trust) {
    if (beat == nullptr || trust <= 0) return prior;
    const int b = Beat::bucketOf(gap);
    const double w = trust * bucketTrust;
    return (beat->begun[static_cast<size_t>(b)] + prior * w) / (beat->waited[static_cast<size_t>(b)] + w);
}

}  // namespace

double Odds::shotChance(int t, int where) const {
    double prior = firstIdea[static_cast<size_t>(where)][static_cast<size_t>(Deed::Shoot)];
    if (shotOpening && t - shotSince < openingFrames && where == standing) prior = openingShot;
    return beatChance(shots, t - shotSince, prior, trust);
}

double Odds::moveChance(int t, int where) const {
    const auto w = static_cast<size_t>(where);
    const double prior = firstIdea[w][static_cast<size_t>(Deed::Roll)] + firstIdea[w][static_cast<size_t>(Deed::Step)];
    return beatChance(moves, t - moveSince, prior, trust);
}

void Reading::reset(const LevelTraits& level, int mySide) {
    *this = Reading{};
    level_ = &level;
    me_ = mySide;
}

double Reading::rate(const Tally& t, double prior, double weight) const {
    if (!level_->learns) return prior;
    return (t.events + prior * weight) / (t.chances + weight);
}

void Reading::noteDeed(int where, Deed deed, int64_t frame, int64_t coverSince) {
    if (where == inCover && deed != Deed::Duck && coverSince >= 0 && frame >= coverSince) {
        Habit& h = habits_[static_cast<size_t>(std::clamp(oppCell_, 0, 12))][static_cast<size_t>(std::clamp(myCell_, 0, 12))];
        h.wait = static_cast<int16_t>(std::min<int64_t>(frame - coverSince, 30000));
        h.deed = deed;
    }
    switch (deed) {
    case Deed::Roll:
    case Deed::Step: {
        (deed == Deed::Roll ? rolls_ : steps_) += 1;
        const int which = lastMove_ >= 0 ? 1 : 0;
        const int64_t since = lastMove_ >= 0 ? lastMove_ : fightStart_;
        moveBeat_[static_cast<size_t>(which)].begun[static_cast<size_t>(Beat::bucketOf(frame - since))] += 1;
        lastMove_ = frame;
        break;
    }
    case Deed::Rise:
        if (where >= 0) rises_[static_cast<size_t>(where)] += 1;
        break;
    case Deed::Duck:
        if (where >= 0) ducks_[static_cast<size_t>(where)] += 1;
        if (shotDodgeOpen_ && frame - myShotSeen_ <= dodgeWindow) {
            duckAway_.events += 1;
            shotDodgeOpen_ = false;
        }
        break;
    case Deed::Shoot: break;
    }
}

void Reading::noteShot(int64_t begun, int32_t action, int where) {
    if (!showingAnswered_ && myShowing_ >= 0 && begun - myShowing_ >= 2 && begun - myShowing_ <= answerWindow) {
        shootBack_.events += 1;
        reactionSum_ += static_cast<double>(begun - myShowing_);
        reactionCount_ += 1;
        showingAnswered_ = true;
    }
    if (where == inCover) lowFromCover_ = action == DefensiveShot;
    const int which = lastShot_ >= 0 ? 1 : 0;
    const int64_t since = lastShot_ >= 0 ? lastShot_ : fightStart_;
    shotBeat_[static_cast<size_t>(which)].begun[static_cast<size_t>(Beat::bucketOf(begun - since))] += 1;
    lastShot_ = begun;
}

void Reading::watch(const View& view, int64_t frame) {
    const bool fighting = view.scene == Scene::Battle && view.phase == Fight;
    const bool wasFighting = seenAny_ && last_.scene == Scene::Battle && last_.phase == Fight && frame == lastFrame_ + 1;
    seenAny_ = true;
    if (!fighting || !wasFighting) {
        last_ = view;
        lastFrame_ = frame;
        coverSince_ = lastCoverSince_ = -1;
        recent_.fill(Recent{});
        myShowing_ = -1;
        showingAnswered_ = true;
        shotDodgeOpen_ = false;
        lastShot_ = lastMove_ = -1;
        fightStart_ = fighting ? frame - view.phaseTimer : -1;
        return;
    }
    const int opp = 1 - me_;
    const SeenFighter& o = view.fighters[static_cast<size_t>(opp)];
    const SeenFighter& was = last_.fighters[static_cast<size_t>(opp)];
    const SeenFighter& mine = view.fighters[static_cast<size_t>(me_)];
    const SeenFighter& mineWas = last_.fighters[static_cast<size_t>(me_)];
    oppCell_ = o.cell;
    myCell_ = mine.cell;
    const int where = whereIs(was.action);
    const bool fresh = o.action != was.action || o.frame < was.frame;

    // The chances it had: a frame in a stance, or a move taken at the end of one.
    if (where >= 0) frames_[static_cast<size_t>(where)] += 1;
    const bool restart = was.action == Shot && was.frame + 1 >= actions::shotRestartFrom;
    if (where >= 0 || fresh || restart) {
        const int64_t moveSince = lastMove_ >= 0 ? lastMove_ : fightStart_;
        moveBeat_[lastMove_ >= 0 ? 1 : 0].waited[static_cast<size_t>(Beat::bucketOf(frame - moveSince))] += 1;
        if (was.ammo > 0) {
            const int64_t shotSince = lastShot_ >= 0 ? lastShot_ : fightStart_;
            shotBeat_[lastShot_ >= 0 ? 1 : 0].waited[static_cast<size_t>(Beat::bucketOf(frame - shotSince))] += 1;
        }
    }
    if (inCoverPose(o.action) && !inCoverPose(was.action)) coverSince_ = frame;
    if (!inCoverPose(o.action)) coverSince_ = -1;
    recent_[static_cast<size_t>(frame % recentFrames)] = Recent{static_cast<int8_t>(whereIs(o.action)), coverSince_};

    // Deeds begun this frame. A Shot shows only when its bullet leaves, so it
    // is put down to the frame it must have begun on, and to where the
    // opponent was just before.
    if (fresh) {
        switch (o.action) {
        case Shot: {
            const int64_t begun = frame - actions::actionInfo[Shot].fireFrame;
            const Recent& before = recent_[static_cast<size_t>((begun - 1) % recentFrames)];
            const int from = before.where < 0 ? standing : before.where;
            noteDeed(from, Deed::Shoot, begun, before.coverSince);
            noteShot(begun, Shot, from);
            break;
        }
        case DefensiveShot:
        case StepShot:
            noteDeed(where, Deed::Shoot, frame, lastCoverSince_);
            noteShot(frame, o.action, where);
            break;
        case Rolling: noteDeed(where, Deed::Roll, frame, lastCoverSince_); break;
        case Step: noteDeed(where, Deed::Step, frame, lastCoverSince_); break;
        case Rise:
            if (where == inCover) noteDeed(where, Deed::Rise, frame, lastCoverSince_);
            break;
        case Duck:
            if (where == standing) noteDeed(where, Deed::Duck, frame, -1);
            break;
        default: break;
        }
    }
    lastCoverSince_ = coverSince_;

    // My showing: out of cover where it could answer with a shot.
    const bool shown = exposedIn(mine.action, mine.frame);
    if (shown && !exposedIn(mineWas.action, mineWas.frame)) {
        myShowing_ = frame;
        showingAnswered_ = !(whereIs(o.action) >= 0 && o.ammo > 0);
        if (!showingAnswered_) shootBack_.chances += 1;
    }
    if (mine.ammo < mineWas.ammo && whereIs(o.action) == standing) {
        duckAway_.chances += 1;
        shotDodgeOpen_ = true;
        myShotSeen_ = frame;
    }
    last_ = view;
    lastFrame_ = frame;
}

Odds Reading::odds(int64_t now) const {
    Odds odds;
    const LevelTraits& L = *level_;
    odds.firstIdea = firstIdea;
    odds.trust = L.learns ? L.priorFrames : 0.0;
    for (size_t w = 0; w < 2; ++w) {
        odds.rise[w] = rate(Tally{rises_[w], frames_[w]}, firstIdea[w][static_cast<size_t>(Deed::Rise)], L.priorFrames);
        odds.duck[w] = rate(Tally{ducks_[w], frames_[w]}, firstIdea[w][static_cast<size_t>(Deed::Duck)], L.priorFrames);
    }
    odds.rollShare = rate(Tally{rolls_, rolls_ + steps_}, 0.5, 2.0);
    if (L.learns) {
        odds.shots = &shotBeat_[lastShot_ >= 0 ? 1 : 0];
        odds.moves = &moveBeat_[lastMove_ >= 0 ? 1 : 0];
    }
    odds.shotOpening = lastShot_ < 0;
    const int64_t shotSince = lastShot_ >= 0 ? lastShot_ : fightStart_;
    const int64_t moveSince = lastMove_ >= 0 ? lastMove_ : fightStart_;
    odds.shotSince = static_cast<int>(std::max<int64_t>(shotSince - now, -100000));
    odds.moveSince = static_cast<int>(std::max<int64_t>(moveSince - now, -100000));

    const double answers = L.priorFrames / 100.0;
    odds.shootsBack = rate(shootBack_, L.expectsShootBack, answers);
    odds.ducksAway = rate(duckAway_, L.expectsDuck, answers);
    odds.reaction = L.expectsReaction;
    if (L.learns && reactionCount_ > 0) {
        const double mean = (reactionSum_ + L.expectsReaction * 2.0) / (reactionCount_ + 2.0);
        odds.reaction = static_cast<int>(std::lround(mean));
    }
    if (lowFromCover_) {
        odds.coverShotLead = actions::actionInfo[DefensiveShot].fireFrame;
        odds.coverShotLength = actions::actionInfo[DefensiveShot].endFrame;
    }
    if (L.readsSpots && coverSince_ >= 0) {
        const Habit& h = habits_[static_cast<size_t>(std::clamp(oppCell_, 0, 12))][static_cast<size_t>(std::clamp(myCell_, 0, 12))];
        const int64_t t = coverSince_ + h.wait - now;
        if (h.wait >= 0 && t >= Track::first && t <= Track::last) {
            odds.hunches[0] = Hunch{static_cast<int>(t), h.deed, 0.5};
            odds.hunchCount = 1;
        }
    }
    return odds;
}

}  // namespace cpu
