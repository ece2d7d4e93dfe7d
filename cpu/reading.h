// The pilot's picture of its opponent, built only from the views it has had
// time to see, as a person learns another player: when it tends to shoot and
// to move (by the time since its last shot or move), when it rises out of
// cover (by the time it has waited there), how often it ducks, how it answers
// a target or a bullet, whether it fires twice in a row, which of the
// pilot's showings it hits, and (for those who read habits) what it did last
// time in the same spot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/lane.h"
#include "cpu/level.h"
#include "cpu/view.h"
#include "fighter/action_tables.h"

namespace cpu {

// What the opponent may begin on a frame.
enum class Deed : uint8_t { Shoot, Roll, Step, Rise, Duck };
constexpr int deedCount = 5;

// Standing in the open, or in cover.
constexpr int standing = 0;
constexpr int inCover = 1;

// The pilot's own ways of showing itself, which the opponent may answer
// differently: standing up (to shoot, or by mistake), moving forward, or a
// low shot that leaves it in its cover pose.
enum class Showing : uint8_t { Upright, Moving, Crouched };
constexpr int showingKinds = 3;
Showing showingOf(int32_t action);

// A guess that the opponent begins `deed` on frame t (counted from the frame
// the pilot chooses keys for), with this chance if it has begun nothing
// before.
struct Hunch {
    int t = 0;
    Deed deed = Deed::Shoot;
    double chance = 0;
};

// Chances by the frames gone since something: one bucket of four frames each.
struct Beat {
    static constexpr int buckets = 50;
    static constexpr int bucketFrames = 4;
    std::array<float, buckets> begun{};   // deeds begun this long after
    std::array<float, buckets> waited{};  // frames the opponent could have begun one this long after

    static int bucketOf(int64_t gap) {
        return static_cast<int>(gap < 0 ? 0 : gap / bucketFrames >= buckets ? buckets - 1 : gap / bucketFrames);
    }
    // Whether a deed was seen begun about this long after, give or take a
    // bucket.
    bool seenAbout(int64_t gap) const;
    void note(int64_t gap, bool began) {
        const auto b = static_cast<size_t>(bucketOf(gap));
        waited[b] += 1;
        if (began) begun[b] += 1;
    }
};

struct Odds {
    // Per-frame chances, standing (0) and in cover (1), before any watching.
    std::array<std::array<double, deedCount>, 2> firstIdea{};
    double duck = 0;  // per frame standing, as watched
    // Shots by the frames since its last shot (or since the fight began when
    // it has not shot yet this round), moves by the frames since its last
    // move (or the start), rises by the frames it has waited in cover.
    // `shotSince`, `moveSince` and `coverSince` are the frames they count
    // from, as t.
    const Beat* shots = nullptr;
    const Beat* moves = nullptr;
    const Beat* rises = nullptr;
    int shotSince = 0;
    int moveSince = 0;
    int coverSince = 0;
    bool shotOpening = true;  // it has not shot yet this round
    double trust = 0;         // frames of watching that weigh as much as the first idea
    double rollShare = 0.5;   // of its moves, the rolls
    // Answers: frames it takes to answer, the chance that it shoots at the
    // pilot showing itself in each way, and that it ducks out of the way of
    // a shot it sees.
    int reaction = 0;
    std::array<double, showingKinds> shootsBack{};
    // My last showing, as t, while it may still be answered (else never).
    int unansweredShowing = never;
    Showing unansweredKind = Showing::Upright;
    double ducksAway = 0.3;
    // How it shoots from cover: frames from the start to the bullet, and how
    // long it stands out (a Shot, or a low shot that fires later).
    int coverShotLead = 0;
    int coverShotLength = 0;
    // Guesses from its habits: a second bullet after one from standing, and
    // what it did last time in this spot.
    std::array<Hunch, 8> hunches{};
    int hunchCount = 0;

    // The chance per frame that it begins a shot or a move on frame t if it
    // has begun none before, standing or in cover; that it rises after this
    // many frames in cover.
    double shotChance(int t, int where) const;
    double moveChance(int t, int where) const;
    double riseChance(int framesInCover) const;
    // Whether what was seen says it may well come out on frame t: it was
    // seen to shoot or move about as long after its last shot or move, or to
    // rise after about as long in cover (`coverFrom` as t, or never).
    bool seenComingOutAbout(int t, int coverFrom) const;
};

class Reading {
public:
    void reset(const LevelTraits& level, int mySide);

