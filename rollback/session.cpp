/*
 * Keeps a two-machine game running while the other side's inputs are late. Each frame run saves
 * the game before it and the remote input it used in a ring. A late input that differs from the
 * one used marks the earliest wrong frame, and settle() reloads that frame's saved game and runs
 * forward to the present. nextConfirmed() then hands out frames in order once both inputs are
 * real, and trim() drops inputs and sounds no longer needed. Callers check canAdvance() before
 * advance(), or the ring could overwrite frames that may still need correcting.
 */
#include "rollback/session.h"

#include <algorithm>

namespace {

constexpr uint32_t none = UINT32_MAX;

uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

RollbackSession::RollbackSession(int localSide, int delay, const GameState& start, AdvanceFunction rules)
    : side_(localSide),
      advance_(rules),
      game_(start),
      local_(static_cast<size_t>(delay), Controls{}),
      ring_(predictionWindow + 2) {}

Scene RollbackSession::shownScene() const {
    return next_ == 0 ? game_.scene : ring_[(next_ - 1) % ring_.size()].before.scene;
}

bool RollbackSession::canAdvance() const {
    // With remote inputs known below 20, frames up to 27 may run and frame 28 waits. The second
    // test stops the game at 128 unacknowledged local inputs.
    return next_ < remoteInputEnd() + predictionWindow && localInputEnd() - remoteAck_ < maxUnacknowledged;
}

void RollbackSession::addLocalInput(Controls input) {
    local_.push_back(Controls{static_cast<uint8_t>(input.bits & Controls::valid)});
}

RollbackSession::Received RollbackSession::addRemoteInput(uint32_t frame, Controls input) {
    if ((input.bits & ~Controls::valid) != 0) return Received::OutOfRange;
    const uint32_t end = remoteInputEnd();
    if (frame < end) return Received::AlreadyKnown;
    // Inputs are taken strictly in order. With `next_` 30 and inputs known below 25, frame 24 is
    // already known, 25 is taken, 26 is a gap and 94 is out of range.
    if (frame >= next_ + maxLead) return Received::OutOfRange;
    if (frame > end) return Received::Gap;
    remote_.push_back(input);
    // This frame already ran on a prediction. Only a differing input calls for a rerun, and the
    // lowest such frame is kept because later ones are rerun with it.
    if (frame < next_ && record(frame).remoteUsed != input) firstWrong_ = std::min(firstWrong_, frame);
    return Received::Taken;
}

bool RollbackSession::remoteAcknowledged(uint32_t end) {
    if (end > localInputEnd()) return false;
    // Acknowledgements may arrive out of order; an older one must not lower the mark.
    remoteAck_ = std::max(remoteAck_, end);
    trim();
    return true;
}

bool RollbackSession::resendFrom(uint32_t frame) {
    if (frame < localBase_) return false;
    // Lowering the mark also makes trim() hold these inputs until they are acknowledged again.
    remoteAck_ = std::min(remoteAck_, frame);
    return true;
}

Controls RollbackSession::remoteFor(uint32_t frame) const {
    if (frame < remoteInputEnd()) return remote_[frame - remoteBase_];
    return remote_.empty() ? Controls{} : remote_.back();  // held on from the last one known
}

KeySnapshot RollbackSession::keysFor(Controls local, Controls remote) const {
    return side_ == 0 ? snapshotFrom(local, remote) : snapshotFrom(remote, local);
}

void RollbackSession::run(uint32_t frame, Effects& toPlay) {
    Record& r = record(frame);
    r.frame = frame;
    // Saved before the rules change the game. On a rerun this replaces the states that followed
    // from the wrong prediction.
    r.before = game_;
    r.musicBefore = music_;
    r.remoteUsed = remoteFor(frame);
    advance_(game_, keysFor(localInput(frame), r.remoteUsed), r.effects);
    for (const Effect& e : r.effects.list()) {
        // Sounds go out at once and are remembered; music is only tracked here, and followMusic()
        // hands out the final change after all reruns.
        if (std::holds_alternative<effect::Sound>(e) && !claimSound(frame, e)) {
            toPlay.add(e);
            heard_.push_back({frame, e, true});
        } else if (const auto* music = std::get_if<effect::Music>(&e)) {
            music_ = music->track;
        } else if (std::holds_alternative<effect::MusicStop>(e)) {
            music_ = noMusic;
        }
    }
}

// A sound played already, for this frame or one a correction moved it from.
bool RollbackSession::claimSound(uint32_t frame, const Effect& sound) {
    for (Heard& h : heard_) {
        // Each heard sound can be claimed once per run, so two equal sounds in a frame need two
        // entries. One heard at frame 40 covers a rerun asking for it at 42, but not at 43, which
        // plays it anew.
        if (!h.claimed && h.sound == sound && distance(h.frame, frame) <= soundSlack) {
            h.claimed = true;
            h.frame = frame;
            return true;
        }
    }
    return false;
}

void RollbackSession::followMusic(Effects& toPlay) {
    if (music_ == musicPlaying_) return;
    if (music_ == noMusic) {
        toPlay.musicStop();
    } else {
        toPlay.music(music_);
    }
    musicPlaying_ = music_;
}

void RollbackSession::settle(Effects& toPlay) {
    if (firstWrong_ == none) return;
    const uint32_t from = firstWrong_;
    firstWrong_ = none;
    if (from >= next_) return;
    game_ = record(from).before;
    music_ = record(from).musicBefore;
    // Sounds of the frames about to rerun become claimable again; those of earlier frames stay
    // claimed, so a rerun cannot take them.
    for (Heard& h : heard_) h.claimed = h.claimed && h.frame < from;
    for (uint32_t f = from; f < next_; ++f) run(f, toPlay);
    followMusic(toPlay);
    ++counters_.rollbacks;
    counters_.framesRunAgain += next_ - from;
    counters_.deepest = std::max(counters_.deepest, next_ - from);
}

void RollbackSession::advance(Effects& toPlay) {
    // Corrections come first, since the next frame must start from the corrected game.
    settle(toPlay);
    run(next_, toPlay);
    followMusic(toPlay);
    ++next_;
    ++counters_.framesRun;
    trim();
}

bool RollbackSession::nextConfirmed(ConfirmedFrame& out) {
    const uint32_t end = std::min({remoteInputEnd(), localInputEnd(), next_});
    // A frame known to have run on a wrong input is held back until settle() has rerun it.
    if (handedOut_ >= end || (firstWrong_ != none && firstWrong_ <= handedOut_)) return false;
    const uint32_t f = handedOut_++;
    const Record& r = record(f);
    out.frame = f;
    out.keys = keysFor(localInput(f), remote_[f - remoteBase_]);
    out.effects = &r.effects;
    out.before = &r.before;
    // The state after a frame is the one saved before the next, or the current game for the latest
    // frame. These pointers lead into the session, so later runs overwrite them.
    out.after = f + 1 < next_ ? &record(f + 1).before : &game_;
    out.scene = r.before.scene;
    return true;
}

void RollbackSession::trim() {
    // Local inputs are kept until acknowledged and handed out, and the
    // latest ones in case the other side asks for them again; remote ones
    // until handed out, and the last one for predicting.
    const uint32_t end = localInputEnd();
    const uint32_t kept = end > maxUnacknowledged ? end - maxUnacknowledged : 0;
    // The lowest limit wins: with 300 inputs made, 290 acknowledged and 280 handed out, those from
    // 172 on stay.
    const uint32_t localFrom = std::min({remoteAck_, handedOut_, kept});
    while (localBase_ < localFrom && !local_.empty()) {
        local_.pop_front();
        ++localBase_;
    }
    const uint32_t remoteEnd = remoteInputEnd();
    // Stopping one short of the end leaves remoteFor() an input to hold on.
    const uint32_t remoteFrom = std::min(handedOut_, remoteEnd == 0 ? 0 : remoteEnd - 1);
    while (remoteBase_ < remoteFrom && !remote_.empty()) {
        remote_.pop_front();
        ++remoteBase_;
    }
    // No frame this old runs again.
    const uint32_t oldest =
        next_ > ring_.size() + soundSlack ? next_ - static_cast<uint32_t>(ring_.size()) - soundSlack : 0;
    // With `next_` at 100, the ring's 10 frames and the slack of 2 keep sounds from frame 88 on.
    std::erase_if(heard_, [&](const Heard& h) { return h.frame < oldest; });
}
