// Soak run: the real game logic, headless and in-process, frame after frame
// with random but plausible play on both sides, checking after every frame
// what the rules promise. With --synctest N, blocks of frames (a share of
// them given by --synctest-share, in percent) run under the rollback
// self-test, which loads the game of N frames ago after every frame and runs
// those frames again. Stops at the first broken promise. Its length is a
// number of frames, never a time: the frames a second it managed are a
// figure it prints, not a verdict.
//
//   hollowdrawn_soak [--frames N] [--seed S] [--assets DIR]
//                    [--synctest N] [--synctest-share PERCENT]
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "fighter/player.h"
#include "frame/controls.h"
#include "game/advance.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "rollback/synctest.h"
#include "screen/frame.h"

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime supplies this symbol, so the declaration and its use in main sit
// behind the same guard; a build without the sanitizer would not link it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// One generator serves both hands and the other keys, so the order and number of draws decide the
// whole run. An extra draw anywhere changes every key chosen after it for the same seed.
uint32_t roll(std::mt19937& rng) { return static_cast<uint32_t>(rng()); }

// Drawing is the slow part under the sanitizers; every 97th battle frame is
// drawn, which walks every picture and text path many times over a run.
constexpr uint64_t drawEvery = 97;
// The first sample comes after 100000 frames and serves as the baseline, so a run needs at least
// 200000 frames before its resident memory is judged.
constexpr uint64_t memorySampleEvery = 100000;
// The self-test runs in whole blocks of frames, each starting afresh.
constexpr uint64_t syncTestBlock = 1000;
// After the first sample, resident memory may grow by no more than this: the
// allocator settling, never a per-frame or per-match leak.
constexpr long memoryGrowthLimitKb = 24 * 1024;

// The defaults run a million frames without the self-test: a depth of 0 turns it off, and the
// share counts only once a depth is given.
struct Settings {
    uint64_t frames = 1000000;
    uint32_t seed = 20240611;
    std::string assets = HOLLOWDRAWN_SOURCE_DIR "/assets";
    int syncTestDepth = 0;
    uint64_t syncTestShare = 100;
};

// Exit status 2 means the run never began, for bad arguments here or an assets folder main cannot
// enter. A broken promise or a missed requirement ends with 1.
[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: hollowdrawn_soak [--frames N] [--seed S] [--assets DIR] [--synctest N]"
                 " [--synctest-share PERCENT]\n");
    std::exit(2);
}

// Reads the arguments in pairs, an option and its value, and a later pair overrides an earlier
// one. It returns only settings that passed the range check at the end.
Settings parseArgs(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // No option stands alone, so a last word without a value, even a known option, ends in the
        // usage text before its name is looked at.
        if (i + 1 >= argc) usage();
        const char* value = argv[++i];
        if (arg == "--frames") {
            s.frames = std::strtoull(value, nullptr, 10);
        } else if (arg == "--seed") {
            s.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--assets") {
            s.assets = value;
        } else if (arg == "--synctest") {
            s.syncTestDepth = std::atoi(value);
        } else if (arg == "--synctest-share") {
            s.syncTestShare = std::strtoull(value, nullptr, 10);
        } else {
            usage();
        }
    }
    // Text that is no number reads as 0, which this turns away for the frame count. A share of -1
    // wraps to a huge unsigned value and fails the upper bound. A share of 0 is allowed and leaves
    // each block untested.
    if (s.frames == 0 || s.syncTestDepth < 0 || s.syncTestDepth > SyncTest::maxDepth || s.syncTestShare > 100) {
        usage();
    }
    return s;
}

// The first two fields of statm are the total and the resident size in pages; the second is turned
// into kilobytes. With pages of 4096 bytes, 2500 resident pages give 2500 * 4 = 10000. A file that
// cannot be opened or parsed gives -1.
long residentKb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    long size = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// One side's hands on its four keys. A mood, drawn at every round start,
// sets how often each key is pressed; a press lasts a drawn number of frames.
class Hands {
public:
    // The order is that of the rows in pressOdds, and moodCount sizes that table, so a new mood
    // needs its row in the same place and a slice of the percentages in newRound.
    enum Mood { Balanced, Rusher, Sniper, Turtle, Passive, Masher, moodCount };

    Hands(int side, std::mt19937& rng) : side_(side), rng_(rng) {}

    // Draws a mood from slices of a hundred: 22 Balanced, 18 each for Rusher, Sniper and Turtle,
    // 16 Passive and 8 Masher. A pick of 75 is still Turtle, 76 is Passive. Keys held at that
    // moment are not let go, so a press can run over into the new round.
    void newRound() {
        const uint32_t pick = roll(rng_) % 100;
        // Passive hands keep still: two of them together run the clock out.
        mood_ = pick < 22   ? Balanced
                : pick < 40 ? Rusher
                : pick < 58 ? Sniper
                : pick < 76 ? Turtle
                : pick < 92 ? Passive
                            : Masher;
    }

