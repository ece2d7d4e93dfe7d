// Bullets in flight: one cell per frame toward the far end, a knock-down for
// an exposed opponent met on the way, and removal at the lane's ends.
#include "fighter/bullets.h"

#include <cstddef>

#include "fighter/player.h"
#include "frame/constants.h"

namespace {

// A bullet meets a fighter on the fighter's cell or one cell past it, so a
// fighter stepping into the cell the bullet has just left is still caught.
bool hits(const Bullet& b, const Fighter& fighter, Side side) {
    if (b.side == side) return false;
    if (b.cell != fighter.pos && b.cell - bulletDirection(b.side) != fighter.pos) return false;
    return fighter.invincible == 0 && fighter.exposed != 0;
}

}  // namespace

void updateBullets(BulletQueue& bullets, Fighters& players, Effects& effects) {
    if (bullets.empty()) return;
    std::size_t i = 0;
    while (i < bullets.size()) {
        Bullet& b = bullets[i];
        b.cell += bulletDirection(b.side);
        if (b.cell < lane::firstCell || b.cell > lane::lastCell) {
            // Leaving the lane ends this frame's pass: the bullets behind this
            // one wait where they are until the next frame.
            bullets.erase(bullets.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        bool hit = false;
        for (const Side side : bothSides) {
            if (hit) break;
            if (hits(b, players[sideIndex(side)], side)) {
                hit = true;
                effects.hit(side, b.cell);
                players[sideIndex(side)].knockDown();
            }
        }
        if (hit) {
            bullets.erase(bullets.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void clearBullets(BulletQueue& bullets) { BulletQueue().swap(bullets); }
