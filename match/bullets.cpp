// Bullets in flight: one cell per frame toward the far end, a knock-down for
// an exposed opponent met on the way, and removal at the lane's ends.
#include "match/bullets.h"

#include <cstddef>

#include "catalogue/handles.h"
#include "fighter/player.h"
#include "platform/platform.h"

namespace {

struct Lane {
    int32_t firstCell;
    int32_t lastCell;
    int32_t cellWidth;  // screen x of cell k is cellWidth * k
    int32_t groundY;    // screen y from which a bullet's height is measured
};
constexpr Lane lane{0, 12, 60, 465};

// Red's bullets fly toward the higher cells, blue's toward the lower ones.
int32_t direction(const BULLET& b) { return b.side == 0 ? 1 : -1; }

// A bullet meets a fighter on the fighter's cell or one cell past it, so a
// fighter stepping into the cell the bullet has just left is still caught.
bool hits(const BULLET& b, const PLAYER& fighter, int side) {
    if (b.side == side) return false;
    if (b.cell != fighter.pos && b.cell - direction(b) != fighter.pos) return false;
    return fighter.invincible == 0 && fighter.exposed != 0;
}

}  // namespace

void updateBullets(BulletQueue& bullets, Fighters& players, Effects& effects) {
    if (bullets.empty()) return;
    std::size_t i = 0;
    while (i < bullets.size()) {
        BULLET& b = bullets[i];
        b.cell += direction(b);
        if (b.cell < lane.firstCell || b.cell > lane.lastCell) {
            // Leaving the lane ends this frame's pass: the bullets behind this
            // one wait where they are until the next frame.
            bullets.erase(bullets.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        bool hit = false;
        for (int side = 0; side < 2 && !hit; ++side) {
            if (hits(b, players[side], side)) {
                hit = true;
                effects.hit(side, b.cell);
                players[side].knockDown();
            }
        }
        if (hit) {
            bullets.erase(bullets.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void drawBullets(const BulletQueue& bullets) {
    if (bullets.empty()) return;
    platform::setBlendMode(platform::BlendMode::Subtract, 255);
    for (const BULLET& b : bullets) {
        const int x = lane.cellWidth * b.cell;
        const int y = lane.groundY - b.height;
        if (b.side == 0) {
            platform::drawImage(x, y, bulletGraph, false);
        } else {
            platform::drawImageMirrored(x, y, bulletGraph, false);
        }
    }
    platform::setBlendMode(platform::BlendMode::None, 255);
}

void clearBullets(BulletQueue& bullets) { BulletQueue().swap(bullets); }
