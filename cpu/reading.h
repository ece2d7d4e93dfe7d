// The pilot's picture of its opponent: when it tends to shoot and to move
// (by the time since its last shot or move), how often it rises and ducks,
// how it answers a target or a bullet, and (for those who read habits) what
// it did last time in the same spot. Built only from the views the pilot has
// had time to see.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/level.h"
#include "cpu/view.h"

namespace cpu {

// What the opponent may begin on a frame.
enum class Deed : uint8_t { Shoot, Roll, Step, Rise, Duck };
constexpr int deedCount = 5;

// A guess that the opponent begins `deed` on frame t (counted from the frame
// the pilot chooses keys for), with this chance.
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
};

struct Odds {
    // Per-frame chances, standing (0) and in cover (1), before any watching.
    std::array<std::array<double, deedCount>, 2> firstIdea{};
    // Rises and ducks as watched, per frame standing (0) or in cover (1).
    std::array<double, 2> rise{};
    std::array<double, 2> duck{};
    // Shots by the frames since its last shot (or since the fight began when
    // it has not shot yet this round), and moves by the frames since its
    // last move (or the start). `shotSince` and `moveSince` are those frames,
    // as t.
    const Beat* shots = nullptr;
    const Beat* moves = nullptr;
    int shotSince = 0;
    int moveSince = 0;
    bool shotOpening = true;  // it has not shot yet this round
    double trust = 0;       // frames of watching that weigh as much as the first idea
    double rollShare = 0.5; // of its moves, the rolls
    // Answers: frames it takes to answer, and the chance that it shoots at a
    // target that shows itself, or ducks out of the way of a shot it sees.
    int reaction = 12;
    double shootsBack = 0.5;
    double ducksAway = 0.3;
    // How it shoots from cover: frames from the start to the bullet, and how
    // long it stands out (a Shot, or a low shot that fires later).
    int coverShotLead = 6;
    int coverShotLength = 30;
    std::array<Hunch, 2> hunches{};
    int hunchCount = 0;

    // The chance per frame that it begins a shot, or a move, on frame t if
    // it has begun none before, standing or in cover.
    double shotChance(int t, int where) const;
    double moveChance(int t, int where) const;
};

class Reading {
public:
    void reset(const LevelTraits& level, int mySide);

    // One more view, frames in order; `frame` is the frame it shows.
    void watch(const View& view, int64_t frame);

    // The odds as of now, the frame the pilot chooses keys for. They point
    // into this reading and hold while it is not watching.
    Odds odds(int64_t now) const;

private:
    struct Tally {
        double events = 0;
        double chances = 0;
    };
    double rate(const Tally& t, double prior, double weight) const;
    void noteDeed(int where, Deed deed, int64_t frame, int64_t coverSince);
    void noteShot(int64_t begun, int32_t action, int where);

    const LevelTraits* level_ = nullptr;
    int me_ = 0;
    bool seenAny_ = false;
    View last_{};
    int64_t lastFrame_ = 0;

    // Frames watched standing / in cover, and the rises and ducks from each.
    std::array<double, 2> frames_{};
    std::array<double, 2> rises_{};
    std::array<double, 2> ducks_{};
    double rolls_ = 0;
    double steps_ = 0;
    // Its shots and moves by the time since the last one; index 0 counts the
    // first of a round from the start of the fight.
    std::array<Beat, 2> shotBeat_{};
    std::array<Beat, 2> moveBeat_{};
    int64_t fightStart_ = -1;
    int64_t lastShot_ = -1;
    int64_t lastMove_ = -1;

    Tally shootBack_;
    Tally duckAway_;
    double reactionSum_ = 0;
    double reactionCount_ = 0;

    // My own showing: the frame I last came out of cover, and whether the
    // opponent answered it yet; my last shot seen leaving.
    int64_t myShowing_ = -1;
    bool showingAnswered_ = true;
    int64_t myShotSeen_ = -1;
    bool shotDodgeOpen_ = false;

    bool lowFromCover_ = false;  // its last shot from cover was a low one

    // Where it waits in cover since when, and what it did last time it left
    // cover in each spot (its cell, my cell): after how long, and which deed.
    int64_t coverSince_ = -1;
    int64_t lastCoverSince_ = -1;  // as it stood on the previous frame
    struct Habit {
        int16_t wait = -1;
        Deed deed = Deed::Shoot;
    };
    std::array<std::array<Habit, 13>, 13> habits_{};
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
