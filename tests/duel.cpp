#include "tests/duel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "cpu/pilot.h"
#include "cpu/view.h"
#include "game/advance.h"

namespace duel {

namespace {

bool fighting(const GameState& g) { return g.scene == Scene::Battle && g.gameMatch.phase == Fight; }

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
        const PLAYER& me = game.players[side_];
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
        const PLAYER& me = game.players[side_];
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
    static const std::vector<std::string> names{"walker", "rhythm", "hider", "masher"};
    return names;
}

std::unique_ptr<Hands> makeHands(const std::string& who, int side, uint32_t seed) {
    if (const int level = levelOf(who); level != 0) return std::make_unique<Computer>(side, level, seed);
    if (who == "walker") return std::make_unique<Walker>();
    if (who == "rhythm") return std::make_unique<Rhythm>(side);
    if (who == "hider") return std::make_unique<Hider>(side);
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
        placeControls(keys, 0, red.press(game));
        placeControls(keys, 1, blue.press(game));
        if (game.scene == Scene::Title) {
            if (started) {
                result.ended = game.gameMatch.phase == MatchOver;
                break;
            }
            keys[scan::W] = 1;  // the start key, pressed by neither side's hands
        }
        advance(game, keys, effects);
        if (game.scene == Scene::Battle) started = true;
        if (started) ++result.frames;
    }
    result.redWins = game.gameMatch.redWins;
    result.blueWins = game.gameMatch.blueWins;
    result.rounds = game.gameMatch.round;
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
            if (mine >= 5 && theirs >= 5) {
                ++tally.draws;
            } else if (mine >= 5) {
                ++tally.wins;
            } else {
                ++tally.losses;
            }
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
