// The fighter's per-frame action state machine: stance and cover, the move
// decision, the timed actions with their early conversions and queued
// follow-ups, firing and the action sounds. The numbers live in action_tables.h.
#include "fighter/action_tables.h"
#include "fighter/bullets.h"
#include "fighter/player.h"
#include "frame/constants.h"
#include "frame/controls.h"

using namespace actions;

namespace {

bool meets(const KeyState& keys, Side side, Control control, Need need) {
    switch (need) {
    case Need::Held: return controlHeld(keys, side, control);
    case Need::NotHeld: return controlNotHeld(keys, side, control);
    case Need::Any: return true;
    }
    return false;
}

int32_t exposureOf(int32_t action) { return actionInfo[action].exposure; }

}  // namespace

void Fighter::start(int32_t next, int32_t exposure) {
    action = next;
    frame = 0;
    queued = -1;
    exposed = exposure;
}

void Fighter::convert(int32_t next, int32_t exposure) {
    action = next;
    queued = -1;
    exposed = exposure;
}

void Fighter::update(const FighterTurn& turn) {
    ++frame;  // counts even while frozen, for the animation
    if (frozen != 0) return;

    switch (action) {
    case Stand:
    case Hide: updateStance(turn); break;
    case Rise:
    case Duck:
        for (const StanceChange& change : stanceChanges) {
            if (change.change == action && frame >= change.length) {
                start(change.settlesInto, exposureOf(change.settlesInto));
                break;
            }
        }
        updateStance(turn);
        break;
    case Step:
    case Shot:
    case Feint:
    case StepShot:
    case Rolling:
    case DefensiveShot:
    case Reload: updateTimed(turn); break;
    default: break;  // down actions: only the fall animation runs
    }

    // Judged after the handlers, so an action converted on its frame 1 sounds
    // as what it became.
    if (frame == 1 && action >= Step && action <= Reload) playStartSound(turn.effects);
    if (action == Rolling && frame == rollSoundFrame) turn.effects.sound(rollSound);
}

void Fighter::playStartSound(Effects& effects) const {
    const int32_t slot = actionInfo[action].startSound;
    if (slot != none) effects.sound(slot);
}

void Fighter::updateStance(const FighterTurn& turn) {
    const int32_t current = action;
    for (const CoverToggle& toggle : coverToggles) {
        if (toggle.from == current && controlHeld(turn.keys, side, Control::Back) == toggle.backHeld) {
            start(toggle.to, exposureOf(toggle.to));
            break;
        }
    }
    const int move = chooseMove(turn.keys);
    if (move != -1) start(move, exposureOf(move));
}

int Fighter::chooseMove(const KeyState& keys) const {
    for (const MoveRow& row : moveRows) {
        if (meets(keys, side, Control::Forward, row.forward) && meets(keys, side, Control::Back, row.back) &&
            controlJustPressed(keys, side, row.pressed)) {
            return row.move;
        }
    }
    return -1;
}

void Fighter::readQueuedAction(const KeyState& keys) {
    const int move = chooseMove(keys);
    if (move != -1) queued = move;
}

namespace {

// The early conversion due for a fighter in `from` on this update, or -1. The
// rows of one action are tried in order and a later match overrides an
// earlier one; none of them depends on what an earlier one changed.
int32_t earlyConversion(const Fighter& p, const KeyState& keys, int32_t from) {
    int32_t to = -1;
    for (const Conversion& row : conversions) {
        if (row.from != from || p.frame >= row.before) continue;
        bool due = false;
        switch (row.trigger) {
        case Trigger::JustPressed: due = controlJustPressed(keys, p.side, row.control); break;
        case Trigger::NotHeld: due = controlNotHeld(keys, p.side, row.control); break;
        case Trigger::GunFull: due = p.ammo == fullGun; break;
        }
        if (due) to = row.to;
    }
    return to;
}

}  // namespace

// Every timed action runs the same steps in the same order; its row of
// actionInfo says on which frames each one applies. A conversion on this
// update leaves the rest of the update to the action it started as.
void Fighter::updateTimed(const FighterTurn& turn) {
    const int32_t current = action;
    const ActionInfo& info = actionInfo[current];
    if (const int32_t to = earlyConversion(*this, turn.keys, current); to != -1) convert(to, exposureOf(to));
    if (frame == info.fireFrame) fire(turn, info.fireHeight);
    if (info.restartFrom != none && frame >= info.restartFrom && controlJustPressed(turn.keys, side, Control::Shoot)) {
        start(current, exposureOf(current));
    }
    if (frame >= info.queueFrom) readQueuedAction(turn.keys);
    if (frame == info.coverFrame) exposed = 0;
    if (frame == info.refillFrame && invincible == 0) ammo = fullGun;
    if (frame >= info.endFrame) finishAction(turn.keys);
}

void Fighter::finishAction(const KeyState& keys) {
    const ActionInfo& info = actionInfo[action];
    if (info.moves) pos += side == Side::Red ? 1 : -1;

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
        if (controlHeld(keys, side, Control::Back)) start(Duck, exposureOf(Duck));
    } else {
        action = Hide;
        exposed = exposureOf(Hide);
        if (controlNotHeld(keys, side, Control::Back)) start(Rise, exposureOf(Rise));
    }
}

void Fighter::fire(const FighterTurn& turn, int32_t height) {
    if (ammo > 0) {
        turn.bullets.push_back(Bullet{pos, side, height});
        if (invincible == 0) --ammo;  // the referee's invincibility also makes shots free
        turn.effects.fire(side, pos, height, ammo);
        turn.effects.sound(se::Shot);
    } else {
        turn.effects.empty(side);
        turn.effects.sound(se::Empty);
    }
}
