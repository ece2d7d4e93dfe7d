// A session played the way the frame loop plays it, its frames fed to a
// ReplayKeeper, with the trace lines a live --trace run prints: the source
// of the replays the replay tests read, damage and play.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/controls.h"
#include "game/advance.h"
#include "game/effect_text.h"
#include "game/state.h"
#include "replay/replay_keeper.h"
#include "seat/computer_seat.h"
#include "shell/options.h"

namespace replaytest {

struct PlayedSession {
    std::vector<std::string> trace;  // "<frame> <text>", as the live run prints them
    std::vector<std::string> files;  // the replays saved, in order
};

using KeysAt = std::function<KeySnapshot(uint32_t frame)>;

// Plays `frames` frames from the title with `seed`, the computer on
// `cpuSide` if given, then leaves the game as the run would.
inline PlayedSession playSession(const std::filesystem::path& folder, uint32_t seed, uint32_t frames,
                                 const KeysAt& keysAt, std::optional<int> cpuSide = std::nullopt) {
    Options options;
    options.headless = true;
    options.cpuSide = cpuSide;
    SettingsStore defaults;
    ComputerSeat computer(options.cpuSide, options.cpuLevel, seed, defaults);
    ReplayKeeper keeper;
    keeper.keepIn(folder.string(), 1000);
    GameState game = newGame(seed, 3);
    keeper.begin(game, localSeats(cpuSide, computer));

    PlayedSession session;
    Effects effects;
    for (uint32_t f = 0; f < frames; ++f) {
        KeySnapshot keys = keysAt(f);
        computer.play(game, keys);
        advance(game, keys, effects);
        for (const Effect& e : effects.list()) {
            session.trace.push_back(std::to_string(f) + " " + effectText(e));
            if (entersScene(e, Scene::Battle) && cpuSide) {  // as trace::effects
                session.trace.push_back(std::to_string(f) + " " + computer.traceLine());
            }
        }
        const std::string before = keeper.lastSaved();
        keeper.frameRun(keys, effects, game);
        if (keeper.lastSaved() != before) session.files.push_back(keeper.lastSaved());
    }
    const std::string before = keeper.lastSaved();
    keeper.finish();
    if (keeper.lastSaved() != before) session.files.push_back(keeper.lastSaved());
    return session;
}

// The lines of `trace` from frame `first` to frame `last`.
inline std::vector<std::string> traceBetween(const std::vector<std::string>& trace, uint32_t first, uint32_t last) {
    std::vector<std::string> out;
    for (const std::string& line : trace) {
        const uint32_t frame = static_cast<uint32_t>(std::stoul(line));
        if (frame >= first && frame <= last) out.push_back(line);
    }
    return out;
}

inline bool tapped(uint32_t frame, uint32_t at, uint32_t length = 3) { return frame >= at && frame < at + length; }

// Three matches: red taps forward to the flag five times and wins; the
// next is left with R; the last is under way when the session ends. Blue
// ducks into cover now and then, so the controls are not all alike.
inline KeySnapshot threeMatches(uint32_t f) {
    Controls red, blue;
    red.hold(Control::Shoot, tapped(f, 10) || tapped(f, 2800) || tapped(f, 3200));  // starts a match on the title
    red.hold(Control::Forward, f >= 200 && f < 2700 && f % 25 < 3);
    blue.hold(Control::Back, f % 97 < 11);
    red.hold(Control::Return, tapped(f, 3100, 2));
    return snapshotFrom(red, blue);
}
constexpr uint32_t threeMatchesFrames = 3400;

}  // namespace replaytest
