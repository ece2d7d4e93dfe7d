// A saved match played again through the same advance() the live game ran,
// its trace printed as the live run printed it. It can go back and forward
// without running again from the start: a copy of the game is kept every
// second of the match as it plays, and a jump loads the nearest one at or
// before the target and runs on from there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/effects.h"
#include "game/state.h"
#include "replay/replay_file.h"

class ReplayPlayer {
public:
    static constexpr uint32_t snapshotEvery = 60;  // frames

    explicit ReplayPlayer(const replay::Replay& replay);

    uint32_t length() const { return static_cast<uint32_t>(replay_.frames.size()); }
    uint32_t position() const { return position_; }  // frames of the match run, 0..length()
    bool atEnd() const { return position_ == length(); }
    const GameState& game() const { return game_; }
    // What to draw: the scene the last frame run began in and its number
    // (before any, the start itself).
    Scene shownScene() const { return shownScene_; }
    uint32_t shownFrame() const { return shownFrame_; }
    // The music track the match has playing at this position, -1 for none.
    int32_t music() const { return music_; }
    // The game after the last frame is the one the file was saved with.
    bool endMatches() const;
    // Frames run so far, counting each run again after a jump.
    uint64_t framesRun() const { return framesRun_; }

    // Runs the next frame, if any; `effects` gets what it asks for. A frame
    // run for the first time prints its trace lines.
    void step(Effects& effects);
    // Goes to `position` (at most length()): from the nearest copy at or
    // before it, the frames on to it run silently.
    void seek(uint32_t position);

private:
    struct Snapshot {
        GameState game;
        Scene shownScene;
        uint32_t shownFrame;
        int32_t music;
    };
    void run(Effects& effects);
    Snapshot snapshot() const { return {game_, shownScene_, shownFrame_, music_}; }

    const replay::Replay& replay_;
    std::string computerLine_;  // the trace's line after "scene battle", if a side is the computer's
    GameState game_;
    uint32_t position_ = 0;
    Scene shownScene_;
    uint32_t shownFrame_;
    int32_t music_ = -1;
    uint32_t traced_ = 0;  // frames whose trace is printed
    uint64_t framesRun_ = 0;
    std::vector<Snapshot> snapshots_;  // snapshots_[k]: at position k * snapshotEvery
};