    // Counts each press down by one a frame. A length of 3 leaves the key down with 3, 2 and 1
    // left, then up at 0. That frame makes no draw, so there is at least one frame up between two
    // presses of a key. Keys are only set here, never cleared, which keeps what was filled in
    // before.
    void fill(KeySnapshot& keys) {
        for (int c = 0; c < controlCount; ++c) {
            if (held_[c] > 0) {
                --held_[c];
            } else if (chance(pressOdds(c))) {
                held_[c] = pressLength(c);
            }
            if (held_[c] > 0) keys[keyMap[side_][c]] = 1;
        }
    }

    // Blue plays red's hands, key for key: symmetric play ends rounds in
    // double results and even time-ups.
    void mirror(const Hands& other, KeySnapshot& keys) {
        // Copies the countdowns as they stand after the other hand's fill, so that fill must come
        // first in the same frame. No number is drawn, and when the mirroring ends this hand
        // carries on from the copied presses.
        held_ = other.held_;
        // Unlike fill, this writes 0 as well as 1, so whatever was set earlier on this side's keys
        // is overwritten and the two sides match exactly.
        for (int c = 0; c < controlCount; ++c) keys[keyMap[side_][c]] = held_[c] > 0 ? 1 : 0;
    }

private:
    // Odds of 0 are settled before the modulo, which would otherwise divide by zero, and they use
    // up no number from the generator.
    bool chance(uint32_t odds) { return odds != 0 && roll(rng_) % odds == 0; }
    // Both ends are included: between(1, 4) takes the remainder by 4, which is 0 to 3, and adds 1.
    // It needs lo <= hi.
    uint32_t between(uint32_t lo, uint32_t hi) { return lo + roll(rng_) % (hi - lo + 1); }

    // One in this many frames a key that is up goes down (0: never).
    uint32_t pressOdds(int c) const {
        // Smaller numbers mean more presses: a Sniper whose shoot key is up presses it about once
        // in 12 frames, a Rusher once in 30. Passive has only Back above 0, so it ducks and does
        // nothing else.
        static constexpr uint32_t odds[moodCount][controlCount] = {
            // forward back shoot special
            {90, 90, 35, 70},    // Balanced
            {20, 200, 30, 45},   // Rusher
            {300, 120, 12, 90},  // Sniper
            {250, 15, 40, 40},   // Turtle
            {0, 60, 0, 0},       // Passive
            {6, 6, 4, 5},        // Masher
        };
        return odds[mood_][c];
    }

    // Chooses how many frames a new press lasts, called by fill only when a key goes down. Masher
    // is handled first because its short taps apply to each key alike.
    uint32_t pressLength(int c) {
        const auto control = static_cast<Control>(c);
        if (mood_ == Masher) return between(1, 4);
        switch (control) {
        // One press in four is a long run of 20 to 90 frames, the rest are short steps. The choice
        // takes one draw and the length another.
        case Control::Forward: return chance(4) ? between(20, 90) : between(1, 10);
        case Control::Back: return mood_ == Turtle || mood_ == Passive ? between(20, 400) : between(2, 60);
        case Control::Shoot:
        case Control::Special: return between(1, 7);
        // Return is not pressed by the hands; OtherKeys does that. The case completes the switch
        // and leaves the fallback length of 1.
        case Control::Return: break;
        }
        return 1;
    }

    int side_;
    std::mt19937& rng_;
    Mood mood_ = Balanced;
    // Frames left of each control's press, the current one included; 0 means the key is up.
    std::array<uint32_t, controlCount> held_{};
};

// The rest of the keyboard: starting matches from the title with W or Up,
// and now and then R to leave a battle.
class OtherKeys {
public:
    explicit OtherKeys(std::mt19937& rng) : rng_(rng) {}

    // A press that has begun is finished before anything else is considered, whatever the scene is
    // by then. A start key can therefore still be down in the first battle frames, and an R press
    // can last into the title.
    void fill(KeySnapshot& keys, Scene currentScene) {
        if (held_ > 0) {
            --held_;
            keys[key_] = 1;
            return;
        }
        if (currentScene == Scene::Title) {
            // A player reaches for a start key after a moment on the title.
            if (roll(rng_) % 40 == 0) press(roll(rng_) % 3 == 0 ? scan::Up : scan::W, 1 + roll(rng_) % 6, keys);
        } else if (roll(rng_) % 12000 == 0) {
            // A start key comes about once in 40 idle title frames, but R only once in 12000
            // battle frames, so that most matches have room to reach a result while some are still
            // left early.
            press(scan::R, 1 + roll(rng_) % 5, keys);
        }
    }

private:
    void press(int key, uint32_t frames, KeySnapshot& keys) {
        key_ = key;
        // The current frame counts as the first of the press, so only the rest is stored: 5 frames
        // become 1 now and 4 later. The length must be at least 1, or the unsigned subtraction
        // would wrap.
        held_ = frames - 1;
        keys[key] = 1;
    }

