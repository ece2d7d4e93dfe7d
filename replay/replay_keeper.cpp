/*
 * Turns the frames of a running game into replay files, one per match. The effects of each frame
 * drive it: entering the battle scene opens a match, frames run while one is open add their
 * controls, and entering the title scene or finish() closes it and writes it out. The game after
 * the latest frame is held between calls, both as the start of a match that may open next and as
 * the end from which the score and checksum are taken.
 */
#include "replay/replay_keeper.h"

#include <cstdio>
#include <ctime>

#include "game/checksum.h"
#include "replay/replay_shelf.h"

MatchSeats onlineSeats(int localSide) {
    MatchSeats seats;
    seats.mode = replay::Mode::Online;
    seats.seats[static_cast<size_t>(1 - localSide)] = replay::Seat::Remote;
    return seats;
}

void ReplayKeeper::keepIn(const std::string& folder, int kept) {
    folder_ = folder;
    kept_ = kept;
}

void ReplayKeeper::begin(const GameState& start, const MatchSeats& seats) {
    finish();
    seats_ = seats;
    last_ = start;
}

void ReplayKeeper::frameRun(const KeySnapshot& keys, const Effects& effects, const GameState& after) {
    if (!keeping()) return;
    for (const Effect& e : effects.list()) {
        if (entersScene(e, Scene::Battle) && !match_) startMatch();
    }
    // The frame that opens the match is its first entry and the one that returns to the title its
    // last, so this sits between the two scans.
    if (match_) match_->frames.push_back(replay::frameControls(keys));
    // save() reads the score and final state from here, so it must be current before the match is
    // closed.
    last_ = after;
    for (const Effect& e : effects.list()) {
        if (entersScene(e, Scene::Title) && match_) save(replay::Ending::Title);
    }
}

void ReplayKeeper::finish() {
    if (match_) save(replay::Ending::Abandoned);
}

// `last_` is still the game before the frame that starts the match.
void ReplayKeeper::startMatch() {
    match_.emplace();
    replay::Replay& r = *match_;
    r.start = last_;
    // Keys the rules never read would only make the replay's states differ
    // from the ones it stands for.
    r.start.keys = replay::controlsOnly(last_.keys);
    r.header.gameVersion = HOLLOWDRAWN_VERSION;
    r.header.mode = seats_.mode;
    r.header.seats = seats_.seats;
    for (int s = 0; s < 2; ++s) {
        // An empty `computerLevel` must not be called; the level is then 0.
        const bool computer = seats_.seats[s] == replay::Seat::Computer && seats_.computerLevel;
        r.header.levels[s] = static_cast<uint8_t>(computer ? seats_.computerLevel() : 0);
    }
}

void ReplayKeeper::save(replay::Ending ending) {
    replay::Replay& r = *match_;
    replay::Header& h = r.header;
    h.date = static_cast<int64_t>(std::time(nullptr));
    h.ending = ending;
    h.decided = last_.referee.phase == MatchOver;
    h.redWins = static_cast<uint8_t>(last_.referee.redWins);
    h.blueWins = static_cast<uint8_t>(last_.referee.blueWins);
    GameState end = last_;
    end.keys = replay::controlsOnly(last_.keys);
    h.endChecksum = checksum(end);

    std::string problem;
    lastSaved_ = replay::save(folder_, r, problem);
    // Dropped even when writing failed; `r` and `h` refer to nothing from here on.
    match_.reset();
    if (lastSaved_.empty()) {
        // Once a run: the game goes on without its replays.
        if (!saveFailed_) std::fprintf(stderr, "%s\n", problem.c_str());
        saveFailed_ = true;
        return;
    }
    replay::prune(folder_, kept_);
}
