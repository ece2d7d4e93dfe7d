// Two hands pressing both sides' keys at random, and a battle they play.
#pragma once

#include <random>

#include "game/advance.h"

namespace testhands {

// Two hands pressing keys at random, the start and return keys included.
class RandomHands {
public:
    explicit RandomHands(uint32_t seed) : rng_(seed) {}
    KeySnapshot next() {
        static constexpr int keys[] = {scan::W,  scan::A,    scan::S,    scan::D,
                                       scan::Up, scan::Down, scan::Left, scan::Right};
        for (int k : keys) {
            if (rng_() % (down_[k] ? 6 : 40) == 0) down_[k] ^= 1;
        }
        down_[scan::R] = rng_() % 3000 == 0 ? 1 : 0;
        return down_;
    }

private:
    std::mt19937 rng_;
    KeySnapshot down_{};
};

// A state deep in a battle, with bullets in flight now and then.
inline GameState battleUnderWay(RandomHands& hands, int frames) {
    GameState game = newGame(42, 3);
    Effects effects;
    for (int f = 0; f < frames; ++f) advance(game, hands.next(), effects);
    return game;
}

}  // namespace testhands
