// The rollback session on its own, two of them joined by a link in memory
// that delays and loses messages: both machines must hand out the same
// frames a local run of the same keys gives, and play each sound once.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "frame/controls.h"
#include "game/advance.h"
#include "game/checksum.h"
#include "game/effect_text.h"
#include "rollback/session.h"

namespace {

using Received = RollbackSession::Received;

// Controls from bits: 1 forward, 2 back, 4 shoot, 8 special, 16 R.
Controls c(unsigned bits) { return Controls{static_cast<uint8_t>(bits)}; }
constexpr unsigned forward = 1, back = 2, shoot = 4, special = 8, returns = 16;

TEST(Controls, EitherKeySetDrivesTheLocalSideAndSnapshotsPutEachSideOnItsOwn) {
    KeySnapshot keys{};
    keys[scan::A] = keys[scan::Up] = keys[scan::R] = 1;
    EXPECT_EQ(eitherSideControls(keys), c(back | shoot | returns));
    EXPECT_EQ(controlsOf(keys, Side::Red), c(back | returns));

    const KeySnapshot both = snapshotFrom(c(forward | special), c(shoot | returns));
    KeySnapshot expected{};
    expected[scan::D] = expected[scan::S] = expected[scan::Up] = expected[scan::R] = 1;
    EXPECT_EQ(both, expected);
}

TEST(RollbackSession, RefusesInputsItCannotTake) {
    RollbackSession s(0, 2, newGame(1, 0));
    EXPECT_EQ(s.localInputEnd(), 2u) << "the delay's frames have an empty input";
    EXPECT_EQ(s.addRemoteInput(0, c(0x20)), Received::OutOfRange) << "a bit no key has";
    EXPECT_EQ(s.addRemoteInput(1, c(0)), Received::Gap);
    EXPECT_EQ(s.addRemoteInput(RollbackSession::maxLead, c(0)), Received::OutOfRange) << "too far ahead";
    EXPECT_EQ(s.addRemoteInput(0, c(shoot)), Received::Taken);
    EXPECT_EQ(s.addRemoteInput(0, c(0)), Received::AlreadyKnown);
    EXPECT_FALSE(s.remoteAcknowledged(3)) << "more than was made";
    EXPECT_TRUE(s.remoteAcknowledged(2));
}

TEST(RollbackSession, RunsAtMostEightFramesOnPredictions) {
    RollbackSession s(1, 0, newGame(1, 0));
    Effects toPlay;
    int run = 0;
    while (s.canAdvance() && run < 100) {
        s.addLocalInput(c(0));
        s.advance(toPlay);
        ++run;
    }
    EXPECT_EQ(run, RollbackSession::predictionWindow);
    RollbackSession::ConfirmedFrame confirmed;
    EXPECT_FALSE(s.nextConfirmed(confirmed));
    EXPECT_EQ(s.addRemoteInput(0, c(0)), Received::Taken);
    EXPECT_TRUE(s.canAdvance());
    EXPECT_TRUE(s.nextConfirmed(confirmed));
    EXPECT_EQ(confirmed.frame, 0u);
}

// Two machines over a link that delays each message by a drawn number of
// ticks and loses some; every message carries all unacknowledged inputs.
struct Machine {
    Machine(int mySide, int delay, uint32_t seed) : session(mySide, delay, newGame(seed, 3)), side(mySide) {}
    RollbackSession session;
    int side;
    std::vector<std::string> trace;
    std::vector<KeySnapshot> keys;
    std::vector<Effect> heard;  // every sound and music request played
};

struct Message {
    int due;
    uint32_t ack;
    uint32_t first;
    std::vector<Controls> inputs;
};

// Plausible hands: a side's input changes every few frames.
Controls handOf(int side, uint32_t frame) {
    std::mt19937 rng(frame / 7 * 2 + static_cast<uint32_t>(side));
    Controls in = c(rng() & 0x0F);
    if (frame < 40) in = c(frame % 20 < 2 ? shoot : 0);  // someone starts the match
    return in;
}

void runLink(Machine& red, Machine& blue, int ticks, int minDelay, int maxDelay, double loss, uint32_t seed) {
    std::mt19937 rng(seed);
    std::deque<Message> toward[2];
    Machine* machines[2] = {&red, &blue};
    for (int tick = 0; tick < ticks; ++tick) {
        for (int m = 0; m < 2; ++m) {
            Machine& me = *machines[m];
            Effects toPlay;
            for (auto it = toward[m].begin(); it != toward[m].end();) {
                if (it->due > tick) {
                    ++it;
                    continue;
                }
                ASSERT_TRUE(me.session.remoteAcknowledged(it->ack));
                for (size_t i = 0; i < it->inputs.size(); ++i) {
                    if (me.session.addRemoteInput(it->first + static_cast<uint32_t>(i), it->inputs[i]) == Received::Gap)
                        break;
                }
                it = toward[m].erase(it);
            }
            me.session.settle(toPlay);
            if (me.session.canAdvance()) {
                me.session.addLocalInput(handOf(me.side, me.session.nextFrame()));
                me.session.advance(toPlay);
            }
            for (const Effect& e : toPlay.list()) me.heard.push_back(e);
            RollbackSession::ConfirmedFrame c;
            while (me.session.nextConfirmed(c)) {
                for (const Effect& e : c.effects->list()) {
                    me.trace.push_back(std::to_string(c.frame) + " " + effectText(e));
                }
                me.keys.push_back(c.keys);
            }
            if (std::uniform_real_distribution<double>(0, 1)(rng) < loss) continue;
            Message out{tick + std::uniform_int_distribution<int>(minDelay, maxDelay)(rng),
                        me.session.remoteInputEnd(),
                        me.session.acknowledgedEnd(),
                        {}};
            for (uint32_t f = out.first; f < me.session.localInputEnd(); ++f)
                out.inputs.push_back(me.session.localInput(f));
            toward[1 - m].push_back(out);
        }
    }
}

// The same keys run on one machine, frame after frame.
std::vector<std::string> localRun(const std::vector<KeySnapshot>& keys, uint32_t seed) {
    GameState game = newGame(seed, 3);
    Effects effects;
    std::vector<std::string> trace;
    for (uint32_t f = 0; f < keys.size(); ++f) {
        advance(game, keys[f], effects);
        for (const Effect& e : effects.list()) trace.push_back(std::to_string(f) + " " + effectText(e));
    }
    return trace;
}

size_t heardOf(const std::vector<Effect>& list) {
    size_t n = 0;
    for (const Effect& e : list) {
        n += std::holds_alternative<effect::Sound>(e) || std::holds_alternative<effect::Music>(e) ||
             std::holds_alternative<effect::MusicStop>(e);
    }
    return n;
}

TEST(RollbackSession, TwoMachinesOverABadLinkHandOutWhatOneMachineWouldRun) {
    struct Case {
        const char* name;
        int minDelay, maxDelay;
        double loss;
        int redDelay, blueDelay;
    };
    const Case cases[] = {
        {"an instant link and a frame of input delay: no guess ever wrong", 0, 0, 0.0, 1, 1},
        {"an instant link and no input delay", 0, 0, 0.0, 0, 0},
        {"a few frames with input delay on both", 1, 3, 0.0, 2, 2},
        {"jitter and loss, different input delays", 2, 9, 0.2, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine red(0, c.redDelay, 77), blue(1, c.blueDelay, 77);
        runLink(red, blue, 2500, c.minDelay, c.maxDelay, c.loss, 5);
        ASSERT_GT(red.keys.size(), 2000u);
        const size_t frames = std::min(red.keys.size(), blue.keys.size());
        red.keys.resize(frames);
        blue.keys.resize(frames);
        EXPECT_TRUE(red.keys == blue.keys);
        const std::vector<std::string> expected = localRun(red.keys, 77);
        const auto upTo = [&](const std::vector<std::string>& trace) {
            std::vector<std::string> kept;
            for (const std::string& line : trace) {
                if (std::stoul(line) < frames) kept.push_back(line);
            }
            return kept;
        };
        EXPECT_EQ(upTo(red.trace), expected);
        EXPECT_EQ(upTo(blue.trace), expected);
        EXPECT_GT(expected.size(), 200u) << "the match went somewhere";
        if (c.maxDelay == 0 && c.redDelay > 0) {
            EXPECT_EQ(red.session.counters().rollbacks + blue.session.counters().rollbacks, 0u);
        } else {
            EXPECT_GT(red.session.counters().rollbacks + blue.session.counters().rollbacks, 10u);
            EXPECT_LE(red.session.counters().deepest, static_cast<uint32_t>(RollbackSession::predictionWindow));
        }
        // Every sound asked for by a decided frame was played; re-runs that
        // ask for the same play nothing more. A wrong guess can add a sound
        // that is never taken back, but only a few.
        size_t asked = 0;
        for (const std::string& line : expected)
            asked += line.find(" sound ") != std::string::npos || line.find(" music ") != std::string::npos;
        EXPECT_GE(heardOf(red.heard), asked);
        EXPECT_LE(heardOf(red.heard), asked + asked / 10 + 5);
    }
}

// A shot fired while the other side's late keys are being corrected is
// heard once, not once per run of its frame.
TEST(RollbackSession, ASoundOfAFrameRunAgainIsPlayedOnce) {
    GameState fight = newGame(1, 0);
    Effects ignored;
    KeySnapshot start{};
    start[scan::W] = 1;
    advance(fight, start, ignored);
    for (int f = 0; f < 182; ++f) advance(fight, KeySnapshot{}, ignored);
    ASSERT_EQ(fight.referee.phase, Fight);

    RollbackSession s(0, 0, fight);
    Effects toPlay;
    std::vector<Effect> heard;
    for (uint32_t f = 0; f < 8; ++f) {
        s.addLocalInput(c(f == 0 ? shoot : 0));  // red's bullet leaves at frame 6
        s.advance(toPlay);
    }
    for (const Effect& e : toPlay.list()) heard.push_back(e);
    // Blue held back from frame 3 on: everything from frame 3 runs again.
    toPlay.clear();
    for (uint32_t f = 0; f < 8; ++f) ASSERT_EQ(s.addRemoteInput(f, c(f >= 3 ? back : 0)), Received::Taken);
    s.settle(toPlay);
    EXPECT_EQ(s.counters().framesRunAgain, 5u);
    for (const Effect& e : toPlay.list()) heard.push_back(e);
    size_t shots = 0;
    for (const Effect& e : heard) shots += e == Effect{effect::Sound{20}};
    EXPECT_EQ(shots, 1u);
}

// Rules made for the purpose: sound 7 on the first frame from 10 on that
// finds blue not holding back; music track 2 on the first frame from 6 on
// that finds blue holding special. Red's ammo and blue's mark what happened.
void markedRules(GameState& g, const KeySnapshot& keys, Effects& effects) {
    effects.clear();
    g.keys.push(keys);
    if (g.frameCount >= 10 && g.players[0].ammo == 0 && !controlHeld(g.keys, Side::Blue, Control::Back)) {
        effects.sound(7);
        g.players[0].ammo = 1;
    }
    if (g.frameCount >= 6 && g.players[1].ammo == 0 && controlHeld(g.keys, Side::Blue, Control::Special)) {
        effects.music(2);
        g.players[1].ammo = 1;
    }
    ++g.frameCount;
}

// Red's machine runs frames 0..`frames`-1 on blue's inputs known below
// `known`, then learns all of `blue`: what it plays, all told.
std::vector<Effect> heardAcrossACorrection(const std::vector<Controls>& blue, uint32_t known, uint32_t frames) {
    RollbackSession s(0, 0, newGame(1, 3), markedRules);
    Effects toPlay;
    std::vector<Effect> heard;
    for (uint32_t f = 0; f < known; ++f) EXPECT_EQ(s.addRemoteInput(f, blue[f]), Received::Taken);
    for (uint32_t f = 0; f < frames; ++f) {
        s.addLocalInput(c(0));
        s.advance(toPlay);
    }
    for (uint32_t f = known; f < blue.size(); ++f) EXPECT_EQ(s.addRemoteInput(f, blue[f]), Received::Taken);
    s.settle(toPlay);
    while (s.nextFrame() < blue.size()) {
        s.addLocalInput(c(0));
        s.advance(toPlay);
    }
    return toPlay.list();
}

TEST(RollbackSession, ASoundACorrectionMovesByAFrameIsPlayedOnce) {
    std::vector<Controls> blue(16, c(0));
    blue[10] = c(back);  // the sound moves from frame 10 to 11
    const std::vector<Effect> heard = heardAcrossACorrection(blue, 8, 12);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), Effect{effect::Sound{7}}), 1);

    blue[10] = blue[11] = blue[12] = blue[13] = c(back);  // three frames is another sound
    const std::vector<Effect> moved = heardAcrossACorrection(blue, 8, 12);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), Effect{effect::Sound{7}}), 2);
}

