// One frame of the battle scene, each layer over the ones before it.
#include "match/battle_screen.h"

#include "catalogue/handles.h"
#include "fighter/player.h"
#include "match/announcer.h"
#include "match/bullets.h"
#include "match/hud.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t laneColour = 0xb0b0b0;
constexpr int laneCells = 13;

void drawLane() {
    // The flag's whole rectangle is painted, over the stage above cell 6.
    platform::drawImage(385, 422, flagGraph, false);
    for (int k = 0; k < laneCells; ++k) platform::drawBox(12 + 60 * k, 467, 68 + 60 * k, 523, laneColour);
    // A post over each gap between two cells.
    for (int k = 0; k < laneCells - 1; ++k) platform::drawBox(68 + 60 * k, 407, 72 + 60 * k, 463, laneColour);
}

}  // namespace

void drawBattle(const Battle& b) {
    const MATCH& m = b.gameMatch;
    drawLane();
    b.players[0].draw();
    b.players[1].draw();
    drawBullets(b.bullets);
    drawAmmoGauges(b.players[0].ammo, b.players[1].ammo);
    drawClock(m.timeLeft);
    drawWinStars(m.redWins, m.blueWins);
    drawAnnouncement(m);
}
