// The fighter's per-frame action state machine: stance and cover, the move
// decision, the timed actions with their early conversions and queued
// follow-ups, firing and the action sounds. The numbers live in action_tables.h.
#include "fighter/action_tables.h"
#include "fighter/controls.h"
#include "fighter/player.h"
#include "match/bullets.h"
#include "shell/assets.h"
#include "shell/trace.h"

using namespace actions;

namespace {

bool meets(int side, Control control, Need need) {
    switch (need) {
    case Need::Held: return controlHeld(side, control);
    case Need::NotHeld: return controlNotHeld(side, control);
    case Need::Any: return true;
    }
    return false;
}

int32_t exposureOf(int32_t action) { return actionInfo[action].exposure; }

}  // namespace

void PLAYER::start(int32_t next, int32_t exposure) {
    action = next;
    frame = 0;
    queued = -1;
    exposed = exposure;
}

void PLAYER::convert(int32_t next, int32_t exposure) {
    action = next;
    queued = -1;
    exposed = exposure;
}

void PLAYER::update() {
    ++frame;  // counts even while frozen, for the animation
    if (frozen != 0) return;

    switch (action) {
    case Stand:
    case Hide: updateStance(); break;
    case Rise:
    case Duck:
        for (const StanceChange& change : stanceChanges) {
            if (change.change == action && frame >= change.length) {
                start(change.settlesInto, exposureOf(change.settlesInto));
                break;
            }
        }
        updateStance();
        break;
    case Step: updateStep(); break;
    case Shot: updateShot(); break;
    case Fake: updateFake(); break;
    case StepShot: updateStepShot(); break;
    case Rolling: updateRolling(); break;
    case DefensiveShot: updateDefensiveShot(); break;
    case Reload: updateReload(); break;
    default: break;  // down actions: only the fall animation runs
    }

    // Judged after the handlers, so an action converted on its frame 1 sounds
    // as what it became.
    if (frame == 1 && action >= Step && action <= Reload) playStartSound();
    if (action == Rolling && frame == rollSoundFrame) playSe(rollSound);
}

void PLAYER::playStartSound() {
    const int32_t slot = actionInfo[action].startSound;
    if (slot != none) playSe(slot);
}

void PLAYER::updateStance() {
    const int32_t current = action;
    for (const CoverToggle& toggle : coverToggles) {
        if (toggle.from == current && controlHeld(side, Control::Back) == toggle.backHeld) {
            start(toggle.to, exposureOf(toggle.to));
            break;
        }
    }
    const int move = chooseMove();
    if (move != -1) start(move, exposureOf(move));
}

int PLAYER::chooseMove() const {
    for (const MoveRow& row : moveRows) {
        if (meets(side, Control::Forward, row.forward) && meets(side, Control::Back, row.back) &&
            controlJustPressed(side, row.pressed)) {
            return row.move;
        }
    }
    return -1;
}

void PLAYER::readQueuedAction() {
    const int move = chooseMove();
    if (move != -1) queued = move;
}

namespace {

// The early conversion due for a fighter in `from` on this update, or -1. The
// rows of one action are tried in order and a later match overrides an
// earlier one; none of them depends on what an earlier one changed.
int32_t earlyConversion(const PLAYER& p, int32_t from) {
    int32_t to = -1;
    for (const Conversion& row : conversions) {
        if (row.from != from || p.frame >= row.before) continue;
        bool due = false;
        switch (row.trigger) {
        case Trigger::JustPressed: due = controlJustPressed(p.side, row.control); break;
        case Trigger::NotHeld: due = controlNotHeld(p.side, row.control); break;
        case Trigger::GunFull: due = p.ammo == fullGun; break;
        }
        if (due) to = row.to;
    }
    return to;
}

}  // namespace

void PLAYER::updateStep() {
    const ActionInfo& info = actionInfo[Step];
    if (const int32_t to = earlyConversion(*this, Step); to != -1) convert(to, exposureOf(to));
    if (frame >= info.queueFrom) readQueuedAction();
    if (frame == info.coverFrame) exposed = 0;
    if (frame >= info.endFrame) finishAction();
}

void PLAYER::updateShot() {
    const ActionInfo& info = actionInfo[Shot];
    if (const int32_t to = earlyConversion(*this, Shot); to != -1) convert(to, exposureOf(to));
    if (frame == info.fireFrame) fire(info.fireHeight);
    if (frame >= shotRestartFrom && controlJustPressed(side, Control::Shoot)) start(Shot, exposureOf(Shot));
    if (frame >= info.queueFrom) readQueuedAction();
    if (frame >= info.endFrame) finishAction();
}

void PLAYER::updateFake() {
    const ActionInfo& info = actionInfo[Fake];
    if (const int32_t to = earlyConversion(*this, Fake); to != -1) convert(to, exposureOf(to));
    if (frame >= info.queueFrom) readQueuedAction();
    if (frame >= info.endFrame) finishAction();
}

void PLAYER::updateStepShot() {
    const ActionInfo& info = actionInfo[StepShot];
    if (frame == info.fireFrame) fire(info.fireHeight);
    if (frame >= info.queueFrom) readQueuedAction();
    if (frame >= info.endFrame) finishAction();
}

void PLAYER::updateRolling() {
    const ActionInfo& info = actionInfo[Rolling];
    if (frame >= info.queueFrom) readQueuedAction();
    if (frame == info.coverFrame) exposed = 0;
    if (frame >= info.endFrame) finishAction();
}

void PLAYER::updateDefensiveShot() {
    const ActionInfo& info = actionInfo[DefensiveShot];
    if (const int32_t to = earlyConversion(*this, DefensiveShot); to != -1) convert(to, exposureOf(to));
    if (frame == info.fireFrame) fire(info.fireHeight);
    if (frame >= info.queueFrom) readQueuedAction();
    if (frame >= info.endFrame) finishAction();
}

void PLAYER::updateReload() {
    const ActionInfo& info = actionInfo[Reload];
    if (const int32_t to = earlyConversion(*this, Reload); to != -1) convert(to, exposureOf(to));
    if (frame >= info.queueFrom) readQueuedAction();
    if (frame == reloadRefillFrame && invincible == 0) ammo = fullGun;
    if (frame >= info.endFrame) finishAction();
}

void PLAYER::finishAction() {
    const ActionInfo& info = actionInfo[action];
    if (info.moves) pos += side == 0 ? 1 : -1;

    const int32_t next = queued;
    frame = 0;
    queued = -1;
    if (next != -1) {
        // The keys were read when the move was queued; they are not tested again.
        action = next;
        exposed = exposureOf(next);
        return;
    }
    if (info.followUp == FollowUp::Stand) {
        action = Stand;
        exposed = exposureOf(Stand);
        if (controlHeld(side, Control::Back)) start(Duck, exposureOf(Duck));
    } else {
        action = Hide;
        exposed = exposureOf(Hide);
        if (controlNotHeld(side, Control::Back)) start(Rise, exposureOf(Rise));
    }
}

void PLAYER::fire(int32_t height) {
    if (ammo > 0) {
        bullets.push_back(BULLET{pos, static_cast<int32_t>(side), height});
        if (invincible == 0) --ammo;  // the referee's invincibility also makes shots free
        trace::line("fire %s cell %d height %d ammo %d", sideName(side), pos, height, ammo);
        playSe(se::Shot);
    } else {
        trace::line("empty %s", sideName(side));
        playSe(se::Empty);
    }
}