    // One more view, frames in order; `frame` is the frame it shows.
    void watch(const View& view, int64_t frame);

    // The odds as of now, the frame the pilot chooses keys for, from what it
    // has watched so far. They point into this reading and hold while it is
    // not watching.
    Odds odds(int64_t now) const;

    // The chance it gives a second bullet after one from standing (for the
    // tests of its lessons).
    double secondShotChance() const;

private:
    struct Tally {
        double events = 0;
        double chances = 0;
    };
    double rate(const Tally& t, double prior, double weight) const;

    void startFight(const View& view, int64_t frame);
    void noteChances(const SeenFighter& o, const SeenFighter& was, int64_t frame);
    void noteCover(const SeenFighter& o, const SeenFighter& was, int64_t frame);
    void notePoseDeeds(const SeenFighter& o, const SeenFighter& was, int64_t frame);
    void noteBullet(const SeenFighter& o, int64_t frame);
    void noteMyShowing(const SeenFighter& mine, const SeenFighter& mineWas, const SeenFighter& o, int64_t frame);
    void noteHitOnMe(const SeenFighter& mine, const SeenFighter& mineWas);  // on a round's last frame
    void noteDeed(int where, Deed deed, int64_t frame, int64_t coverSince);
    void noteShotBegun(int64_t begun, int32_t action, int where);
    void addHunches(Odds& odds, int64_t now) const;

    const LevelTraits* level_ = nullptr;
    int me_ = 0;
    bool seenAny_ = false;
    View last_{};
    int64_t lastFrame_ = 0;

    // Frames watched standing / in cover, and the rises and ducks from each.
    std::array<double, 2> frames_{};
    std::array<double, 2> ducks_{};
    double rolls_ = 0;
    double steps_ = 0;
    // Its shots and moves by the time since the last one; index 0 counts the
    // first of a round from the start of the fight. Its rises by the time
    // spent in cover.
    std::array<Beat, 2> shotBeat_{};
    std::array<Beat, 2> moveBeat_{};
    Beat riseBeat_{};
    int64_t fightStart_ = -1;
    int64_t lastShot_ = -1;
    int64_t lastMove_ = -1;

    std::array<Tally, showingKinds> shootBack_{};
    Tally duckAway_;
    double reactionSum_ = 0;
    double reactionCount_ = 0;

    // My own showing: the frame I last came out of cover and in what way,
    // and whether the opponent answered it yet; my last shot seen leaving.
    int64_t myShowing_ = -1;
    Showing myShowingKind_ = Showing::Upright;
    bool showingAnswered_ = true;
    int64_t myShotSeen_ = -1;
    bool shotDodgeOpen_ = false;

    bool lowFromCover_ = false;  // its last shot from cover was a low one

    // Bullets from a fighter who looks as if standing: the frame the last one
    // left (-1 once it shows anything else), the first bullets, and the
    // second ones that followed by the frames between.
    int64_t standingBullet_ = -1;
    bool standingBulletWasSecond_ = false;
    double firstBullets_ = 0;
    // A Shot may be started again from its restart frame until it ends.
    static constexpr int secondGaps = actions::actionInfo[Shot].endFrame - actions::shotRestartFrom;
    std::array<double, secondGaps> seconds_{};

    // Where it waits in cover since when, and what it did last time it left
    // cover in each spot (its cell, my cell): after how long, and which deed.
    int64_t coverSince_ = -1;
    int64_t lastCoverSince_ = -1;  // as it stood on the previous frame
    struct Habit {
        int16_t wait = -1;
        Deed deed = Deed::Shoot;
    };
    std::array<std::array<Habit, lane::cellCount>, lane::cellCount> habits_{};
    int32_t oppCell_ = 0;
    int32_t myCell_ = 0;
    // Where it was on each of the last few frames, for the shots that show late.
    struct Recent {
        int8_t where = -1;
        int64_t coverSince = -1;
    };
    static constexpr int64_t recentFrames = 8;
    std::array<Recent, recentFrames> recent_{};
};

}  // namespace cpu
