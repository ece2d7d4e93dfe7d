// A host's watchers. They sit outside the match: nothing they send reaches
// the rollback session, and the players never wait for them. Each confirmed
// frame goes into a ring; every tick each watcher is sent, unreliably, the
// frames from its last acknowledgement on. Now and then the game after a
// confirmed frame is kept as canonical bytes, so that one who comes late
// starts from it and the frames since. A watcher that falls out of the ring,
// or falls silent, is let go rather than slow anyone.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "frame/keys.h"
#include "game/state.h"
#include "online/protocol.h"
#include "online/transport.h"

class Audience {
public:
    static constexpr size_t maxWatchers = 8;
    // A copy of the game is kept after every this many confirmed frames;
    // the ring holds this many frames (12 s), so a copy is always in it.
    static constexpr uint32_t copyEvery = 120;
    static constexpr size_t ringFrames = 720;
    static constexpr int64_t silentForMs = 5000;
    // Each watcher hears every this many ticks: a datagram is most of what a
    // watcher costs the host, and a watcher a few frames further behind
    // loses nothing.
    static constexpr uint32_t sendEveryTicks = 8;

    Audience(Transport& transport, int delay) : transport_(transport), delay_(delay) {}

    bool full() const { return watchers_.size() >= maxWatchers; }
    bool has(int peer) const;
    size_t size() const { return watchers_.size(); }
    // A watcher whose hello was accepted; it is started as soon as there
    // is a copy of the game to start it from.
    void admit(int peer, int64_t nowMs);
    void heard(int peer, const protocol::Decoded& message, int64_t nowMs);
    void left(int peer);
    void setDelay(int delay) { delay_ = delay; }

    // Each confirmed frame, in order: its keys, the game before and after it.
    void frameConfirmed(uint32_t frame, const KeySnapshot& keys, const GameState& before, const GameState& after);
    // Once a tick: the frames each watcher lacks; the silent and the
    // hopelessly behind are let go.
    void tick(int64_t nowMs);
    // The match is over: each watcher gets what it lacks reliably, then a
    // goodbye once that has arrived.
    void dismiss();

    uint64_t malformed() const { return malformed_; }

private:
    struct Watcher {
        int peer;
        int64_t heardMs;
        bool started = false;
        uint32_t acknowledged = 0;  // it holds every frame below this
    };

    void keepCopy(uint32_t frame, const GameState& game);
    void startWatcher(Watcher& w);
    protocol::WatchInputs framesFor(const Watcher& w) const;
    uint32_t ringEnd() const { return ringBase_ + static_cast<uint32_t>(ring_.size()); }
    void letGo(int peer);

    Transport& transport_;
    int delay_;
    std::vector<Watcher> watchers_;
    std::deque<protocol::FramePair> ring_;
    uint32_t ringBase_ = 0;
    std::vector<uint8_t> copy_;  // canonical bytes of the game before copyFrame_
    uint32_t copyFrame_ = 0;
    bool haveCopy_ = false;
    uint64_t malformed_ = 0;
    uint32_t ticks_ = 0;
};
