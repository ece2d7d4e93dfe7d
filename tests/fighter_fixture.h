// A two-fighter lane driven by a key timeline, for the fighter and bullet
// tests. Each step is one battle frame as the referee runs it: new key
// snapshot, red's update, blue's update, the bullets update. What every step
// left behind (both fighters, the bullets, the effects as trace lines) is
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fighter/bullets.h"
#include "fighter/player.h"
#include "frame/controls.h"
#include "frame/effects.h"
#include "frame/keys.h"
#include "game/effect_text.h"

namespace fixture {

// One-letter control names, so key timelines read as tables.
namespace controls {
constexpr Control F = Control::Forward;
constexpr Control B = Control::Back;
constexpr Control X = Control::Shoot;
constexpr Control S = Control::Special;
}  // namespace controls

constexpr int red = 0;
constexpr int blue = 1;
constexpr int forever = 1 << 20;

// A key of `side` is down in the snapshots of steps from..until-1. A hold
// from step -1 is already down before the first step, so it is held there
// but never just pressed.
struct Hold {
    int side;
    Control control;
    int from;
    int until;
};
inline Hold press(int side, Control control, int at) { return {side, control, at, at + 1}; }
inline Hold hold(int side, Control control, int from, int until = forever) { return {side, control, from, until}; }

struct State {
    int32_t action, frame, queued, exposed, pos, ammo, down;
};

struct Event {
    int step;
    std::string text;  // the trace line without its frame
};

class Lane {
public:
    // Both fighters in their round-start state, unfrozen, vulnerable, with
    // full guns; an empty lane; every key up.
    Lane() {
        for (int side = 0; side < 2; ++side) {
            Fighter& p = fighter(side);
            p.resetForRound(sideAt(side));
            p.frozen = 0;
            p.invincible = 0;
            p.ammo = fullGun;
        }
    }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    Fighter& fighter(int side) { return players_[side]; }
    Fighters& fighters() { return players_; }
    BulletQueue& bullets() { return bullets_; }

    void keys(std::vector<Hold> holds) {
        for (const Hold& h : holds) holds_.push_back(h);
        if (step_ == 0) snapshot(-1, keys_.keyNow);  // keys already down before the first step
    }

    // Runs steps until `count` more have been run.
    void run(int count) {
        Effects effects;
        for (int n = 0; n < count; ++n, ++step_) {
            KeySnapshot next{};
            snapshot(step_, next);
            keys_.push(next);
            const FighterTurn turn{keys_, bullets_, effects};
            effects.clear();
            players_[0].update(turn);
            players_[1].update(turn);
            updateBullets(bullets_, players_, effects);
            for (int side = 0; side < 2; ++side) {
                const Fighter& p = fighter(side);
                states_[side].push_back({p.action, p.frame, p.queued, p.exposed, p.pos, p.ammo, p.down});
            }
            bulletsAfter_.emplace_back(bullets_.begin(), bullets_.end());
            for (const Effect& e : effects.list()) events_.push_back({step_, effectText(e)});
        }
    }
    // Runs until the step numbered `step` has been run.
    void runThrough(int step) { run(step + 1 - step_); }

    int steps() const { return step_; }
    const State& at(int side, int step) const { return states_[side].at(static_cast<size_t>(step)); }
    std::string actionAt(int side, int step) const { return actionName(at(side, step).action); }
    const std::vector<Bullet>& bulletsAt(int step) const { return bulletsAfter_.at(static_cast<size_t>(step)); }

    const std::vector<Event>& events() const { return events_; }
    // Trace lines of one step, in order.
    std::vector<std::string> eventsAt(int step) const {
        std::vector<std::string> found;
        for (const Event& e : events_)
            if (e.step == step) found.push_back(e.text);
        return found;
    }
    // Every "sound N" request as "step:N".
    std::vector<std::string> sounds() const {
        std::vector<std::string> found;
        for (const Event& e : events_)
            if (e.text.rfind("sound ", 0) == 0) found.push_back(std::to_string(e.step) + ":" + e.text.substr(6));
        return found;
    }
    // The step of the first trace line starting with `prefix`, or -1.
    int firstStepOf(const std::string& prefix) const {
        for (const Event& e : events_)
            if (e.text.rfind(prefix, 0) == 0) return e.step;
        return -1;
    }

private:
    void snapshot(int step, KeySnapshot& keys) const {
        keys.fill(0);
        for (const Hold& h : holds_)
            if (step >= h.from && step < h.until) keys[controlKey(sideAt(h.side), h.control)] = 1;
    }

    Fighters players_{};
    BulletQueue bullets_;
    KeyState keys_;
    std::vector<Hold> holds_;
    int step_ = 0;
    std::vector<State> states_[2];
    std::vector<std::vector<Bullet>> bulletsAfter_;
    std::vector<Event> events_;
};

// The fighter of `side` after `step`: its action, frame and exposure.
struct Expect {
    int step;
    Action action;
    int32_t frame;
    int32_t exposed;
};

inline int lastStep(const std::vector<Expect>& expect) {
    int last = 0;
    for (const Expect& e : expect) last = e.step > last ? e.step : last;
    return last;
}

inline void expectStates(const Lane& lane, int side, const std::vector<Expect>& expect) {
    for (const Expect& e : expect) {
        SCOPED_TRACE("step " + std::to_string(e.step));
        EXPECT_EQ(lane.actionAt(side, e.step), actionName(e.action));
        EXPECT_EQ(lane.at(side, e.step).frame, e.frame);
        EXPECT_EQ(lane.at(side, e.step).exposed, e.exposed);
    }
}

}  // namespace fixture
