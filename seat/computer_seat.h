// The computer at the keyboard, in a session started with --cpu or from the
// menu: it presses its side's four keys in every battle frame (a person's
// presses on them are dropped), lets the human choose its level on the title
// screen, names itself on the title and in the trace, and remembers the level
// chosen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cpu/pilot.h"
#include "frame/keys.h"
#include "game/state.h"
#include "replay/replay_keeper.h"
#include "settings/settings_store.h"

class ComputerSeat {
public:
    // Without --cpu (`side`) the seat stays empty until the menu fills it.
    // The level comes from --cpu-level (`level`), else from the settings (the
    // defaults in a headless run), else the default; level changes are saved
    // there.
    ComputerSeat(std::optional<int> side, std::optional<int> level, uint32_t seed, SettingsStore& settings);

    // Called with each frame's keys once the person's are in and before they
    // are recorded; `game` is the state the frame starts from.
    void play(const GameState& game, KeySnapshot& keys);

    // The menu's choice, on the title: the computer plays `side` at `level`
    // from the next match on, or nobody does.
    void seat(int side, int level);
    void vacate();

    // The title screen's line about the computer.
    void drawTitleLine() const;

    // The computer's level for the match under way or the next one; 0 when
    // no side is the computer's.
    int level() const { return pilot_ ? pilot_->level() : 0; }
    // The side it plays, if any.
    std::optional<int> side() const { return pilot_ ? std::optional(pilot_->side()) : std::nullopt; }
    // The level the menu offers: this one, or the one last chosen.
    int chosenLevel() const;

    // The trace's line after each "scene battle" ("cpu blue level 2"), or
    // empty without a computer.
    std::string traceLine() const;

private:
    void changeLevel(int step);

    std::optional<cpu::ComputerPilot> pilot_;
    SettingsStore& settings_;
    uint32_t seed_;
    KeyState seen_;  // the person's keys, for the level keys on the title
};

// Two at this keyboard, or one of them against the computer on `cpuSide`.
MatchSeats localSeats(std::optional<int> cpuSide, const ComputerSeat& computer);

// "COMPUTER PLAYS BLUE  < LEVEL 2 NORMAL >"
std::string computerTitleLine(int side, int level);
