#include "tests/duel.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "cpu/pilot.h"
#include "cpu/view.h"
#include "fighter/action_tables.h"
#include "game/advance.h"

namespace duel {

namespace {

bool fighting(const GameState& g) { return g.scene == Scene::Battle && g.referee.phase == Fight; }

class Computer : public Hands {
public:
    Computer(int side, int level, uint32_t seed) : pilot_(side, level, seed) {}
    Controls press(const GameState& game) override { return pilot_.next(seeGame(game)); }

private:
    cpu::ComputerPilot pilot_;
};

// Walks to the flag: forward pressed on every other frame, so each step is
// followed by the next as soon as the state machine takes it.
class Walker : public Hands {
public:
    Controls press(const GameState& game) override {
        Controls c;
        if (fighting(game)) c.hold(Control::Forward, (tick_++ & 1) == 0);
        return c;
    }

private:
    uint32_t tick_ = 0;
};

// Stands and presses shoot on a fixed beat from the start of every fight;
// with an empty gun it reloads in cover and stands up again.
class Rhythm : public Hands {
public:
    explicit Rhythm(int side) : side_(side) {}
    Controls press(const GameState& game) override {
        Controls c;
        if (!fighting(game)) {
            beat_ = 0;
            return c;
        }
        const Fighter& me = game.players[side_];
        if (me.ammo == 0 || me.action == Reload) {
            c.hold(Control::Back);
            c.hold(Control::Special, me.action != Reload && (beat_ & 1) == 0);
        } else {
            c.hold(Control::Shoot, beat_ % period == 0);
        }
        ++beat_;
        return c;
    }

private:
    static constexpr uint32_t period = 45;
    int side_;
    uint32_t beat_ = 0;
};

// Holds cover and fires low on a fixed beat; reloads when empty.
class Hider : public Hands {
public:
    explicit Hider(int side) : side_(side) {}
    Controls press(const GameState& game) override {
        Controls c;
        if (!fighting(game)) {
            beat_ = 0;
            return c;
        }
        c.hold(Control::Back);
        const Fighter& me = game.players[side_];
        if (me.ammo == 0) {
            c.hold(Control::Special, me.action != Reload && (beat_ & 1) == 0);
        } else {
            c.hold(Control::Shoot, beat_ % period == period - 1);
        }
        ++beat_;
        return c;
    }

private:
    static constexpr uint32_t period = 60;
    int side_;
    uint32_t beat_ = 0;
};

// Random keys, quick presses, all the time.
class Masher : public Hands {
public:
    explicit Masher(uint32_t seed) : rng_(seed) {}
    Controls press(const GameState& game) override {
        Controls c;
        if (game.scene != Scene::Battle) return c;
        static constexpr uint32_t odds[controlCount] = {6, 6, 4, 5};
        for (int k = 0; k < controlCount; ++k) {
            if (held_[k] > 0) {
                --held_[k];
            } else if (rng_() % odds[k] == 0) {
                held_[k] = 1 + rng_() % 4;
            }
            c.hold(static_cast<Control>(k), held_[k] > 0);
        }
        return c;
    }

private:
    std::mt19937 rng_;
    uint32_t held_[controlCount] = {};
};

// Hands that play a plan: a run of controls, one a frame, made afresh
// whenever the last one is spent. The plans are open-loop: they read the
// hands' own fighter (its gun) and nothing of the opponent.
class Planner : public Hands {
public:
    Planner(int side, uint32_t seed) : side_(side), rng_(seed) {}
    Controls press(const GameState& game) override {
        if (!fighting(game)) {
            plan_.clear();
            return Controls{};
        }
        if (plan_.empty()) makePlan(game.players[side_]);
        const Controls c = plan_.front();
        plan_.pop_front();
        return c;
    }

protected:
    virtual void makePlan(const Fighter& me) = 0;

    int between(int low, int high) { return low + static_cast<int>(rng_() % static_cast<uint32_t>(high - low + 1)); }
    bool oneIn(uint32_t n) { return rng_() % n == 0; }
    // `frames` frames of these controls; `first` is added on the first one.
    void add(int frames, Controls held, Controls first = {}) {
        for (int f = 0; f < frames; ++f)
            plan_.push_back(Controls{static_cast<uint8_t>(held.bits | (f == 0 ? first.bits : 0))});
    }
    static Controls only(Control c) {
        Controls k;
        k.hold(c);
        return k;
    }
    // Back and special in cover, then cover while the gun fills.
    void reload() { add(actions::actionInfo[Reload].endFrame + 6, only(Control::Back), only(Control::Special)); }
    // Rise takes this long before a shot can start from standing.
    static constexpr int riseFrames = actions::stanceChanges[0].length;
    static_assert(actions::stanceChanges[0].change == Rise);

private:
    int side_;
    std::mt19937 rng_;
    std::deque<Controls> plan_;
};

// A beginner: waits in cover a while, then steps forward or stands up and
// shoots when it feels like it, ducks again, and reloads once the gun is
// empty. It watches nothing and hesitates a good deal.
class Beginner : public Planner {
public:
    using Planner::Planner;

private:
    void makePlan(const Fighter& me) override {
        const Controls back = only(Control::Back);
        if (me.ammo == 0) return reload();
        add(between(30, 120), back);
        if (oneIn(3)) {
            add(stepFrames, back, only(Control::Forward));
            return;
        }
        add(riseFrames + between(0, 25), Controls{});
        add(shotFrames + between(0, 15), Controls{}, only(Control::Shoot));
    }