    std::mt19937& rng_;
    int key_ = 0;
    uint32_t held_ = 0;
};

// Compares field by field, so a field added to Fighter is guarded on the title screen only once it
// is added here as well.
bool sameFighter(const Fighter& a, const Fighter& b) {
    return a.side == b.side && a.pos == b.pos && a.action == b.action && a.frame == b.frame && a.queued == b.queued &&
           a.exposed == b.exposed && a.down == b.down && a.ammo == b.ammo && a.frozen == b.frozen &&
           a.invincible == b.invincible;
}

bool sameMatch(const Referee& a, const Referee& b) {
    return a.phase == b.phase && a.phaseTimer == b.phaseTimer && a.round == b.round && a.redWins == b.redWins &&
           a.blueWins == b.blueWins && a.timeLeft == b.timeLeft;
}

// This test and the next are range checks and depend on the order of the enums: the results must
// lie together from KO to DoubleFlagKO, and the down actions from StandDown to StepDown.
bool isResult(int32_t phase) { return phase >= KO && phase <= DoubleFlagKO; }
bool isDown(int32_t action) { return action >= StandDown && action <= StepDown; }

// Lengths in frames, kept here as the soak's own numbers, so a change of timing in the game shows
// up as a broken promise until this table is changed too.
int32_t phaseLength(int32_t phase) {
    switch (phase) {
    case Intro: return 180;
    case Fight: return 1500;
    case KO:
    case FlagKO: return 120;
    default: return 240;  // DoubleKO, TimeUp, DoubleFlagKO, MatchOver
    }
}

// Counters for the closing report and the requirements after the loop. No check on a single frame
// depends on them.
struct Tally {
    uint64_t titleFrames = 0, battleFrames = 0, drawnFrames = 0;
    uint64_t matches = 0, matchesWon = 0, matchesLeftWithR = 0, draws = 0;
    uint64_t rounds = 0, finalRounds = 0, fires = 0, hits = 0, mirroredRounds = 0;
    // Indexed by phase, 0 to 7, though only the result phases are counted, once when a fight ends
    // in one.
    std::array<uint64_t, 8> results{};
    // Two fighters are counted in each battle frame, so the sum is twice battleFrames.
    std::array<uint64_t, actionCount> actions{};
    size_t mostBullets = 0;
    // Counts a bullet again for every frame it spends off the lane: one bullet out for 3 frames
    // adds 3.
    uint64_t offLaneBullets = 0;
};

// Compares the live game with a copy taken before the step. For each frame call beforeStep, run
// the frame, then call the after-step that fits the scene the frame began in. The first failed
// check ends the process.
class Checker {
public:
    Checker(Tally& tally, const GameState& game) : tally_(tally), game_(game) {}

    // Called before the frame is run, with the state it begins with.
    void beforeStep(uint64_t frame) {
        frame_ = frame;
        // A full copy is needed because the step changes the game in place, and the checks and the
        // failure report both look back at the old state.
        before_ = game_;
    }

    // Covers both outcomes of a title frame. Either the scene stays and the last match must be
    // untouched, or a battle has begun and its complete starting state is checked.
    void afterTitleStep() {
        if (game_.scene == Scene::Title) {
            // The title leaves the last match's record and fighters alone.
            expect(sameMatch(before_.referee, game_.referee), "the title screen changed the match record");
            for (int s = 0; s < 2; ++s) {
                expect(sameFighter(before_.players[s], game_.players[s]), "the title screen changed a fighter");
            }
            ++tally_.titleFrames;
            return;
        }
        // A match has just started.
        const Referee& m = game_.referee;
        const KeyState& keys = game_.keys;
        expect(keys.code(scan::W) == 1 || keys.code(scan::Up) == 1, "a match started without W or Up pressed");
        // The timer starts at -1 because each battle frame adds one before it is checked, so the
        // first battle frame ends with 0.
        expect(m.phase == Intro && m.phaseTimer == -1 && m.round == 1 && m.redWins == 0 && m.blueWins == 0 &&
                   m.timeLeft == 1500,
               "startMatch left the match record in a wrong state");
        expect(game_.bullets.empty(), "bullets survived into a new match");
        for (int s = 0; s < 2; ++s) {
            const Fighter& p = game_.players[s];
            // Red starts on cell 0 and blue on cell 12, the two ends of the lane, frozen and
            // invincible until the intro is over.
            expect(p.side == sideAt(s) && p.pos == (s == 0 ? 0 : 12) && p.action == Stand && p.frame == -1 &&
                       p.queued == -1 && p.exposed == 1 && p.down == 0 && p.frozen == 1 && p.invincible == 1 &&
                       p.ammo == fullGun,
                   "a fighter did not get its match-start state");
        }
        ++tally_.matches;
        // The first round is counted here because a match starts in a title frame, which
        // checkPhaseChange never sees. Later rounds are counted there.
        ++tally_.rounds;
        // The frame that started the match began on the title, so it counts as a title frame. That
        // way title and battle frames add up to the frames run.
        ++tally_.titleFrames;
    }

