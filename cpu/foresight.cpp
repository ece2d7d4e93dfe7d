/*
 * Turns a seen picture into a fighter that the game's own update can run forward, then condenses
 * each frame into a Moment. For each frame, ask moveCanBegin and shotCanBegin before runFrame,
 * because the update changes the action and frame they test, then hand their answers to momentOf.
 */
#include "cpu/foresight.h"

#include "fighter/action_tables.h"

namespace cpu {

bool isStance(int32_t action) { return action == Stand || action == Hide || action == Rise || action == Duck; }
bool isDown(int32_t action) { return action == StandDown || action == CrouchDown || action == StepDown; }

Fighter rebuildFighter(const SeenFighter& seen, int side, int32_t phase) {
    Fighter p;
    p.side = sideAt(side);
    p.pos = seen.cell;
    p.action = seen.action;
    p.frame = seen.frame;
    p.queued = -1;
    p.exposed = looksExposed(seen.action, seen.frame) ? 1 : 0;
    p.down = isDown(seen.action) ? 1 : 0;
    p.ammo = seen.ammo;
    p.frozen = phase == Intro ? 1 : 0;
    // Only Intro freezes the fighter, but every phase other than Fight makes it invincible.
    p.invincible = phase == Fight ? 0 : 1;
    return p;
}

int runFrame(Fighter& fighter, Controls before, Controls now) {
    thread_local BulletQueue lane;
    thread_local Effects effects;
    // A fighter reads only its own side's keys: the rest of the snapshots
    // stay as they are from one call to the next, which spares clearing them.
    thread_local KeyState keys;
    // Without this, a bullet from an earlier call would still be at the back and be reported as
    // fired now.
    lane.clear();
    effects.clear();
    placeControls(keys.keyPrev, fighter.side, before);
    placeControls(keys.keyNow, fighter.side, now);
    fighter.update(FighterTurn{keys, lane, effects});
    return lane.empty() ? -1 : lane.back().cell;
}

bool moveCanBegin(const Fighter& p) {
    if (p.down != 0 || p.frozen != 0) return false;
    if (isStance(p.action)) return true;
    if (p.action < 0 || p.action >= actionCount) return false;
    const actions::ActionInfo& info = actions::actionInfo[p.action];
    // Looks one frame ahead: with an endFrame of 20, frame 19 passes and 18 does not.
    return info.endFrame != actions::none && p.frame + 1 >= info.endFrame;
}

bool shotCanBegin(const Fighter& p) {
    if (p.ammo <= 0) return false;
    if (moveCanBegin(p)) return true;
    // A Shot can restart from shotRestartFrom, even where moveCanBegin refuses.
    return p.action == Shot && p.down == 0 && p.frozen == 0 && p.frame + 1 >= actions::shotRestartFrom;
}

Moment momentOf(const Fighter& p, bool couldMove, bool couldShoot) {
    Moment m;
    m.cell = static_cast<int8_t>(p.pos);
    // Being down or invincible overrides an exposed pose.
    m.exposed = p.down == 0 && p.invincible == 0 && looksExposed(p.action, p.frame);
    m.free = couldMove;
    m.canShoot = couldShoot;
    m.stance = isStance(p.action);
    m.action = static_cast<int8_t>(p.action);
    m.frame = static_cast<int16_t>(p.frame);
    m.ammo = static_cast<int8_t>(p.ammo);
    return m;
}

}  // namespace cpu
