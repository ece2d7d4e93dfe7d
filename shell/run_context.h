// What every way of playing shares within one run of the program: the
// options, the key script and the record, the replays kept, the screenshots
// and statistics, and the last frame for the exit line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame/keys.h"
#include "game/state.h"
#include "menu/player_input.h"
#include "menu/title_menu.h"
#include "replay/replay_keeper.h"
#include "settings/key_bindings.h"
#include "settings/settings_store.h"
#include "shell/frame_stats.h"
#include "shell/key_script.h"
#include "shell/options.h"
#include "shell/outcome.h"

struct RunContext {
    // A run with a window reads the settings file; a headless one keeps the
    // defaults.
    explicit RunContext(const Options& o)
        : options(o),
          script(o.input ? &*o.input : nullptr),
          settings(o.headless ? SettingsStore() : SettingsStore(settingsPath())) {}

    // This tick's keys as the game reads them: the keyboard through the
    // bindings, and the pads.
    KeySnapshot readBoundKeys() const;
    // Writes the screenshots asked for `frame`: the frame just presented,
    // or with `drawn`, the frame buffer as it is.
    void saveScreenshots(uint32_t frame, bool drawn = false);
    bool wantsScreenshot(uint32_t frame) const;
    // The lobby to meet through: --lobby, else in a window the settings'
    // (checked when read), else the game's own. A headless run that names no
    // room code uses one only when told to, so that a scripted run waits on
    // no machine outside.
    std::optional<LobbyAddress> lobbyToUse(bool byCode) const;

    const Options& options;
    KeyScriptPlayer script;
    KeyScriptRecorder recorder;
    ReplayKeeper replays;
    FrameStats stats;
    SettingsStore settings;
    bool outputFailed = false;
    uint32_t lastFrame = 0;
    // After an online match or a replay the game on this keyboard starts
    // afresh: its frames are not the run's first, so they are neither traced,
    // recorded nor photographed. runGame sets it as outcomes say.
    bool startedAfresh = false;
};

// The keys of `input` as the game reads them: the keyboard through the
// bindings, and the pads.
KeySnapshot gameKeys(const PlayerInput& input, const KeyBindings& bindings);

// The ways of playing. None starts another; each says how it ended.
//
// The game on this keyboard (with the rollback self-test and the computer
// when asked for), from its start with `seed`; `notice` is shown under the
// title for a few seconds. In a window, the title's menu can end it with an
// online match or a replay to start.
Outcome playLocal(RunContext& run, uint32_t seed, const std::string& notice = "");
// An online match (--host or --join); in a window, the title follows it.
Outcome playOnline(RunContext& run);
// Someone else's online match (--watch), as it is played; in a window, the
// title follows it.
Outcome playWatch(RunContext& run);
// A saved match (--replay): in a window, steered from the keyboard; without
// one, played through once.
Outcome playReplay(RunContext& run);