    void afterBattleStep() {
        ++tally_.battleFrames;
        const Referee& was = before_.referee;
        const Referee& m = game_.referee;
        // checkMatch comes first because it proves the phase to be within 0 to 7, and the later
        // checks use the phase as an index and in switches. The frame that returns to the title
        // passes through all of these too.
        checkMatch(m);
        checkPhaseChange(was, m);
        for (int s = 0; s < 2; ++s) checkFighter(game_.players[s], before_.players[s], s, m);
        checkBullets(m);

        if (game_.scene == Scene::Title) {
            const bool byR = game_.keys.code(scan::R) == 1;
            // The result counts as the reason even if R is pressed in the same frame, so such a
            // match goes down as won rather than left.
            const bool byResult = m.phase == MatchOver && m.phaseTimer >= 240 && std::max(m.redWins, m.blueWins) >= 5;
            expect(byR || byResult, "the battle ended neither with R nor after the match result");
            if (byResult) {
                ++tally_.matchesWon;
                // A match that ends 5:5 is counted as a draw and also in matchesWon, which holds
                // every match that ran to its end.
                if (m.redWins == m.blueWins) ++tally_.draws;
            } else {
                ++tally_.matchesLeftWithR;
            }
        }
    }

private:
    // Does not return after a failure: it prints the state before and after the step and exits
    // with 1. Code after a check may therefore rely on it, as the array indexes taken from the
    // phase and the action do.
    void expect(bool ok, const char* what) {
        if (ok) return;
        const Referee& m = game_.referee;
        std::fprintf(stderr, "soak: frame %llu: %s\n", static_cast<unsigned long long>(frame_), what);
        std::fprintf(stderr, "  scene %d->%d phase %d timer %d round %d wins %d:%d time %d\n",
                     static_cast<int>(before_.scene), static_cast<int>(game_.scene), m.phase, m.phaseTimer, m.round,
                     m.redWins, m.blueWins, m.timeLeft);
        for (int s = 0; s < 2; ++s) {
            const Fighter& p = game_.players[s];
            const Fighter& b = before_.players[s];
            std::fprintf(stderr,
                         "  %s: pos %d action %d frame %d queued %d exposed %d down %d ammo %d frozen %d inv %d"
                         " (before: pos %d action %d frame %d ammo %d)\n",
                         sideName(sideAt(s)), p.pos, p.action, p.frame, p.queued, p.exposed, p.down, p.ammo, p.frozen,
                         p.invincible, b.pos, b.action, b.frame, b.ammo);
        }
        std::fprintf(stderr, "  bullets:");
        for (const Bullet& b : game_.bullets) {
            std::fprintf(stderr, " (cell %d side %s height %d)", b.cell, sideName(b.side), b.height);
        }
        std::fprintf(stderr, "\n");
        std::exit(1);
    }

