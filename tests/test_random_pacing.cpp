// The random generator against the reference, and frame pacing on a fake clock.
#include <gtest/gtest.h>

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
    void waitOneMs() override { now_ += 1000; }
    void relax() override {
        now_ += 30;
        ++polls;
    }
    int64_t now_;
    int64_t oversleep_;
    int sleeps = 0;
    int polls = 0;
};

TEST(Pacing, NeverEarlyAndNeverMuchLate) {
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
        // around the point where a 31-bit millisecond clock would wrap
        {(int64_t{1} << 31) * 1000 - 5000, 2000, 100},
    };
    for (const Case& c : cases) {
        FakeClock clock(c.start, c.oversleep);
        clock.now_ += c.workUs;
        int64_t next = paceFrame(clock, c.start);
        int64_t interval = next - c.start;
        EXPECT_GE(interval, 17000) << c.workUs;
        if (c.workUs < 16000) {
            EXPECT_LT(interval, 17000 + 100) << c.workUs;  // polled, not slept, at the end
            EXPECT_GT(clock.polls, 0);
        } else {
            EXPECT_LE(interval, std::max<int64_t>(17000, c.workUs + 1000) + 100) << c.workUs;
        }
    }
}

TEST(Pacing, SleepsMostOfTheWait) {
    FakeClock clock(0, 0);
    paceFrame(clock, 0);
    EXPECT_EQ(clock.sleeps, 1);
    EXPECT_LE(clock.polls, 1000 / 30 + 1);
}

}  // namespace
