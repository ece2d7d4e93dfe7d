// A game played from two machines, as one of them runs it. The local side's
// inputs are known as soon as they are made (after the input delay); the
// other side's arrive later. A frame whose remote input is not known yet
// runs on a prediction, that side's last known input held on; when the real
// input arrives and differs, the game saved before that frame is loaded and
// the frames since are run again. At most `predictionWindow` frames run
// ahead of the last known remote input.
//
// Sounds and music are handed out as soon as a frame asks for them. A sound
// already played for a frame that is run again is not played twice, and
// neither is one that a correction moved by a frame or two: within the
// prediction window a sound is told apart by its frame and its slot. Music
// follows the game as corrected: a track that only a wrong prediction
// started is stopped again.
// Everything else of a frame (its trace, its keys for a record, its state
// for a checksum) is handed out once, when both sides' inputs of it are known.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "frame/controls.h"
#include "frame/effects.h"
#include "frame/keys.h"
#include "game/advance.h"
#include "game/state.h"

class RollbackSession {
public:
    static constexpr int predictionWindow = 8;
    // A remote input this many frames or more past the next frame cannot be
    // one the other machine has made yet.
    static constexpr uint32_t maxLead = 64;
    // Local inputs the other machine has not acknowledged; past this the
    // session waits. As many are kept after they are acknowledged, to send
    // again when asked.
    static constexpr uint32_t maxUnacknowledged = 128;
    // How many frames a sound may move after a correction and still be the
    // sound already played.
    static constexpr uint32_t soundSlack = 2;

    RollbackSession(int localSide, int delay, const GameState& start, AdvanceFunction rules = ::advance);

    uint32_t nextFrame() const { return next_; }
    const GameState& game() const { return game_; }
    // The scene the last frame run began in, and its number, for drawing it.
    Scene shownScene() const;
    uint32_t shownFrame() const { return next_ - 1; }

    // False while the other side is too far behind: the game waits for it.
    bool canAdvance() const;
    // The input made now, for frame nextFrame() + delay. The first `delay`
    // frames have an empty local input.
    void addLocalInput(Controls input);

    enum class Received { Taken, AlreadyKnown, Gap, OutOfRange };
    Received addRemoteInput(uint32_t frame, Controls input);
    // The other machine holds our inputs below `end`; false when that is
    // more than we have made.
    bool remoteAcknowledged(uint32_t end);
    // The other machine lacks our inputs from `frame` on after all: they are
    // sent again from there. False when they are no longer kept.
    bool resendFrom(uint32_t frame);

    // Runs again the frames that a remote input proved wrongly predicted.
    // `toPlay` gets the sounds and music of those frames not played before.
    void settle(Effects& toPlay);
    // settle(), then runs the next frame; `toPlay` gets its sounds and music.
    void advance(Effects& toPlay);

    struct ConfirmedFrame {
        uint32_t frame;
        KeySnapshot keys;         // both sides' real keys
        const Effects* effects;   // what the frame asked for
        const GameState* before;  // the game the frame began from
        const GameState* after;   // the game after the frame
        Scene scene;              // the scene the frame began in
    };
    // The oldest frame run on both sides' real inputs and not handed out
    // yet. Valid until the next call that changes the session.
    bool nextConfirmed(ConfirmedFrame& out);
    uint32_t confirmedEnd() const { return handedOut_; }
    // Frames below this have both sides' inputs and have run.
    uint32_t decidedEnd() const { return std::min(remoteInputEnd(), next_); }

    uint32_t localInputEnd() const { return localBase_ + static_cast<uint32_t>(local_.size()); }
    uint32_t remoteInputEnd() const { return remoteBase_ + static_cast<uint32_t>(remote_.size()); }
    uint32_t acknowledgedEnd() const { return remoteAck_; }
    Controls localInput(uint32_t frame) const { return local_[frame - localBase_]; }  // frame >= acknowledgedEnd()

    struct Counters {
        uint64_t framesRun = 0;  // first runs
        uint64_t rollbacks = 0;
        uint64_t framesRunAgain = 0;
        uint32_t deepest = 0;
    };
    const Counters& counters() const { return counters_; }

private:
    struct Record {
        uint32_t frame = 0;
        GameState before;
        int32_t musicBefore = 0;  // the track playing as the frame began, or noMusic
        Controls remoteUsed;
        Effects effects;
    };
    // A sound played for a frame that may still run again.
    struct Heard {
        uint32_t frame;
        Effect sound;
        bool claimed;  // by the frame's latest run
    };
    static constexpr int32_t noMusic = -1;

    Record& record(uint32_t frame) { return ring_[frame % ring_.size()]; }
    Controls remoteFor(uint32_t frame) const;
    KeySnapshot keysFor(Controls local, Controls remote) const;
    void run(uint32_t frame, Effects& toPlay);
    bool claimSound(uint32_t frame, const Effect& sound);
    void followMusic(Effects& toPlay);
    void trim();

    int side_;
    AdvanceFunction advance_;
    GameState game_;
    uint32_t next_ = 0;
    std::deque<Controls> local_;
    uint32_t localBase_ = 0;
    std::deque<Controls> remote_;
    uint32_t remoteBase_ = 0;
    uint32_t remoteAck_ = 0;
    uint32_t handedOut_ = 0;
    uint32_t firstWrong_ = UINT32_MAX;
    std::vector<Record> ring_;
    std::vector<Heard> heard_;
    int32_t music_ = noMusic;         // as the frames run so far leave it
    int32_t musicPlaying_ = noMusic;  // as handed out to be heard
    Counters counters_;
};