    void checkMatch(const Referee& m) {
        expect(m.phase >= Intro && m.phase <= MatchOver, "phase out of 0..7");
        expect(m.timeLeft >= 0 && m.timeLeft <= 1500, "timeLeft out of 0..1500");
        expect(m.redWins >= 0 && m.redWins <= 5 && m.blueWins >= 0 && m.blueWins <= 5, "wins out of 0..5");
        // Nine is the most possible: each finished round gives at least one win, so after eight
        // rounds without a side at five the score is 4:4, and the ninth takes one side or both to
        // five.
        expect(m.round >= 1 && m.round <= 9, "round out of 1..9");
        // A phase lasts until its timer reaches its length; MatchOver's last
        // frame is the one that returns to the title.
        const int32_t length = phaseLength(m.phase);
        if (m.phase == MatchOver) {
            expect(m.phaseTimer >= 0 && m.phaseTimer <= length, "MatchOver timer out of range");
            // The timer may equal the length only in the frame that goes back to the title. At 240
            // with the battle still on, the phase has run too long.
            expect(m.phaseTimer < length || game_.scene == Scene::Title, "MatchOver outlived its length");
            expect(std::max(m.redWins, m.blueWins) >= 5, "MatchOver without a side at five wins");
        } else {
            expect(m.phaseTimer >= -1 && m.phaseTimer < length, "phase timer outlived its phase");
        }
        if (m.phase == Intro || m.phase == Fight) {
            expect(m.redWins < 5 && m.blueWins < 5, "a round began after a side reached five wins");
        }
        if (m.phase == Intro) expect(m.timeLeft == 1500, "the clock moved during the intro");
        // The clock starts at 1500 with the timer at 0 and loses one for each frame the timer
        // gains: at timer 300 there must be 1200 left.
        if (m.phase == Fight) expect(m.timeLeft + m.phaseTimer == 1500, "the fight clock and the phase timer disagree");
        // Every finished round gave one side or both a win.
        const int32_t done = m.phase == Intro || m.phase == Fight ? m.round - 1 : m.round;
        const int32_t wins = m.redWins + m.blueWins;
        // In the fight of round 4 three rounds are done, so the wins must add up to 3 to 6. Once
        // that round has its result it counts as well, and the range becomes 4 to 8.
        expect(wins >= done && wins <= 2 * done, "wins do not add up to the rounds played");
    }

    // Checks the step from one phase to the next. Without a change only the timer may move; with
    // one, the old phase decides which new phases and which gains in wins are allowed.
    void checkPhaseChange(const Referee& was, const Referee& m) {
        const int32_t redGain = m.redWins - was.redWins;
        const int32_t blueGain = m.blueWins - was.blueWins;
        if (m.phase == was.phase) {
            expect(m.phaseTimer == was.phaseTimer + 1, "the phase timer did not count one frame");
            expect(redGain == 0 && blueGain == 0, "wins changed within a phase");
            expect(m.round == was.round, "the round changed within a phase");
            return;
        }
        // A new round's intro starts one lower than the other phases, at -1, the same value a new
        // match begins with.
        expect(m.phaseTimer == (m.phase == Intro ? -1 : 0), "a new phase did not start its timer afresh");
        switch (was.phase) {
        // The last intro frame leaves the timer at 179; the next would make it 180, and the phase
        // changes to Fight with timer 0 instead.
        case Intro: expect(m.phase == Fight && was.phaseTimer + 1 == 180, "the intro ended wrongly"); break;
        case Fight:
            expect(isResult(m.phase), "the fight ended in something other than a result");
            ++tally_.results[static_cast<size_t>(m.phase)];
            if (m.phase == KO || m.phase == FlagKO) {
                expect(redGain + blueGain == 1 && redGain >= 0 && blueGain >= 0,
                       "a single result gave other than one win");
            } else if (m.phase == TimeUp) {
                // Unlike a knock-out, the end of the clock may give one win or, when the sides are
                // even, one to each.
                expect(redGain >= 0 && blueGain >= 0 && redGain + blueGain >= 1, "time up gave no win");
                expect(m.timeLeft == 0, "time up with time left");
            } else {
                expect(redGain == 1 && blueGain == 1, "a double result did not give both sides a win");
            }
            break;
        // The only way out of MatchOver is the title, where the phase stays as it was. The next
        // match changes it in a title frame, which does not come through here.
        case MatchOver: expect(false, "MatchOver was left for another phase"); break;
        default:  // result phases
            expect(was.phaseTimer + 1 == phaseLength(was.phase), "a result phase ended early or late");
            expect(redGain == 0 && blueGain == 0, "wins changed when a result ended");
            if (m.phase == Intro) {
                expect(m.round == was.round + 1 && m.timeLeft == 1500, "the next round was not set up");
                ++tally_.rounds;
                // At 4:4 the round now beginning must be the last, since any result brings a side
                // to five.
                if (m.redWins == 4 && m.blueWins == 4) ++tally_.finalRounds;
            } else {
                expect(m.phase == MatchOver && std::max(m.redWins, m.blueWins) >= 5,
                       "a result led to MatchOver without five wins, or to another phase");
            }
            break;
        }
    }

