#include "cpu/view.h"

#include <algorithm>
#include <cstddef>

#include "fighter/action_tables.h"
#include "fighter/player.h"
#include "fighter/poses.h"
#include "frame/constants.h"
#include "match/referee.h"

namespace {

// A Shot winds up in the standing picture until it fires; these frames of it
// draw the same picture as Stand from idleSettledFrom on.
constexpr int32_t shotDisguisedUntil = actions::actionInfo[Shot].fireFrame;

SeenFighter seeFighter(const Fighter& p) {
    SeenFighter seen{p.pos, p.action, p.frame, p.ammo};
    if (p.action == Shot && p.frame < shotDisguisedUntil) {
        seen.action = Stand;
        seen.frame = idleSettledFrom + std::max(p.frame, 0);
    }
    return seen;
}

// Whether the rules expose a fighter on this frame of this action.
bool exposedOnFrame(int32_t action, int32_t frame) {
    const actions::ActionInfo& info = actions::actionInfo[static_cast<size_t>(action)];
    if (info.exposure == 0) return false;
    return info.coverFrame == actions::none || frame < info.coverFrame;
}

// Frames past this all look and expose alike: only the idle loops and the
// falls run so long, and neither changes its exposure.
constexpr int32_t framesJudged = 128;

// The last frame an action shows before it ends (its end frame itself is
// never drawn: the action finishes on it).
int32_t lastShownFrame(int32_t action) {
    const int32_t end = actions::actionInfo[static_cast<size_t>(action)].endFrame;
    if (end != actions::none) return end - 1;
    for (const actions::StanceChange& change : actions::stanceChanges) {
        if (change.change == action) return change.length - 1;
    }
    return framesJudged - 1;
}

using ExposureTable = std::array<std::array<Exposure, framesJudged>, actionCount>;

// For every frame, the exposure over the run of frames that show the same
// picture.
ExposureTable judgeEveryPicture() {
    ExposureTable table{};
    for (int32_t action = 0; action < actionCount; ++action) {
        const int32_t last = lastShownFrame(action);
        int32_t first = 0;
        while (first < framesJudged) {
            const int32_t bound = first <= last ? last : framesJudged - 1;
            int32_t end = first;
            while (end < bound && spriteSlot(action, end + 1) == spriteSlot(action, first)) ++end;
            int open = 0;
            for (int32_t f = first; f <= end; ++f) open += exposedOnFrame(action, f) ? 1 : 0;
            const int frames = end - first + 1;
            const Exposure e = open == 0 ? Exposure::Covered : open == frames ? Exposure::Open : Exposure::Partly;
            for (int32_t f = first; f <= end; ++f) table[static_cast<size_t>(action)][static_cast<size_t>(f)] = e;
            first = end + 1;
        }
    }
    return table;
}

}  // namespace

Exposure pictureExposure(int32_t action, int32_t frame) {
    static const ExposureTable table = judgeEveryPicture();
    if (action < 0 || action >= actionCount) return Exposure::Covered;
    const int32_t f = std::clamp(frame, 0, framesJudged - 1);
    return table[static_cast<size_t>(action)][static_cast<size_t>(f)];
}

int32_t framesLeftOnClock(int32_t seconds) {
    return seconds <= 0 ? 0 : seconds * framesPerSecond - framesPerSecond / 2;
}

View seeGame(const GameState& game) {
    View v;
    v.scene = game.scene;
    if (game.scene == Scene::Title) return v;
    const Referee& m = game.referee;
    v.phase = m.phase;
    v.phaseTimer = m.phaseTimer;
    v.round = m.round;
    v.redWins = m.redWins;
    v.blueWins = m.blueWins;
    v.clock = clockSeconds(m.timeLeft);
    for (int s = 0; s < 2; ++s) v.fighters[s] = seeFighter(game.players[s]);
    for (const Bullet& b : game.bullets) {
        if (v.bulletCount == View::maxBullets) break;
        v.bullets[v.bulletCount++] = SeenBullet{b.cell, static_cast<int32_t>(sideIndex(b.side)), b.height};
    }
    return v;
}
