// One frame of the battle scene, each layer over the ones before it.
#include "screen/battle.h"

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "frame/constants.h"
#include "screen/announcement.h"
#include "screen/hud.h"
#include "screen/sprites.h"

namespace {

constexpr uint32_t laneColour = 0xb0b0b0;
constexpr int groundY = 465;  // screen y from which a bullet's height is measured

int cellX(int cell) { return lane::cellWidth * cell; }

void drawLane() {
    // The flag's whole rectangle is painted, over the stage above the flag cell.
    compose::drawImage(385, 422, flagGraph, false);
    for (int k = 0; k < lane::cellCount; ++k) compose::drawBox(cellX(k) + 12, 467, cellX(k) + 68, 523, laneColour);
    // A post over each gap between two cells.
    for (int k = 0; k < lane::cellCount - 1; ++k) compose::drawBox(cellX(k) + 68, 407, cellX(k) + 72, 463, laneColour);
}

}  // namespace

void drawBullets(const BulletQueue& bullets) {
    if (bullets.empty()) return;
    compose::setBlendMode(compose::BlendMode::Subtract, 255);
    for (const Bullet& b : bullets) {
        const int x = cellX(b.cell);
        const int y = groundY - b.height;
        if (b.side == Side::Red) {
            compose::drawImage(x, y, bulletGraph, false);
        } else {
            compose::drawImageMirrored(x, y, bulletGraph, false);
        }
    }
    compose::setBlendMode(compose::BlendMode::None, 255);
}

void drawBattle(const Battle& b) {
    const Referee& m = b.referee;
    drawLane();
    drawFighter(b.players[0]);
    drawFighter(b.players[1]);
    drawBullets(b.bullets);
    drawAmmoGauges(b.players[0].ammo, b.players[1].ammo);
    drawClock(m.timeLeft);
    drawWinStars(m.redWins, m.blueWins);
    drawAnnouncement(m);
}