TEST(RollbackSession, MusicOnlyAWrongPredictionStartedIsStopped) {
    const auto music = [](const std::vector<Effect>& heard) {
        std::vector<Effect> kept;
        for (const Effect& e : heard) {
            if (std::holds_alternative<effect::Music>(e) || std::holds_alternative<effect::MusicStop>(e)) {
                kept.push_back(e);
            }
        }
        return kept;
    };
    std::vector<Controls> blue(14, c(0));
    blue[5] = c(special);  // held on in the prediction: music from frame 6
    EXPECT_EQ(music(heardAcrossACorrection(blue, 6, 10)), (std::vector<Effect>{effect::Music{2}, effect::MusicStop{}}));

    blue[6] = c(special);  // right after all: it plays on, started once
    EXPECT_EQ(music(heardAcrossACorrection(blue, 6, 10)), (std::vector<Effect>{effect::Music{2}}));
}

TEST(RollbackSession, InputsAcknowledgedByMistakeAreSentAgainWhileKept) {
    RollbackSession s(0, 0, newGame(1, 0));
    Effects toPlay;
    for (uint32_t f = 0; f < 12; ++f) {
        s.addLocalInput(c(f % 3 == 0 ? shoot : 0));
        ASSERT_EQ(s.addRemoteInput(f, c(0)), Received::Taken);
        s.advance(toPlay);
    }
    ASSERT_TRUE(s.remoteAcknowledged(12));
    RollbackSession::ConfirmedFrame confirmed;
    while (s.nextConfirmed(confirmed)) {}
    EXPECT_TRUE(s.resendFrom(3));
    EXPECT_EQ(s.acknowledgedEnd(), 3u) << "sent again from there";
    EXPECT_EQ(s.localInput(3), c(shoot));
    ASSERT_TRUE(s.remoteAcknowledged(12));
    for (uint32_t f = 12; f < 12 + RollbackSession::maxUnacknowledged + 20; ++f) {
        s.addLocalInput(c(0));
        ASSERT_EQ(s.addRemoteInput(f, c(0)), Received::Taken);
        s.advance(toPlay);
        ASSERT_TRUE(s.remoteAcknowledged(s.localInputEnd()));
        while (s.nextConfirmed(confirmed)) {}
    }
    EXPECT_FALSE(s.resendFrom(3)) << "long gone";
    EXPECT_TRUE(s.resendFrom(s.localInputEnd() - RollbackSession::maxUnacknowledged)) << "the latest are kept";
}

}  // namespace
