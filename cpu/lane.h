// The bullets as the pilot foresees them: one cell a frame along the lane in
// the order they were fired, and, as the rules have it, when one leaves the
// lane the bullets behind it wait where they are for that frame.
#pragma once

#include <array>
#include <bitset>

#include "frame/constants.h"

namespace cpu {

// The frames the pilot foresees, counted from the frame it chooses keys for
// (0); negative ones were played but are not seen yet (as far back as its
// slowest reaction and a Shot begun out of sight reach).
constexpr int firstForeseen = -48;
constexpr int lastForeseen = 111;
// A frame later than any foreseen: a thing that does not happen in sight.
constexpr int never = 1 << 20;

// A bullet on the lane: on `cell` before the pass of frame `from` moves it.
// A bullet fired on frame f is on its shooter's cell before f's pass.
struct Flight {
    int side = 0;
    int from = 0;
    int cell = 0;
};

// Frames on which some bullet leaves the lane.
class Holds {
public:
    void add(int t) {
        if (t >= firstForeseen && t <= lastForeseen) bits_.set(static_cast<size_t>(t - firstForeseen));
    }
    bool has(int t) const {
        return t >= firstForeseen && t <= lastForeseen && bits_.test(static_cast<size_t>(t - firstForeseen));
    }

private:
    std::bitset<lastForeseen - firstForeseen + 1> bits_;
};

// Where a fighter stands and whether a bullet reaching it on frame t hits.
class Target {
public:
    virtual ~Target() = default;
    virtual int cellAt(int t) const = 0;
    virtual bool exposedAt(int t) const = 0;
};

// One bullet's way, given the frames on which the bullets ahead of it leave.
class Path {
public:
    Path() = default;
    Path(const Flight& flight, const Holds& ahead);

    int side() const { return flight_.side; }
    int from() const { return flight_.from; }
    // The frame whose pass takes it off the lane, or `never` in sight.
    int leaves() const { return leaves_; }
    // Its cell after frame t's pass (off the lane from `leaves` on).
    int cellAfter(int t) const;
    // The first frame from 0 up to `until` (not included) on which its pass
    // brings it to the target's cell, or one cell past it, while the target is
    // exposed; `never` if none.
    int landing(const Target& target, int until) const;

private:
    Flight flight_{};
    Holds ahead_;
    int leaves_ = never;
};

// The bullets of a lane in the order the rules move them.
class Lane {
public:
    static constexpr int capacity = 20;  // every bullet seen, or all those fired after

    Lane() = default;
    // A lane of bullets that come behind others, which leave on `ahead`.
    explicit Lane(const Holds& ahead) : leaving_(ahead) {}

    // Adds a bullet behind every one added before.
    void add(const Flight& flight);
    // The frames on which its bullets (and those ahead of them) leave.
    const Holds& leaving() const { return leaving_; }
    int count() const { return count_; }
    const Path& path(int i) const { return paths_[static_cast<size_t>(i)]; }

private:
    std::array<Path, capacity> paths_{};
    int count_ = 0;
    Holds leaving_;  // frames on which one of them leaves, holding the rest
};

}  // namespace cpu