    void checkFighter(const Fighter& p, const Fighter& was, int s, const Referee& m) {
        expect(p.side == sideAt(s), "a fighter changed sides");
        // This bound has to hold before the action is used as an index into the tally further
        // down.
        expect(p.action >= 0 && p.action < actionCount && p.action != UnusedAction, "action out of 0..14 or 5");
        expect(p.queued == -1 || p.queued == Step || (p.queued >= Shot && p.queued <= Reload), "queued holds no move");
        expect(p.ammo >= 0 && p.ammo <= fullGun, "ammo out of 0..5");
        // Fields of 0 or 1 combined with OR stay at 0 or 1, while a larger value shows through: 2
        // | 1 is 3. A negative value would slip under the upper bound, so each field's sign is
        // tested separately.
        expect((p.exposed | p.down | p.frozen | p.invincible) <= 1 && p.exposed >= 0 && p.down >= 0 && p.frozen >= 0 &&
                   p.invincible >= 0,
               "a flag field out of 0..1");
        expect((p.down != 0) == isDown(p.action), "down and the down actions disagree");
        if (p.down != 0) expect(p.exposed == 0, "a downed fighter is exposed");
        ++tally_.actions[static_cast<size_t>(p.action)];
        // Compares with the state before the step, so only a drop in ammo counts; a reload that
        // raises it does not.
        if (p.ammo < was.ammo) ++tally_.fires;
        // Counted on the change from up to down, so a fighter that stays down for many frames adds
        // one.
        if (p.down != 0 && was.down == 0) ++tally_.hits;
        switch (m.phase) {
        case Intro:
            expect(p.frozen == 1 && p.invincible == 1, "a fighter moved or was vulnerable in the intro");
            expect(p.pos == (s == 0 ? 0 : 12), "a fighter left its home cell during the intro");
            expect(p.down == 0, "a fighter went down during the intro");
            break;
        case Fight:
            expect(p.frozen == 0 && p.invincible == 0, "a fighter was frozen or invincible in the fight");
            // Reaching the flag cell ends the fight in that very frame.
            expect(s == 0 ? p.pos >= 0 && p.pos < 6 : p.pos > 6 && p.pos <= 12,
                   "a fighter passed the flag in the fight");
            break;
        case MatchOver:
        case KO:
        case DoubleKO:
        case TimeUp:
        case DoubleFlagKO:
            expect(p.frozen == 0 && p.invincible == 1, "a fighter was frozen or vulnerable after the result");
            break;
        case FlagKO:
            expect(p.frozen == 0, "a fighter froze after the result");
            // After a flag result, a fighter without invincibility passes only while it is down.
            // The other results demand invincibility from both.
            expect(p.invincible == 1 || p.down == 1, "the loser of a flag result was neither down nor invincible");
            break;
        default: break;
        }
        if (m.phase == Intro && m.phaseTimer == -1) {
            // This applies in the frame where a result gives way to the next intro; the same reset
            // at the start of a match is checked in afterTitleStep.
            expect(p.frame == -1, "a fighter's frame count was not reset for the round");
        } else {
            // A 0 means that an action has just begun afresh; otherwise the count goes up by
            // exactly one, so a skipped or repeated update is caught.
            expect(p.frame == was.frame + 1 || p.frame == 0, "frame did not count one update");
        }
    }

    void checkBullets(const Referee& m) {
        // Frozen fighters do not fire, and every round starts with an empty lane.
        const BulletQueue& bullets = game_.bullets;
        if (m.phase == Intro) expect(bullets.empty(), "bullets on the lane during a round intro");
        tally_.mostBullets = std::max(tally_.mostBullets, bullets.size());
        // A ceiling against bullets that are never removed, set as a plain number rather than
        // worked out from the rules of firing.
        expect(bullets.size() <= 32, "the bullet queue keeps growing");
        for (const Bullet& b : bullets) {
            expect(b.side == Side::Red || b.side == Side::Blue, "bullet of no side");
            expect(b.height == 70 || b.height == 86 || b.height == 95, "bullet at an unknown height");
            if (b.cell >= 0 && b.cell <= 12) continue;
            // A bullet behind one that left the lane in this frame waits unmoved
            // on its shooter's cell, and a shooter can stand off the lane only
            // once the fight is over. It moves on, and off, in a later frame.
            ++tally_.offLaneBullets;
            expect(m.phase != Fight, "a bullet off the lane during the fight");
            // Red's bullets leave past cell 12 and blue's below 0, and neither may be farther out
            // than its shooter. With red on cell 14, a bullet on 13 or 14 passes and one on 15
            // fails.
            expect(b.side == Side::Red ? b.cell > 12 && b.cell <= game_.players[0].pos
                                       : b.cell < 0 && b.cell >= game_.players[1].pos,
                   "a bullet off the lane that its shooter never stood on");
        }
    }

    Tally& tally_;
    const GameState& game_;
    uint64_t frame_ = 0;
    GameState before_;
};

}  // namespace

