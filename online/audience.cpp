/*
 * Streams confirmed frames to watchers out of one shared ring of controls. The first call of
 * frameConfirmed sets the ring's base and takes the first copy of the game, which starts everyone
 * already admitted; later arrivals start from the newest copy at once. From then on heard moves a
 * watcher's mark forward and tick sends from that mark. A frame's place in the ring is its number
 * less ringBase_, so frames must be confirmed in order without gaps.
 */
#include "online/audience.h"

#include <algorithm>

#include "game/checksum.h"

namespace {

constexpr uint32_t closedNormally = 0;

}  // namespace

bool Audience::has(int peer) const {
    return std::any_of(watchers_.begin(), watchers_.end(), [&](const Watcher& w) { return w.peer == peer; });
}

void Audience::admit(int peer, int64_t nowMs) {
    watchers_.push_back({peer, nowMs});
    if (haveCopy_) startWatcher(watchers_.back());
}

void Audience::left(int peer) {
    std::erase_if(watchers_, [&](const Watcher& w) { return w.peer == peer; });
}

void Audience::letGo(int peer) {
    transport_.drop(peer, closedNormally);
    left(peer);
}

// Its acknowledgements are all a watcher has to say; one that claims frames
// never sent, or says anything else, is let go.
void Audience::heard(int peer, const protocol::Decoded& message, int64_t nowMs) {
    const auto w = std::find_if(watchers_.begin(), watchers_.end(), [&](const Watcher& x) { return x.peer == peer; });
    if (w == watchers_.end()) return;
    const bool ack = message.kind == protocol::Decoded::Kind::WatchAck;
    // An acknowledgement names the next frame wanted: with frames 0 to 9 in the ring, 10 is
    // accepted and 11 is not.
    if (!ack || message.watchAck.frame > ringEnd()) {
        ++malformed_;
        letGo(peer);
        return;
    }
    w->heardMs = nowMs;  // before its start, an acknowledgement only says it is there
    // An older acknowledgement that arrives late must not move the mark back.
    if (w->started) w->acknowledged = std::max(w->acknowledged, message.watchAck.frame);
}

void Audience::startWatcher(Watcher& w) {
    protocol::WatchStart start;
    start.frame = copyFrame_;
    start.stateBytes = static_cast<uint16_t>(copy_.size());
    start.stateHash = hashBytes(copy_.data(), copy_.size());
    start.delay = static_cast<uint8_t>(delay_);
    transport_.send(w.peer, protocol::encode(start), true);
    for (size_t at = 0; at < copy_.size(); at += protocol::maxStatePiece) {
        protocol::WatchState piece;
        piece.offset = static_cast<uint16_t>(at);
        const size_t end = std::min(copy_.size(), at + protocol::maxStatePiece);
        piece.bytes.assign(copy_.begin() + static_cast<std::ptrdiff_t>(at),
                           copy_.begin() + static_cast<std::ptrdiff_t>(end));
        transport_.send(w.peer, protocol::encode(piece), true);
    }
    w.started = true;
    // The copy already contains every frame below copyFrame_, so sending begins with that one.
    w.acknowledged = copyFrame_;
}

void Audience::keepCopy(uint32_t frame, const GameState& game) {
    canonicalBytes(game, copy_);
    copyFrame_ = frame;
    if (haveCopy_) return;
    haveCopy_ = true;
    for (Watcher& w : watchers_) startWatcher(w);
}

void Audience::frameConfirmed(uint32_t frame, const KeySnapshot& keys, const GameState& before,
                              const GameState& after) {
    if (ring_.empty()) {
        ringBase_ = frame;
        keepCopy(frame, before);
    }
    ring_.push_back(frameControls(keys));
    if (ring_.size() > ringFrames) {
        ring_.pop_front();
        ++ringBase_;
    }
    // After frame 119 the copy is numbered 120, the first frame still to be played on it.
    if ((frame + 1) % copyEvery == 0) keepCopy(frame + 1, after);
}

protocol::WatchInputs Audience::framesFor(const Watcher& w) const {
    protocol::WatchInputs m;
    m.firstFrame = w.acknowledged;
    const uint32_t end =
        std::min<uint32_t>(ringEnd(), w.acknowledged + static_cast<uint32_t>(protocol::maxInputsPerMessage));
    // With a base of 100, a mark of 130 and an end of 150, this takes entries 30 to 49. A mark
    // below the base would wrap the unsigned subtraction, so both callers rule that out first.
    m.frames.assign(ring_.begin() + static_cast<std::ptrdiff_t>(w.acknowledged - ringBase_),
                    ring_.begin() + static_cast<std::ptrdiff_t>(end - ringBase_));
    m.frames.resize(protocol::framesThatFit(m.frames));  // the rest go in the next message
    return m;
}

void Audience::tick(int64_t nowMs) {
    std::vector<int> lost;
    ++ticks_;
    for (size_t i = 0; i < watchers_.size(); ++i) {
        const Watcher& w = watchers_[i];
        if (nowMs - w.heardMs >= silentForMs || (w.started && w.acknowledged < ringBase_)) {
            // Adding the index staggers the sends: watcher 0 is due on tick 8 and watcher 1 on
            // tick 7, so eight watchers fall on eight different ticks.
            lost.push_back(w.peer);
        } else if (w.started && w.acknowledged < ringEnd() && (ticks_ + i) % sendEveryTicks == 0) {
            transport_.send(w.peer, protocol::encode(framesFor(w)), false);
        }
    }
    // letGo erases from watchers_, which would shift the entries under the loop above, so it waits
    // until that is done.
    for (int peer : lost) letGo(peer);
}

void Audience::dismiss() {
    for (Watcher& w : watchers_) {
        while (w.started && w.acknowledged < ringEnd() && w.acknowledged >= ringBase_) {
            const protocol::WatchInputs m = framesFor(w);
            transport_.send(w.peer, protocol::encode(m), true);
            // These frames go reliably, so the mark moves on without waiting for an
            // acknowledgement, and the loop takes up the next batch.
            w.acknowledged += static_cast<uint32_t>(m.frames.size());
        }
        transport_.disconnect(w.peer, closedNormally);
    }
    watchers_.clear();
}
