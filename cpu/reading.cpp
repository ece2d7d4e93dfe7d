#include "cpu/reading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "cpu/foresight.h"
#include "fighter/action_tables.h"

namespace cpu {

namespace {

// What a pilot supposes of an opponent it has not seen play: per-frame
// chances of each deed, standing and in cover.
constexpr std::array<std::array<double, deedCount>, 2> firstIdea{{
    // shoot    roll       step       rise       duck
    {1.0 / 25, 1.0 / 400, 1.0 / 400, 0.0, 1.0 / 60},
    {1.0 / 150, 1.0 / 150, 1.0 / 300, 1.0 / 300, 0.0},
}};
// On "FIGHT!" a standing opponent may well shoot at once.
constexpr int64_t openingFrames = 16;
constexpr double openingShot = 1.0 / 15;

// An answer to my showing or my shot counts within this many frames.
constexpr int64_t answerWindow = 45;
constexpr int64_t dodgeWindow = 20;
// A shot begun sooner than this after my showing was not an answer to it:
// no one reacts that fast.
constexpr int64_t quickestAnswer = 2;
// Answers are fewer than frames: a level trusts its first idea of them as
// much as this share of the frames it trusts its first idea of deeds.
constexpr double answerTrustShare = 1.0 / 100;
// Its first idea of the reaction counts as this many answers seen.
constexpr double reactionPriorAnswers = 2.0;
// A hit on me weighs as one more answer than a bullet that missed: a person
// remembers the showing that cost a round.
constexpr double hitLesson = 1.0;

// A bucket of a beat weighs as much as this share of the frames of trust.
constexpr double bucketTrust = 1.0 / 25;

// Before it has seen one, the pilot gives a second bullet after one from
// standing this chance (all of it on the quickest restart).
constexpr double secondShotFirstIdea = 0.05;
// Hunches below this chance are left out.
constexpr double leastHunch = 0.02;
// What it did last time in this spot, it does again about this often.
constexpr double habitTrust = 0.5;

// A deed seen begun so long after something, give or take this many
// buckets of the beat, is a reason to expect one again.
constexpr int evidenceBuckets = 1;

constexpr int16_t longestHabitWait = 30000;  // within its type, and far longer than a round
// Frames further back than this are as long ago as need be counted.
constexpr int64_t longAgo = -100000;
// Of its moves forward, it rolls about half until seen, and two moves seen
// weigh as much as that idea.
constexpr double rollShareFirstIdea = 0.5;
constexpr double rollShareTrust = 2.0;

int whereIs(int32_t action) {
    if (action == Stand || action == Rise) return standing;
    if (action == Hide || action == Duck) return inCover;
    return -1;
}

bool inCoverPose(int32_t action) { return action == Hide || action == Duck; }

// The pictures of a fighter who may have a Shot under way: standing, or the
// Shot itself once its bullet has left.
bool standingPicture(int32_t action) { return action == Stand || action == Shot; }

size_t cellIndex(int32_t cell) { return static_cast<size_t>(std::clamp(cell, lane::firstCell, lane::lastCell)); }

double beatChance(const Beat* beat, int64_t gap, double prior, double trust) {
    if (beat == nullptr || trust <= 0) return prior;
    const auto b = static_cast<size_t>(Beat::bucketOf(gap));
    const double w = trust * bucketTrust;
    return (beat->begun[b] + prior * w) / (beat->waited[b] + w);
}

}  // namespace

Showing showingOf(int32_t action) {
    switch (action) {
    case Step:
    case StepShot:
    case Rolling: return Showing::Moving;
    case DefensiveShot:
    case Rise:
    case Duck: return Showing::Crouched;
    default: return Showing::Upright;
    }
}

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

double Odds::riseChance(int framesInCover) const {
    return beatChance(rises, framesInCover, firstIdea[inCover][static_cast<size_t>(Deed::Rise)], trust);
}

bool Beat::seenAbout(int64_t gap) const {
    const int at = bucketOf(gap);
    for (int b = std::max(at - evidenceBuckets, 0); b <= std::min(at + evidenceBuckets, buckets - 1); ++b) {
        if (begun[static_cast<size_t>(b)] > 0) return true;
    }
    return false;
}

bool Odds::seenComingOutAbout(int t, int coverFrom) const {
    if (shots != nullptr && shots->seenAbout(t - shotSince)) return true;
    if (moves != nullptr && moves->seenAbout(t - moveSince)) return true;
    return rises != nullptr && coverFrom != never && rises->seenAbout(t - coverFrom);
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

void Reading::watch(const View& view, int64_t frame) {
    const bool fighting = view.scene == Scene::Battle && view.phase == Fight;
    const bool wasFighting =
        seenAny_ && last_.scene == Scene::Battle && last_.phase == Fight && frame == lastFrame_ + 1;
    seenAny_ = true;
    if (wasFighting && (view.phase == KO || view.phase == DoubleKO)) {
        // The round's last frame: the bullet that ended it hit me, or not.
        noteHitOnMe(view.fighters[static_cast<size_t>(me_)], last_.fighters[static_cast<size_t>(me_)]);
    }
    if (!fighting || !wasFighting) {
        startFight(view, frame);
        return;
    }
    const int opp = 1 - me_;
    const SeenFighter& o = view.fighters[static_cast<size_t>(opp)];
    const SeenFighter& was = last_.fighters[static_cast<size_t>(opp)];
    const SeenFighter& mine = view.fighters[static_cast<size_t>(me_)];
    oppCell_ = o.cell;
    myCell_ = mine.cell;
    noteChances(o, was, frame);
    noteCover(o, was, frame);
    notePoseDeeds(o, was, frame);
    if (o.ammo < was.ammo) {
        noteBullet(o, frame);
    } else if (!standingPicture(o.action)) {
        standingBullet_ = -1;
    }
    noteMyShowing(mine, last_.fighters[static_cast<size_t>(me_)], o, frame);
    last_ = view;
    lastFrame_ = frame;
}

// Anything but a fight going on, or frames missed: what was under way is
// forgotten, what was learned stays.
void Reading::startFight(const View& view, int64_t frame) {
    const bool fighting = view.scene == Scene::Battle && view.phase == Fight;
    last_ = view;
    lastFrame_ = frame;
    coverSince_ = lastCoverSince_ = -1;
    recent_.fill(Recent{});
    myShowing_ = -1;
    showingAnswered_ = true;
    shotDodgeOpen_ = false;
    standingBullet_ = -1;
    lastShot_ = lastMove_ = -1;
    fightStart_ = fighting ? frame - view.phaseTimer : -1;
}

// The chances it had on this frame: a frame in a stance, a move taken at the
// end of one, a rise from cover.
void Reading::noteChances(const SeenFighter& o, const SeenFighter& was, int64_t frame) {
    const int where = whereIs(was.action);
    if (where >= 0) frames_[static_cast<size_t>(where)] += 1;
    const bool fresh = o.action != was.action || o.frame < was.frame;
    const bool restart = was.action == Shot && was.frame + 1 >= actions::shotRestartFrom;
    if (where >= 0 || fresh || restart) {
        const int64_t moveSince = lastMove_ >= 0 ? lastMove_ : fightStart_;
        moveBeat_[lastMove_ >= 0 ? 1 : 0].waited[static_cast<size_t>(Beat::bucketOf(frame - moveSince))] += 1;
        if (was.ammo > 0) {
            const int64_t shotSince = lastShot_ >= 0 ? lastShot_ : fightStart_;
            shotBeat_[lastShot_ >= 0 ? 1 : 0].waited[static_cast<size_t>(Beat::bucketOf(frame - shotSince))] += 1;
        }
    }
    if (inCoverPose(was.action) && coverSince_ >= 0) riseBeat_.note(frame - coverSince_, o.action == Rise);
}

void Reading::noteCover(const SeenFighter& o, const SeenFighter& was, int64_t frame) {
    if (inCoverPose(o.action) && !inCoverPose(was.action)) coverSince_ = frame;
    if (!inCoverPose(o.action)) coverSince_ = -1;
    recent_[static_cast<size_t>(frame % recentFrames)] = Recent{static_cast<int8_t>(whereIs(o.action)), coverSince_};
}

// Deeds whose first picture shows them. A Shot shows only when its bullet
// leaves (see noteBullet).
void Reading::notePoseDeeds(const SeenFighter& o, const SeenFighter& was, int64_t frame) {
    const int where = whereIs(was.action);
    const bool fresh = o.action != was.action || o.frame < was.frame;
    if (fresh) {
        switch (o.action) {
        case DefensiveShot:
        case StepShot:
            noteDeed(where, Deed::Shoot, frame, lastCoverSince_);
            noteShotBegun(frame, o.action, where);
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
}

// The gauge went down: a bullet left on this frame. One from a fighter who
// looks as if standing is a Shot's, begun its lead earlier, or, soon after
// another such bullet, the Shot started again: the second of two.
void Reading::noteBullet(const SeenFighter& o, int64_t frame) {
    if (!standingPicture(o.action)) {
        standingBullet_ = -1;
        return;
    }
    constexpr int64_t lead = actions::actionInfo[Shot].fireFrame;
    const int64_t gap = standingBullet_ >= 0 ? frame - standingBullet_ : -1;
    if (gap >= lead && gap < lead + secondGaps) {
        if (!standingBulletWasSecond_) seconds_[static_cast<size_t>(gap - lead)] += 1;
        standingBulletWasSecond_ = true;
        standingBullet_ = frame;
        return;
    }
    firstBullets_ += 1;
    standingBullet_ = frame;
    standingBulletWasSecond_ = false;
    const int64_t begun = frame - lead;
    const Recent& before = recent_[static_cast<size_t>((begun - 1) % recentFrames)];
    const int from = before.where < 0 ? standing : before.where;
    noteDeed(from, Deed::Shoot, begun, before.coverSince);
    noteShotBegun(begun, Shot, from);
}

void Reading::noteDeed(int where, Deed deed, int64_t frame, int64_t coverSince) {
    if (where == inCover && deed != Deed::Duck && coverSince >= 0 && frame >= coverSince) {
        Habit& h = habits_[cellIndex(oppCell_)][cellIndex(myCell_)];
        h.wait = static_cast<int16_t>(std::min<int64_t>(frame - coverSince, longestHabitWait));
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
    case Deed::Duck:
        if (where >= 0) ducks_[static_cast<size_t>(where)] += 1;
        if (shotDodgeOpen_ && frame - myShotSeen_ <= dodgeWindow) {
            duckAway_.events += 1;
            shotDodgeOpen_ = false;
        }
        break;
    case Deed::Rise:
    case Deed::Shoot: break;
    }
}

void Reading::noteShotBegun(int64_t begun, int32_t action, int where) {
    const int64_t after = begun - myShowing_;
    if (!showingAnswered_ && myShowing_ >= 0 && after >= quickestAnswer && after <= answerWindow) {
        shootBack_[static_cast<size_t>(myShowingKind_)].events += 1;
        reactionSum_ += static_cast<double>(after);
        reactionCount_ += 1;
        showingAnswered_ = true;
    }
    if (where == inCover) lowFromCover_ = action == DefensiveShot;
    const int which = lastShot_ >= 0 ? 1 : 0;
    const int64_t since = lastShot_ >= 0 ? lastShot_ : fightStart_;
    shotBeat_[static_cast<size_t>(which)].begun[static_cast<size_t>(Beat::bucketOf(begun - since))] += 1;
    lastShot_ = begun;
}

// My showing: out of cover where it could answer with a shot; my shot, which
// a standing opponent may duck.
void Reading::noteMyShowing(const SeenFighter& mine, const SeenFighter& mineWas, const SeenFighter& o, int64_t frame) {
    if (looksExposed(mine.action, mine.frame) && !looksExposed(mineWas.action, mineWas.frame)) {
        myShowing_ = frame;
        myShowingKind_ = showingOf(mine.action);
        showingAnswered_ = !(whereIs(o.action) >= 0 && o.ammo > 0);
        if (!showingAnswered_) shootBack_[static_cast<size_t>(myShowingKind_)].chances += 1;
    }
    if (mine.ammo < mineWas.ammo && whereIs(o.action) == standing) {
        duckAway_.chances += 1;
        shotDodgeOpen_ = true;
        myShotSeen_ = frame;
    }
}

// Knocked down: the way I was showing myself is one it hits.
void Reading::noteHitOnMe(const SeenFighter& mine, const SeenFighter& mineWas) {
    if (!isDown(mine.action) || isDown(mineWas.action)) return;
    Tally& t = shootBack_[static_cast<size_t>(showingOf(mineWas.action))];
    t.events += hitLesson;
    t.chances += hitLesson;
}

double Reading::secondShotChance() const {
    const double trust = level_->learns ? level_->doubleTrust : 0;
    double seconds = 0;
    for (double s : seconds_) seconds += s;
    if (trust <= 0) return secondShotFirstIdea;
    return (seconds + secondShotFirstIdea * trust) / (firstBullets_ + trust);
}

// The second bullet it may yet fire after one from standing (gaps already
// seen to pass without one left out), and what it did last time in this
// spot.
void Reading::addHunches(Odds& odds, int64_t now) const {
    auto add = [&odds](int64_t t, Deed deed, double chance) {
        if (odds.hunchCount == static_cast<int>(odds.hunches.size()) || chance < leastHunch) return;
        if (t < firstForeseen || t > lastForeseen) return;
        odds.hunches[static_cast<size_t>(odds.hunchCount++)] = Hunch{static_cast<int>(t), deed, chance};
    };
    if (standingBullet_ >= 0 && !standingBulletWasSecond_) {
        constexpr int64_t lead = actions::actionInfo[Shot].fireFrame;
        const double trust = level_->learns ? level_->doubleTrust : 0;
        std::array<double, secondGaps> chance{};
        for (size_t g = 0; g < chance.size(); ++g) {
            const double firstIdeaHere = g == 0 ? secondShotFirstIdea : 0.0;
            chance[g] = trust > 0 ? (seconds_[g] + firstIdeaHere * trust) / (firstBullets_ + trust) : firstIdeaHere;
        }
        // Each gap as a chance given that none came before it.
        double left = 1.0;
        for (size_t g = 0; g < chance.size(); ++g) {
            const int64_t firesAt = standingBullet_ + lead + static_cast<int64_t>(g);
            if (firesAt > lastFrame_ && left > 0) add(firesAt - lead - now, Deed::Shoot, chance[g] / left);
            left -= chance[g];
        }
    }
    if (level_->readsSpots && coverSince_ >= 0) {
        const Habit& h = habits_[cellIndex(oppCell_)][cellIndex(myCell_)];
        if (h.wait >= 0) add(coverSince_ + h.wait - now, h.deed, habitTrust);
    }
}

Odds Reading::odds(int64_t now) const {
    Odds odds;
    const LevelTraits& L = *level_;
    odds.firstIdea = firstIdea;
    odds.trust = L.learns ? L.priorFrames : 0.0;
    odds.duck = rate(Tally{ducks_[standing], frames_[standing]}, firstIdea[standing][static_cast<size_t>(Deed::Duck)],
                     L.priorFrames);
    odds.rollShare = rate(Tally{rolls_, rolls_ + steps_}, rollShareFirstIdea, rollShareTrust);
    if (L.learns) {
        odds.shots = &shotBeat_[lastShot_ >= 0 ? 1 : 0];
        odds.moves = &moveBeat_[lastMove_ >= 0 ? 1 : 0];
        odds.rises = &riseBeat_;
    }
    odds.shotOpening = lastShot_ < 0;
    const int64_t shotSince = lastShot_ >= 0 ? lastShot_ : fightStart_;
    const int64_t moveSince = lastMove_ >= 0 ? lastMove_ : fightStart_;
    const auto relative = [now](int64_t frame) { return static_cast<int>(std::max<int64_t>(frame - now, longAgo)); };
    odds.shotSince = relative(shotSince);
    odds.moveSince = relative(moveSince);
    odds.coverSince = coverSince_ >= 0 ? relative(coverSince_) : 0;

    const double answers = L.priorFrames * answerTrustShare;
    for (size_t k = 0; k < odds.shootsBack.size(); ++k)
        odds.shootsBack[k] = rate(shootBack_[k], L.expectsShootBack, answers);
    odds.ducksAway = rate(duckAway_, L.expectsDuck, answers);
    if (!showingAnswered_ && myShowing_ >= 0 && lastFrame_ - myShowing_ <= answerWindow) {
        odds.unansweredShowing = relative(myShowing_);
        odds.unansweredKind = myShowingKind_;
    }
    odds.reaction = L.expectsReaction;
    if (L.learns && reactionCount_ > 0) {
        const double mean =
            (reactionSum_ + L.expectsReaction * reactionPriorAnswers) / (reactionCount_ + reactionPriorAnswers);
        odds.reaction = static_cast<int>(std::lround(mean));
    }
    const actions::ActionInfo& coverShot = actions::actionInfo[lowFromCover_ ? DefensiveShot : Shot];
    odds.coverShotLead = coverShot.fireFrame;
    odds.coverShotLength = coverShot.endFrame;
    addHunches(odds, now);
    return odds;
}

}  // namespace cpu
