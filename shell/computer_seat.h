// The computer at the keyboard, in a session started with --cpu: it presses
// its side's four keys in every battle frame (a person's presses on them are
// dropped), lets the human choose its level on the title screen, names
// itself on the title and in the trace, and remembers the level chosen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cpu/pilot.h"
#include "frame/keys.h"
#include "game/state.h"
#include "shell/options.h"

class ComputerSeat {
public:
    // Without --cpu the seat stays empty and does nothing. The level comes
    // from --cpu-level, else from the settings file (not read in headless
    // runs), else the default.
    ComputerSeat(const Options& options, uint32_t seed);

    // Called with each frame's keys once the person's are in and before they
    // are recorded; `game` is the state the frame starts from.
    void play(const GameState& game, KeySnapshot& keys);

    // The title screen's line about the computer.
    void drawTitleLine() const;

    // The computer's level for the match under way or the next one; 0 when
    // no side is the computer's.
    int level() const { return pilot_ ? pilot_->level() : 0; }

    // The trace's line after each "scene battle" ("cpu blue level 2"), or
    // empty without a computer.
    std::string traceLine() const;

private:
    void changeLevel(int step);

    std::optional<cpu::ComputerPilot> pilot_;
    bool remembers_ = false;  // reads and writes the settings file
    std::string settingsPath_;
    bool saveFailed_ = false;
    KeyState seen_;  // the person's keys, for the level keys on the title
};

// "cpu blue level 2": the trace line that follows each "scene battle".
std::string computerTraceLine(int side, int level);

// "COMPUTER PLAYS BLUE  < LEVEL 2 NORMAL >"
std::string computerTitleLine(int side, int level);
