// Keeps every match played in a window. A match runs from the frame whose
// title screen starts it (`scene battle`) to the frame that sends the game
// back to the title (`scene title`), or to the run's leaving it: Escape,
// closing the window, --frames, the other machine leaving or the connection
// lost. Each becomes one replay file, saved as it ends; a session that plays
// several matches saves several. After each save only the newest files the
// settings allow are kept.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "frame/effects.h"
#include "frame/keys.h"
#include "game/state.h"
#include "replay/replay_file.h"

// Who plays in the game being kept.
struct MatchSeats {
    replay::Mode mode = replay::Mode::Versus;
    std::array<replay::Seat, 2> seats{replay::Seat::Here, replay::Seat::Here};
    std::function<int()> computerLevel;  // asked as each match starts
};

// This machine's side of an online match against the other machine's.
MatchSeats onlineSeats(int localSide);

class ReplayKeeper {
public:
    // Keeps nothing until told where: windowed runs only. `kept` 0 saves none.
    void keepIn(const std::string& folder, int kept);
    bool keeping() const { return !folder_.empty() && kept_ > 0; }

    // A game starts from `start` (a match it was keeping is saved first, as
    // abandoned).
    void begin(const GameState& start, const MatchSeats& seats);
    // Who plays from the next match on, as the title's menu seats the
    // computer or nobody.
    void reseat(const MatchSeats& seats) { seats_ = seats; }
    // After each frame of the game, in order (online: each confirmed frame):
    // the frame's keys, what it asked for and the game after it.
    void frameRun(const KeySnapshot& keys, const Effects& effects, const GameState& after);
    // The run leaves the game: a match under way is saved, abandoned.
    void finish();

    // The file the last match went to ("" before any).
    const std::string& lastSaved() const { return lastSaved_; }

private:
    void startMatch();
    void save(replay::Ending ending);

    std::string folder_;
    int kept_ = 0;
    MatchSeats seats_;
    GameState last_;  // the game after the last frame run
    std::optional<replay::Replay> match_;
    std::string lastSaved_;
    bool saveFailed_ = false;
};
