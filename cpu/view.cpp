#include "cpu/view.h"

#include <algorithm>

#include "fighter/action_tables.h"
#include "fighter/player.h"
#include "screen/sprites.h"

namespace {

// A Shot winds up in the standing picture until it fires; these frames of it
// draw the same picture as Stand from idleSettledFrom on.
constexpr int32_t shotDisguisedUntil = actions::actionInfo[Shot].fireFrame;

SeenFighter seeFighter(const PLAYER& p) {
    SeenFighter seen{p.pos, p.action, p.frame, p.ammo};
    if (p.action == Shot && p.frame < shotDisguisedUntil) {
        seen.action = Stand;
        seen.frame = idleSettledFrom + std::max(p.frame, 0);
    }
    return seen;
}

}  // namespace

bool exposedIn(int32_t action, int32_t frame) {
    if (action < 0 || action >= actionCount) return false;
    const actions::ActionInfo& info = actions::actionInfo[action];
    if (info.exposure == 0) return false;
    return info.coverFrame == actions::none || frame < info.coverFrame;
}

View seeGame(const GameState& game) {
    View v;
    v.scene = game.scene;
    if (game.scene == Scene::Title) return v;
    const MATCH& m = game.gameMatch;
    v.phase = m.phase;
    v.phaseTimer = m.phaseTimer;
    v.round = m.round;
    v.redWins = m.redWins;
    v.blueWins = m.blueWins;
    v.timeLeft = m.timeLeft;
    for (int s = 0; s < 2; ++s) v.fighters[s] = seeFighter(game.players[s]);
    for (const BULLET& b : game.bullets) {
        if (v.bulletCount == View::maxBullets) break;
        v.bullets[v.bulletCount++] = SeenBullet{b.cell, b.side, b.height};
    }
    return v;
}