// Starts the platform without a window, plays and checks the frames one by one, then prints the
// tally and judges what needs the whole run: the rules met and the memory used. Broken promises
// end it at once, while those final requirements are collected first.
int main(int argc, char** argv) {
    const Settings settings = parseArgs(argc, argv);
    std::error_code ec;
    // From here on relative paths resolve against the assets folder. The form with an error code
    // reports a bad folder through ec instead of throwing.
    std::filesystem::current_path(settings.assets, ec);
    if (ec) {
        std::fprintf(stderr, "soak: cannot enter %s: %s\n", settings.assets.c_str(), ec.message().c_str());
        return 2;
    }
    platform::InitOptions init;
    init.headless = true;
    if (platform::init(init) != 0) {
        std::fprintf(stderr, "soak: the platform did not start: %s\n", platform::lastError());
        return 1;
    }
    initGame();
    GameState game = newGame(settings.seed, bgmCount());
    std::printf("soak: %llu frames, seed %u, %d music tracks", static_cast<unsigned long long>(settings.frames),
                settings.seed, bgmCount());
    if (settings.syncTestDepth > 0) {
        std::printf(", rollback self-test of depth %d on %llu%% of the frames", settings.syncTestDepth,
                    static_cast<unsigned long long>(settings.syncTestShare));
    }
    std::printf("\n");

    // The seed goes to the game and to this separate generator, so the keys drawn here do not use
    // up numbers belonging to the game.
    std::mt19937 rng(settings.seed);
    Tally tally;
    Hands hands[2] = {Hands(0, rng), Hands(1, rng)};
    bool mirrored = false;
    // Both hands draw a mood even if the round turns out mirrored, when blue's is not used. About
    // one round in eight is mirrored.
    auto newRound = [&] {
        hands[0].newRound();
        hands[1].newRound();
        mirrored = roll(rng) % 8 == 0;
        if (mirrored) ++tally.mirroredRounds;
    };
    OtherKeys otherKeys(rng);
    // The checker keeps references to the tally and the game, so both must outlive it, and the
    // loop has to change this same game object in place.
    Checker checker(tally, game);
    std::optional<SyncTest> syncTest;
    uint64_t syncTestFrames = 0;
    Effects effects;
    std::vector<long> memory;
    long heapAtFirstSample = 0;
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };

    for (uint64_t frame = 0; frame < settings.frames; ++frame) {
        KeySnapshot keys{};
        platform::readKeys(keys.data());
        // The order matters: this and the hands add keys to the same snapshot, and mirror, which
        // also clears keys, comes last.
        otherKeys.fill(keys, game.scene);
        // Both hands keep playing on the title too: keys held across the
        // return to the title and into the next match are part of the game.
        hands[0].fill(keys);
        if (mirrored) {
            hands[1].mirror(hands[0], keys);
        } else {
            hands[1].fill(keys);
        }

        if (frame % syncTestBlock == 0) {
            // Blocks are numbered in hundreds and the first ones of each hundred are tested. With
            // a share of 30, blocks 0 to 29 run under the self-test, which is frames 0 to 29999,
            // then blocks 30 to 99 run plainly.
            const bool underTest = settings.syncTestDepth > 0 && (frame / syncTestBlock) % 100 < settings.syncTestShare;
            if (underTest) {
                // Replaces the test of the previous block, so no saved state from before this
                // frame is carried over.
                syncTest.emplace(settings.syncTestDepth);
            } else {
                syncTest.reset();
            }
        }
        checker.beforeStep(frame);
        // Scene, frame count and round are kept because the step may change them: the old scene
        // picks the checks, and the old round shows whether a new one began.
        const Scene sceneBefore = game.scene;
        const uint32_t frameBefore = game.frameCount;
        const int32_t roundBefore = game.referee.round;
        if (syncTest) {
            std::string mismatch;
            // Takes the place of advance and leaves the game one frame further, so the same checks
            // follow either way.
            if (!syncTest->run(game, keys, effects, mismatch)) {
                std::fprintf(stderr, "soak: rollback self-test: %s\n", mismatch.c_str());
                return 1;
            }
            ++syncTestFrames;
        } else {
            advance(game, keys, effects);
        }
        if (sceneBefore == Scene::Title) {
            checker.afterTitleStep();
            // The first moods of a match are drawn here, those of later rounds where the round
            // number changes. Until the first match both hands play with the Balanced default.
            if (game.scene == Scene::Battle) newRound();
        } else {
            // The counter includes title frames, so a multiple of 97 that falls on the title draws
            // nothing.
            if (frame % drawEvery == 0) {
                drawFrame(game, sceneBefore, frameBefore);
                compose::present();
                ++tally.drawnFrames;
            }
            checker.afterBattleStep();
            if (game.referee.round != roundBefore) newRound();
        }

        if ((frame + 1) % memorySampleEvery == 0) {
            memory.push_back(residentKb());
#if defined(__SANITIZE_ADDRESS__)
            const long heap = static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
            if (memory.size() == 1) heapAtFirstSample = heap;
            std::printf("soak: frame %llu: resident %ld kB, live heap %ld kB\n",
                        static_cast<unsigned long long>(frame + 1), memory.back(), heap);
            // The live heap counts only memory still in use, without what the allocator keeps
            // back, so its limit of 1024 kB can be much tighter than the one for resident memory.
            // It is checked at every sample and ends the run at once.
            if (heap - heapAtFirstSample > 1024) {
                std::fprintf(stderr, "soak: the live heap grew from %ld kB to %ld kB\n", heapAtFirstSample, heap);
                return 1;
            }
#else
            std::printf("soak: frame %llu: resident %ld kB\n", static_cast<unsigned long long>(frame + 1),
                        memory.back());
#endif
            // Pushes the progress line out even when the output goes to a pipe or a file, where it
            // would otherwise wait in the buffer.
            std::fflush(stdout);
        }
    }
    // Taken before the game and the platform are released, so the frames a second do not include
    // the shutdown.
    const double seconds = elapsed();
    releaseGame();
    platform::end();
    (void)heapAtFirstSample;

    std::printf(
        "soak: %llu frames in %.1f s, %.0f frames/s (%llu title, %llu battle, %llu drawn, %llu under the "
        "rollback self-test)\n",
        static_cast<unsigned long long>(settings.frames), seconds, static_cast<double>(settings.frames) / seconds,
        static_cast<unsigned long long>(tally.titleFrames), static_cast<unsigned long long>(tally.battleFrames),
        static_cast<unsigned long long>(tally.drawnFrames), static_cast<unsigned long long>(syncTestFrames));
    std::printf(
        "soak: %llu matches (%llu to five wins, %llu draws, %llu left with R), %llu rounds (%llu mirrored), %llu "
        "final rounds at 4:4\n",
        static_cast<unsigned long long>(tally.matches), static_cast<unsigned long long>(tally.matchesWon),
        static_cast<unsigned long long>(tally.draws), static_cast<unsigned long long>(tally.matchesLeftWithR),
        static_cast<unsigned long long>(tally.rounds), static_cast<unsigned long long>(tally.mirroredRounds),
        static_cast<unsigned long long>(tally.finalRounds));
    std::printf("soak: results:");
    for (int phase = KO; phase <= DoubleFlagKO; ++phase) {
        std::printf(" %s %llu", phaseName(phase),
                    static_cast<unsigned long long>(tally.results[static_cast<size_t>(phase)]));
    }
    std::printf(
        "\nsoak: %llu shots that cost a round, %llu knock-downs, at most %zu bullets, %llu "
        "bullet-frames off the lane\n",
        static_cast<unsigned long long>(tally.fires), static_cast<unsigned long long>(tally.hits), tally.mostBullets,
        static_cast<unsigned long long>(tally.offLaneBullets));
    std::printf("soak: fighter-frames by action:");
    for (int a = 0; a < actionCount; ++a) {
        if (a != UnusedAction)
            std::printf(" %s %llu", actionName(a),
                        static_cast<unsigned long long>(tally.actions[static_cast<size_t>(a)]));
    }
    std::printf("\n");

    // Counted rather than ended at the first, so one run names everything it failed to reach.
    int failures = 0;
    auto require = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "soak: %s\n", what);
            ++failures;
        }
    };
    // A soak that never met a rule has not tested it.
    for (int a = 0; a < actionCount; ++a) {
        // Asked of runs of any length: with --frames 1 there is no battle frame, so each action is
        // reported and the run ends with 1.
        if (a != UnusedAction && tally.actions[static_cast<size_t>(a)] == 0) {
            std::fprintf(stderr, "soak: no fighter ever was in %s\n", actionName(a));
            ++failures;
        }
    }
    // Some results are rare, so they are demanded only from a run long enough to meet them. The
    // double results are printed but never demanded.
    if (settings.frames >= 1000000) {
        require(tally.results[KO] > 0 && tally.results[FlagKO] > 0 && tally.results[TimeUp] > 0,
                "K.O., FLAG K.O. or TIME UP never happened");
        require(tally.matchesWon > 0 && tally.matchesLeftWithR > 0, "no match ended by five wins, or none by R");
    }
    if (memory.size() >= 2) {
        const long first = memory.front();
        // The search includes the first sample, so the growth is never negative, and a peak in the
        // middle counts even if memory falls again later.
        const long most = *std::max_element(memory.begin(), memory.end());
        std::printf("soak: resident memory %ld kB at the first sample, at most %ld kB later\n", first, most);
        require(most - first <= memoryGrowthLimitKb, "resident memory kept growing");
    }
    if (failures == 0) std::printf("soak: all invariants held\n");
    return failures == 0 ? 0 : 1;
}
