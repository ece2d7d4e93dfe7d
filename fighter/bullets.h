// Bullets in flight on the lane, oldest at the front.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "frame/effects.h"
#include "frame/side.h"

struct Bullet {
    int32_t cell;
    Side side;
    int32_t height;  // pixels above the lane's ground line

    bool operator==(const Bullet&) const = default;
};

using BulletQueue = std::deque<Bullet>;

class Fighter;

// Moves every bullet one cell, knocks down the exposed fighters they meet and
// removes those that hit or leave the lane.
void updateBullets(BulletQueue& bullets, std::array<Fighter, 2>& players, Effects& effects);
void clearBullets(BulletQueue& bullets);  // empties the queue and releases its storage

// Red's bullets fly toward the higher cells, blue's toward the lower ones.
inline int32_t bulletDirection(Side side) { return side == Side::Red ? 1 : -1; }
