// The random generator against the reference, and frame pacing on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/random.h"
#include "shell/pacing.h"

namespace {

TEST(Random, MatchesTheReferenceOutput) {
    RandomGenerator r;
    seedRandom(r, 5489u);
    EXPECT_EQ(nextRandom(r), 3499211612u);
    EXPECT_EQ(nextRandom(r), 581869302u);
    for (int i = 2; i < 9999; ++i) nextRandom(r);
    EXPECT_EQ(nextRandom(r), 4123659995u);  // the 10000th output
}

TEST(Random, UnseededDrawsAsIfSeededWith5489) {
    RandomGenerator r;
    EXPECT_EQ(nextRandom(r), 3499211612u);
}

TEST(Random, ACopyDrawsTheSameSequence) {
    RandomGenerator r;
    seedRandom(r, 20261215u);
    for (int i = 0; i < 700; ++i) nextRandom(r);  // past a twist
    RandomGenerator saved = r;
    uint32_t first[5];
    for (uint32_t& v : first) v = nextRandom(r);
    for (uint32_t v : first) EXPECT_EQ(nextRandom(saved), v);
}

// A clock that only moves when the pacing sleeps or polls; sleeps oversleep by
// a fixed amount, like a loaded scheduler.
class FakeClock final : public PacingClock {
public:
    FakeClock(int64_t start, int64_t oversleep) : now_(start), oversleep_(oversleep) {}
    int64_t nowMicros() override { return now_; }
    void sleepMicros(int64_t us) override {
        now_ += us + oversleep_;
        ++sleeps;
    }
    void relax(int64_t remainingUs) override {
        now_ += std::min<int64_t>(30, remainingUs);
        ++polls;
    }
    int64_t now_;
    int64_t oversleep_;
    int sleeps = 0;
    int polls = 0;
    bool coarseTimer = false;
    bool coarse() const override { return coarseTimer; }
};

// Frames in a row, each with the same work: never early, neither by the 17 ms
// nor by the 1 ms after the work, and once the pacing has learnt how late the
// sleeps wake, barely late and with one sleep a frame.
TEST(Pacing, NeverEarlyAndSoonBarelyLate) {
    struct Case {
        int64_t start;
        int64_t workUs;
        int64_t oversleep;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 3000, 80},
        {0, 16000, 0},
        {0, 16990, 500},
        {0, 25000, 0},  // a slow frame: no catching up, just the 1 ms wait
        {0, 25000, 120},
        // around the point where a 31-bit millisecond clock would wrap
        {(int64_t{1} << 31) * 1000 - 5000, 2000, 100},
    };
    constexpr int frames = 60;
    for (const Case& c : cases) {
        FakeClock clock(c.start, c.oversleep);
        int64_t frameStart = c.start;
        const int64_t earliest = std::max<int64_t>(17000, c.workUs + 1000);
        for (int frame = 0; frame < frames; ++frame) {
            clock.now_ += c.workUs;
            const int sleepsBefore = clock.sleeps;
            const int64_t next = paceFrame(clock, frameStart);
            const int64_t interval = next - frameStart;
            frameStart = next;
            ASSERT_GE(interval, earliest) << c.workUs << " frame " << frame;
            if (frame < frames / 2) continue;
            EXPECT_LT(interval, earliest + 40) << c.workUs << " frame " << frame;
            EXPECT_EQ(clock.sleeps - sleepsBefore, 1) << c.workUs << " frame " << frame;
        }
    }
}

TEST(Pacing, AFirstFrameSleepsItsWholeWait) {
    FakeClock clock(0, 0);
    paceFrame(clock, 0);
    EXPECT_EQ(clock.sleeps, 1);
    EXPECT_EQ(clock.polls, 0);
}

// One wake-up delayed by a busy moment leaves the lead close to what the
// sleeps usually overshoot, not at the outlier.
TEST(Pacing, OneLateWakeUpMovesTheLeadLittle) {
    FakeClock clock(0, 60);
    int64_t frameStart = 0;
    for (int frame = 0; frame < 60; ++frame) frameStart = paceFrame(clock, frameStart);
    const int64_t settled = clock.wakeLeadUs;
    EXPECT_GE(settled, 52);
    EXPECT_LE(settled, 68);
    clock.oversleep_ = 5000;
    paceFrame(clock, frameStart);
    EXPECT_LE(clock.wakeLeadUs - settled, 32);
}

// On a coarse timer each sleep wakes up to a millisecond late: the frames
// still keep a 17 ms step on average, one sleep a frame and no polling, and
// none starts before its place in the schedule; a long stall starts afresh.
TEST(Pacing, OnACoarseTimerTheFramesKeepTheirSchedule) {
    FakeClock clock(0, 0);
    clock.coarseTimer = true;
    int64_t frameStart = 0;
    constexpr int frames = 600;
    for (int frame = 1; frame <= frames; ++frame) {
        clock.now_ += 2000;                       // the frame's work
        clock.oversleep_ = (frame * 373) % 1000;  // late by 0 to 999 us
        frameStart = paceFrame(clock, frameStart);
        ASSERT_EQ(frameStart, int64_t{17000} * frame);
        ASSERT_GE(clock.lastWakeUs, frameStart);
        ASSERT_LT(clock.lastWakeUs, frameStart + 1000);
    }
    EXPECT_EQ(clock.sleeps, frames);
    EXPECT_EQ(clock.polls, 0);
    clock.now_ += 500'000;
    const int64_t stalledUntil = clock.now_;
    EXPECT_EQ(paceFrame(clock, frameStart), stalledUntil + 1000);
}

}  // namespace
