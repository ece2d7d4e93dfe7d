/*
 * Runs a recorded match through the game's rules and lets the position move either way. step() and
 * seek() both go through run(), which advances the game by one frame's controls, follows the music
 * and adds a copy of the game at each new multiple of `snapshotEvery`. The replay is held by
 * reference, so it must outlive the player.
 */
#include "replay/replay_player.h"

#include <algorithm>

#include "game/advance.h"
#include "game/checksum.h"
#include "trace/trace.h"

ReplayPlayer::ReplayPlayer(const replay::Replay& replay)
    : replay_(replay), game_(replay.start), shownScene_(replay.start.scene), shownFrame_(replay.start.frameCount) {
    for (int s = 0; s < 2; ++s) {
        if (replay.header.seats[s] == replay::Seat::Computer)
            computerLine_ = trace::computerLine(s, replay.header.levels[s]);
    }
    snapshots_.push_back(snapshot());
}

bool ReplayPlayer::endMatches() const { return atEnd() && checksum(game_) == replay_.header.endChecksum; }

void ReplayPlayer::run(Effects& effects) {
    const uint32_t frame = game_.frameCount;
    shownScene_ = game_.scene;
    shownFrame_ = frame;
    advance(game_, replay::frameKeys(replay_.frames[position_]), effects);
    ++position_;
    ++framesRun_;
    for (const Effect& e : effects.list()) {
        if (const auto* music = std::get_if<effect::Music>(&e)) music_ = music->track;
        if (std::holds_alternative<effect::MusicStop>(e)) music_ = -1;
    }
    // `traced_` marks the furthest frame printed, so frames run again after a jump back print
    // nothing.
    if (position_ > traced_) {
        trace::setFrame(frame);
        trace::effects(effects, computerLine_);
        traced_ = position_;
    }
    // Appends only the next copy due: at position 120 with two copies held, 120 / 60 = 2 fits;
    // passing 60 again later does not.
    if (position_ % snapshotEvery == 0 && position_ / snapshotEvery == snapshots_.size()) {
        snapshots_.push_back(snapshot());
    }
}

void ReplayPlayer::step(Effects& effects) {
    effects.clear();
    if (!atEnd()) run(effects);
}

void ReplayPlayer::seek(uint32_t position) {
    position = std::min(position, length());
    // Copies exist for every whole second up to the furthest point played.
    const size_t nearest = std::min<size_t>(position / snapshotEvery, snapshots_.size() - 1);
    // A copy is loaded to go back, or when it lies ahead of the current position. From 130 to 200
    // the copy at 180 saves 50 frames if it exists; with none past 120 the game just runs on.
    if (position < position_ || nearest * snapshotEvery > position_) {
        const Snapshot& s = snapshots_[nearest];
        game_ = s.game;
        shownScene_ = s.shownScene;
        shownFrame_ = s.shownFrame;
        music_ = s.music;
        position_ = static_cast<uint32_t>(nearest * snapshotEvery);
    }
    Effects silent;
    while (position_ < position) {
        silent.clear();
        run(silent);
    }
}