    static constexpr int stepFrames = actions::actionInfo[Step].endFrame + 2;
    static constexpr int shotFrames = actions::actionInfo[Shot].endFrame + 1;
};

// Pops up and fires twice, the second press on the frame the first bullet
// leaves (a Shot started again, still in the standing picture), ducks, and
// reloads when the gun cannot fire twice more.
class DoubleShooter : public Planner {
public:
    using Planner::Planner;

private:
    void makePlan(const Fighter& me) override {
        const Controls back = only(Control::Back);
        if (me.ammo < 2) return reload();
        add(between(40, 200), back);
        add(riseFrames + between(0, 4), Controls{});
        const Controls shoot = only(Control::Shoot);
        add(fireFrame, Controls{}, shoot);
        // Back is pressed once the second Shot is past the frames in which
        // it would turn the shot into a low one; it ducks as the Shot ends.
        add(2, Controls{}, shoot);
        add(shotFrames, back);
    }

    static constexpr int fireFrame = actions::actionInfo[Shot].fireFrame;
    static_assert(fireFrame >= actions::shotRestartFrom);
    static constexpr int shotFrames = actions::actionInfo[Shot].endFrame - 2 + 6;
};

int levelOf(const std::string& who) {
    if (who == "easy") return 1;
    if (who == "normal") return 2;
    if (who == "hard") return 3;
    return 0;
}

}  // namespace

const std::vector<std::string>& computerNames() {
    static const std::vector<std::string> names{"easy", "normal", "hard"};
    return names;
}

const std::vector<std::string>& sparringNames() {
    static const std::vector<std::string> names{"beginner", "doubler", "walker", "rhythm", "hider", "masher"};
    return names;
}

std::unique_ptr<Hands> makeHands(const std::string& who, int side, uint32_t seed) {
    if (const int level = levelOf(who); level != 0) return std::make_unique<Computer>(side, level, seed);
    if (who == "walker") return std::make_unique<Walker>();
    if (who == "rhythm") return std::make_unique<Rhythm>(side);
    if (who == "hider") return std::make_unique<Hider>(side);
    if (who == "beginner") return std::make_unique<Beginner>(side, seed * 2246822519u + static_cast<uint32_t>(side));
    if (who == "doubler")
        return std::make_unique<DoubleShooter>(side, seed * 3266489917u + static_cast<uint32_t>(side));
    if (who == "masher") return std::make_unique<Masher>(seed * 2654435761u + static_cast<uint32_t>(side));
    return nullptr;
}

MatchResult playMatch(Hands& red, Hands& blue, uint32_t seed) {
    GameState game = newGame(seed, 0);
    Effects effects;
    MatchResult result;
    bool started = false;
    for (uint32_t frame = 0; frame <= longestMatch + 1; ++frame) {
        KeySnapshot keys{};
        placeControls(keys, Side::Red, red.press(game));
        placeControls(keys, Side::Blue, blue.press(game));
        if (game.scene == Scene::Title) {
            if (started) {
                result.ended = game.referee.phase == MatchOver;
                break;
            }
            keys[scan::W] = 1;  // the start key, pressed by neither side's hands
        }
        advance(game, keys, effects);
        if (game.scene == Scene::Battle) started = true;
        if (started) ++result.frames;
    }
    result.redWins = game.referee.redWins;
    result.blueWins = game.referee.blueWins;
    result.rounds = game.referee.round;
    return result;
}

Tally playSeries(const std::string& a, const std::string& b, int matches, uint32_t seed, int threads) {
    Tally tally;
    std::mutex lock;
    std::atomic<int> nextMatch{0};
    auto worker = [&] {
        for (int i = nextMatch++; i < matches; i = nextMatch++) {
            const uint32_t s = seed + static_cast<uint32_t>(i);
            const bool aRed = i % 2 == 0;
            auto first = makeHands(a, aRed ? 0 : 1, s);
            auto second = makeHands(b, aRed ? 1 : 0, s);
            const MatchResult r = aRed ? playMatch(*first, *second, s) : playMatch(*second, *first, s);
            const int32_t mine = aRed ? r.redWins : r.blueWins;
            const int32_t theirs = aRed ? r.blueWins : r.redWins;
            std::lock_guard<std::mutex> hold(lock);
            ++tally.matches;
            if (mine >= winsForMatch && theirs >= winsForMatch) {
                ++tally.draws;
            } else if (mine >= winsForMatch) {
                ++tally.wins;
            } else {
                ++tally.losses;
            }
            if (r.redWins >= winsForMatch && r.blueWins < winsForMatch) ++tally.redWins;
            tally.frames += r.frames;
            tally.longest = std::max(tally.longest, r.frames);
            tally.rounds += r.rounds;
            if (!r.ended) ++tally.unfinished;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    return tally;
}

}  // namespace duel
